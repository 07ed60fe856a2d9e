#pragma once
// What the program says about itself on the command line: the text of
// --help and of --version, and whether a display is there to show a window on.

#include <string>

std::string HelpText(const std::string& programName);
std::string VersionText();

enum class EDisplay {
    NONE,    // no display, or Qt is told to draw offscreen
    X11,     // an X11 display is named and answers
    WAYLAND, // no X11 display, but a Wayland compositor accepts a connection
};

// What a window could be shown on. An X11 display (XWayland included) comes
// first, as Qt's default platform on this system is xcb.
EDisplay FindDisplay();

// Whether the arguments ask for help (-h, --help, -help, /?) or for the
// version (-v, --version), which are printed instead of starting a server.
bool IsHelpSwitch(const char* arg);
bool IsVersionSwitch(const char* arg);

// Whether the arguments ask for the window ("show_gui", with or without a
// leading "/" or "-").
bool WantsWindow(int argc, const char* const* argv);
