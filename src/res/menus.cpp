/*
 * Holds the menus as constant arrays and hands them out as spans, which stay valid for the whole
 * run because the arrays are static. Command numbers double as string-table numbers, which is how
 * a prompt is found.
 */
#include "res/menus.h"

#include "res/strings.h"

namespace res {
namespace {

constexpr MenuItem kFileItems[] = {
    { 57600, "&New\tCtrl+N" },
    { 57601, "&Open...\tCtrl+O" },
    { 57603, "&Save\tCtrl+S" },
    { 57604, "Save &As..." },
    { 0, "" },
    { 57616, "Recent Config" },
    { 0, "" },
    { 57665, "E&xit\tCtrl+Q" },
};

constexpr MenuItem kViewItems[] = {
    { 32771, "Lar&ge Icons" },
    { 32772, "&Small Icons" },
    { 32773, "&List" },
    { 32774, "&Details" },
    { 0, "" },
    { 32775, "&Clear View" },
};

constexpr MenuItem kServerItems[] = {
    { 32776, "&Properties..." },
    { 32787, "&Restart" },
};

constexpr MenuItem kHelpItems[] = {
    { 57664, "&About Ostrelin...\tF1" },
};

constexpr Menu kMainMenu[] = {
    { "&File", kFileItems },
    { "&View", kViewItems },
    { "&Server", kServerItems },
    { "&Help", kHelpItems },
};

constexpr MenuItem kDocumentItems[] = {
    { 32781, "&Open" },
    { 32780, "&Edit" },
    { 0, "" },
    { 32783, "&Clear" },
};

constexpr MenuItem kClearItem[] = {
    { 32783, "&Clear" },
};

// HIT_MENU_DOCUMENTS, HIT_MENU_EXECUTABLES and HIT_MENU_STATUS are positions in this array, so
// reordering it means changing them too.
constexpr Menu kContextMenu[] = {
    { "Documents", kDocumentItems },
    { "Executables", kClearItem },
    { "Status", kClearItem },
};

} // namespace

std::span<const Menu> MainMenu()
{
    return kMainMenu;
}

std::span<const Menu> HitContextMenu()
{
    return kContextMenu;
}

std::string_view CommandPrompt(unsigned command)
{
    std::string_view text = LoadString(command);
    // Without a line feed find gives npos and substr keeps the whole text; an empty view stays
    // empty.
    return text.substr(0, text.find('\n'));
}

} // namespace res
