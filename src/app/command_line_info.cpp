/*
 * Compares each parameter with the program's own switches, records matches in globals and passes
 * the rest to the base class.
 */
#include "app/command_line_info.h"

#include <string_view>

#include "app/app_globals.h"
#include "app/browser.h"
#include "cgi/cgi_globals.h"

// Own switches ignore bFlag. A bare "browser=" empties g_strBrowser, which leaves the choice to
// the `browser` setting.
void COstrelinCommandLineInfo::ParseParam(const char* param, bool bFlag, bool bLast)
{
    std::string_view text(param);
    if (text == "show_cgi")
        g_bShowCgi = true;
    else if (text == "debug_cgi")
        g_bDebugCgi = true;
    else if (text.starts_with("root=")) {
        // The folder was entered before the start (root_folder.h).
    } else if (text.find("browser=") != std::string_view::npos)
        g_strBrowser = text.size() > 8 ? std::string(text.substr(8)) : std::string();
    else if (text == "show_gui")
        g_bShowGui = true;
    else
        CCommandLineInfo::ParseParam(param, bFlag, bLast);
}
