#pragma once
// The desktop's top-level windows with their titles, as the window manager
// lists them (the X11 client list). Without a display, or in a build without
// Xlib, there are none.

#include <functional>
#include <string>
#include <vector>

// A window id of the display; 0 stands for no window.
using WindowId = unsigned long;

struct CTopLevelWindow {
    WindowId id { 0 };
    std::string strTitle;
};

// The windows of the client list in its order, each with its UTF-8 title
// (_NET_WM_NAME, else WM_NAME; "" when it has neither, or when the window
// vanished while it was read).
std::vector<CTopLevelWindow> EnumerateTopLevelWindows();

using TopLevelWindowLister = std::function<std::vector<CTopLevelWindow>()>;

// Replaces the source of EnumerateTopLevelWindows, so that tests can show a
// desktop of their own; an empty function restores the display. Returns the
// previous lister.
TopLevelWindowLister SetTopLevelWindowLister(TopLevelWindowLister lister);
