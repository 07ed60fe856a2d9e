/*
 * Looks for Qt's Wayland plugin file on disk and, only if one is found, selects that platform
 * through the environment.
 */
#include "ui/wayland_platform.h"

#include <cstdlib>

#include <QDir>
#include <QLibraryInfo>

std::vector<std::string> PlatformPluginFolders()
{
    std::vector<std::string> folders;
    if (const char* path = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); path && *path)
        folders.push_back(path);
    // Empty entries are dropped: "/a::/b" gives "/a/platforms" and "/b/platforms".
    if (const char* paths = std::getenv("QT_PLUGIN_PATH"); paths && *paths)
        for (const QString& folder : QString::fromLocal8Bit(paths).split(':', Qt::SkipEmptyParts))
            folders.push_back((folder + "/platforms").toStdString());
    folders.push_back((QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms").toStdString());
    return folders;
}

bool HasWaylandPlugin(const std::vector<std::string>& folders)
{
    for (const std::string& folder : folders) {
        QDir dir(QString::fromStdString(folder));
        if (!dir.entryList({ "libqwayland-*.so" }, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// Must run before the QApplication is constructed, because Qt reads QT_QPA_PLATFORM then.
bool PrepareWaylandWindow()
{
    if (!HasWaylandPlugin(PlatformPluginFolders()))
        return false;
    // Qt's default platform here is xcb, which has no display to talk to.
    setenv("QT_QPA_PLATFORM", "wayland", 0);
    return true;
}
