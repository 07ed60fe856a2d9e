#pragma once
// Showing the window in a Wayland session that offers no X11 display: Qt then
// needs its Wayland platform plugin (Debian package qt6-wayland), which is not
// always installed. Without it Qt would end the program with an abort, so the
// program runs without its window instead.

#include <string>
#include <vector>

// The folders Qt looks for platform plugins in: $QT_QPA_PLATFORM_PLUGIN_PATH,
// the "platforms" folders below $QT_PLUGIN_PATH, and Qt's own.
std::vector<std::string> PlatformPluginFolders();

// Whether one of the folders holds a Wayland platform plugin (libqwayland-*).
bool HasWaylandPlugin(const std::vector<std::string>& folders);

// Makes Qt use its Wayland plugin, unless QT_QPA_PLATFORM already names a
// platform; false when the plugin is not installed.
bool PrepareWaylandWindow();
