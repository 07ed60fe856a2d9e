#pragma once
// What the program says about itself on the command line: the text of
// --help and of --version, and whether a display is there to show a window on.

#include <string>

std::string HelpText(const std::string& programName);
std::string VersionText();

// True when a window can be shown: a Wayland display is named, or an X11
// display is named and answers, and Qt is not told to draw offscreen.
bool DisplayAvailable();

// Whether the arguments ask for the window ("show_gui", with or without a
// leading "/" or "-").
bool WantsWindow(int argc, const char* const* argv);
