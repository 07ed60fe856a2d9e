// Finding Qt's Wayland platform plugin, without which a Wayland session gets
// no window.

#include <QTest>

#include "support/temp_dir.h"
#include "ui/wayland_platform.h"

class TestWaylandPlatform : public QObject {
    Q_OBJECT
private slots:
    void findsThePluginInAnyFolder()
    {
        TempDir empty;
        TempDir other;
        other.Write("libqxcb.so", "");
        QVERIFY(!HasWaylandPlugin({}));
        QVERIFY(!HasWaylandPlugin({ empty.Path(), other.Path(), empty.Path() + "/missing" }));
        TempDir plugins;
        plugins.Write("libqwayland-generic.so", "");
        QVERIFY(HasWaylandPlugin({ empty.Path(), plugins.Path() }));
    }

    void pluginFoldersFollowTheEnvironment()
    {
        qputenv("QT_QPA_PLATFORM_PLUGIN_PATH", "/first");
        qputenv("QT_PLUGIN_PATH", "/a:/b");
        std::vector<std::string> folders = PlatformPluginFolders();
        qunsetenv("QT_QPA_PLATFORM_PLUGIN_PATH");
        qunsetenv("QT_PLUGIN_PATH");
        QVERIFY(folders.size() == 4);
        QCOMPARE(folders[0], std::string("/first"));
        QCOMPARE(folders[1], std::string("/a/platforms"));
        QCOMPARE(folders[2], std::string("/b/platforms"));
    }
};

QTEST_MAIN(TestWaylandPlatform)
#include "test_wayland_platform.moc"
