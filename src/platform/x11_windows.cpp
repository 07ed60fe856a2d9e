/*
 * Lists top-level windows with their titles, from a replacement lister if one is set, else from
 * the X server. ListDisplayWindows opens its own connection for each call, reads the window ids
 * from the root window and then asks for each title. Errors from windows that vanish meanwhile go
 * to a handler installed just for that time. Without Xlib the display source is an empty list.
 */
#include "platform/x11_windows.h"

#include <cstdlib>

#ifdef OSTRELIN_HAVE_X11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

namespace {

// Empty by default, which selects the display.
TopLevelWindowLister g_windowLister;

#ifdef OSTRELIN_HAVE_X11

// A window may be destroyed between the list and the query of its title; the
// default handler would end the process for that BadWindow error.
int IgnoreXError(Display*, XErrorEvent*)
{
    return 0;
}

// The bytes of a window property of the given type, "" when it is missing.
std::string ReadTextProperty(Display* display, Window window, Atom property, Atom type)
{
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The limit counts 32-bit units, so at most 262144 bytes are read. The call also succeeds for
    // a property of another type, without delivering its contents, so type and format are checked
    // before the bytes are used.
    if (XGetWindowProperty(display, window, property, 0, 65536, False, type, &actualType, &actualFormat,
            &count, &remaining, &data)
            == Success
        && data != nullptr && actualType == type && actualFormat == 8)
        text.assign(reinterpret_cast<const char*>(data), count);
    if (data != nullptr)
        XFree(data);
    return text;
}

std::string ReadWindowTitle(Display* display, Window window, Atom netWmName, Atom utf8String)
{
    // _NET_WM_NAME is tried first as it is UTF-8. The atoms are None when no client has created
    // them.
    if (netWmName != None && utf8String != None) {
        std::string title = ReadTextProperty(display, window, netWmName, utf8String);
        if (!title.empty())
            return title;
    }
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) && name != nullptr)
        title = name;
    if (name != nullptr)
        XFree(name);
    return title;
}

std::vector<Window> ReadClientList(Display* display)
{
    std::vector<Window> windows;
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", True);
    if (clientList == None)
        return windows;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), clientList, 0, 65536, False, XA_WINDOW,
            &actualType, &actualFormat, &count, &remaining, &data)
            == Success
        && data != nullptr && actualType == XA_WINDOW && actualFormat == 32) {
        // Format 32 properties come back as an array of long, whatever the
        // width of long is.
        const unsigned long* ids = reinterpret_cast<const unsigned long*>(data);
        // Copied out before XFree releases the array.
        windows.assign(ids, ids + count);
    }
    if (data != nullptr)
        XFree(data);
    return windows;
}

std::vector<CTopLevelWindow> ListDisplayWindows()
{
    std::vector<CTopLevelWindow> result;
    const char* displayName = std::getenv("DISPLAY");
    if (displayName == nullptr || *displayName == '\0')
        return result;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return result;
    // The handler is process-wide, so the old one is kept and put back below.
    auto previousHandler = XSetErrorHandler(IgnoreXError);
    Atom netWmName = XInternAtom(display, "_NET_WM_NAME", True);
    Atom utf8String = XInternAtom(display, "UTF8_STRING", True);
    for (Window window : ReadClientList(display))
        result.push_back({ window, ReadWindowTitle(display, window, netWmName, utf8String) });
    // XSync waits until the server has processed the outstanding requests, so late errors still
    // meet IgnoreXError and not the restored handler.
    XSync(display, False);
    XSetErrorHandler(previousHandler);
    XCloseDisplay(display);
    return result;
}

#else

std::vector<CTopLevelWindow> ListDisplayWindows()
{
    return {};
}

#endif

} // namespace

std::vector<CTopLevelWindow> EnumerateTopLevelWindows()
{
    if (g_windowLister)
        return g_windowLister();
    return ListDisplayWindows();
}

TopLevelWindowLister SetTopLevelWindowLister(TopLevelWindowLister lister)
{
    // After the swap the parameter holds the old lister; passing that back later restores it.
    std::swap(g_windowLister, lister);
    return lister;
}
