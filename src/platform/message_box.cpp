/*
 * Passes a message to the installed presenter, or prints it to standard error when none is set.
 * The presenter is the one piece of shared state, read and swapped under a lock.
 */
#include "platform/message_box.h"

#include "res/strings.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex g_presenterLock;
MessageBoxPresenter g_presenter;

int PrintToStandardError(const std::string& caption, const std::string& text, unsigned type)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return DefaultButton(type);
}

} // namespace

int DefaultButton(unsigned type)
{
    // The mask drops the icon bits: MB_YESNO | MB_ICONQUESTION is 0x24, which leaves 0x4 and gives
    // IDYES.
    switch (type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return IDYES;
    default:
        return IDOK;
    }
}

int ShowMessageBox(const std::string& caption, const std::string& text, unsigned type)
{
    MessageBoxPresenter presenter;
    {
        // Works on a copy so that the presenter runs without the lock: it may itself show a box or
        // swap the presenter without a deadlock.
        std::lock_guard<std::mutex> lock(g_presenterLock);
        presenter = g_presenter;
    }
    if (presenter)
        return presenter(caption, text, type);
    return PrintToStandardError(caption, text, type);
}

int AfxMessageBox(const std::string& text, unsigned type)
{
    return ShowMessageBox(std::string(res::LoadString(AFX_IDS_APP_TITLE)), text, type);
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard<std::mutex> lock(g_presenterLock);
    std::swap(g_presenter, presenter);
    return presenter;
}
