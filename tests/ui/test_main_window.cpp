// The main window as a person sees it: the uptime pane after various spans
// of listening, the message pane with a command's prompt, the caption, and
// the View menu's check marks around the hit list.

#include <QLabel>
#include <QMenu>
#include <QActionGroup>
#include <QHeaderView>
#include <QMenuBar>
#include <QTreeView>
#include <QtTest>

#include <cstdlib>

#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/clock.h"
#include "support/temp_dir.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/notice.h"
#include "res/strings.h"
#include "ui/main_window.h"
#include "ui/ostrelin_view.h"

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        AfxSocketInit();
        // Set before the application and document exist, so whichever of them reads it finds
        // loopback.
        qputenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1");
        m_pApp = std::make_unique<COstrelinApp>();
        m_pDoc = std::make_unique<COstrelinDoc>();
        m_pFrame = std::make_unique<CMainFrame>();
        m_pDoc->m_strServerName = "myhost";
        // Port 0 lets the system pick a free port, so a busy port cannot fail the tests.
        m_pDoc->m_nPort = 0;
        // Frame and document get plain pointers to each other; the unique_ptr members keep the
        // ownership.
        m_pFrame->SetActiveDocument(m_pDoc.get());
        m_pDoc->SetFrame(m_pFrame.get());
        QVERIFY(m_pFrame->Create());
        m_pWindow = std::make_unique<CMainWindow>(*m_pFrame, *m_pApp);
    }

    void cleanup()
    {
        m_pWindow.reset();
        // The document outlives the frame by a moment, so its pointer to the frame is cleared
        // first and cannot dangle.
        m_pDoc->SetFrame(nullptr);
        m_pFrame.reset();
        m_pDoc.reset();
        m_pApp.reset();
        // Replaces the time that uptime() fixed, so it does not carry over into the next test.
        SetFixedTime(0);
    }

    void uptime_data()
    {
        QTest::addColumn<bool>("listening");
        QTest::addColumn<qint64>("span");
        QTest::addColumn<QString>("text");
        QTest::newRow("just started") << true << qint64(0) << "Uptime: 00h 00m";
        // 86399 seconds, one short of a day: the odd 59 seconds are dropped, not rounded up to
        // 24h.
        QTest::newRow("a minute short of a day") << true << qint64(23 * 3600 + 59 * 60 + 59) << "Uptime: 23h 59m";
        // 90000 seconds are 86400 + 3600, so a day part appears in front of 01h 00m.
        QTest::newRow("25 hours") << true << qint64(25 * 3600) << "Uptime: 1d 01h 00m";
        // The same span without a listener stays at zero: the pane counts from the start of
        // listening.
        QTest::newRow("not listening") << false << qint64(25 * 3600) << "Uptime: 00h 00m";
    }

    void uptime()
    {
        QFETCH(bool, listening);
        QFETCH(qint64, span);
        QFETCH(QString, text);
        constexpr time_t kStart = 927640989;
        // Fixed before listening starts, so the measured difference is exactly span however slowly
        // the test runs.
        SetFixedTime(kStart);
        if (listening)
            QVERIFY(m_pDoc->StartListening());
        SetFixedTime(kStart + span);
        // Refreshes the pane directly instead of waiting for a timer.
        m_pFrame->UpdateUptimePane();
        QCOMPARE(m_pWindow->UptimePane()->text(), text);
    }

    // A program that cannot start, a port or a name other than the usual:
    // the window's status bar says so.
    void messagePaneShowsNotices()
    {
        m_pApp->m_pMainWnd = m_pFrame.get();
        AfxNotice("Cannot run /cgi-bin/counter.pl: /usr/bin/perl not found");
        m_pApp->m_pMainWnd = nullptr;
        QCOMPARE(m_pWindow->MessagePane()->text(), QString("Cannot run /cgi-bin/counter.pl: /usr/bin/perl not found"));
    }

    void messagePaneShowsPrompts()
    {
        QCOMPARE(m_pWindow->MessagePane()->text(), QString("Waiting for web accesses..."));
        QMenu* server = nullptr;
        // An action's text keeps its mnemonic ampersand, so the lookup has to include it.
        for (QAction* action : m_pWindow->menuBar()->actions())
            if (action->text() == "&Server")
                server = action->menu();
        QVERIFY(server);
        m_pWindow->show();
        server->popup(QPoint(0, 0));
        QAction* restart = nullptr;
        for (QAction* action : server->actions())
            if (action->text() == "&Restart")
                restart = action;
        QVERIFY(restart);
        // hover() emits its signal at once, which is why the pane can be compared without waiting.
        restart->hover();
        QCOMPARE(m_pWindow->MessagePane()->text(), QString("Restart the server listen connection"));
        server->hide();
        QCOMPARE(m_pWindow->MessagePane()->text(), QString("Waiting for web accesses..."));
    }

    // After every listen attempt the caption shows the port actually
    // listened on (the system's choice for port 0), or the failure.
    void captionFollowsTheDocument()
    {
        m_pDoc->SetTitle("default");
        QVERIFY(m_pDoc->StartListening());
        unsigned chosen = m_pDoc->ListeningPort();
        QVERIFY(chosen != 0);
        QCOMPARE(m_pWindow->windowTitle(), QString("default (http://myhost:%1) - Ostrelin Server").arg(chosen));

        // The port taken by another listener: Restart fails, and says so.
        m_pDoc->m_nPort = static_cast<int>(chosen);
        MessageBoxPresenter previous = SetMessageBoxPresenter([](const std::string&, const std::string&, unsigned) { return IDOK; });
        auto blocker = std::make_unique<CAsyncSocket>();
        m_pDoc->StopListening();
        QVERIFY(blocker->Create(chosen, SOCK_STREAM_TYPE, 0) && blocker->Listen(1));
        QVERIFY(m_pDoc->OnCommand(ID_SERVER_RESTART));
        QCOMPARE(m_pWindow->windowTitle(), QString("default (Error! Not Listening!) - Ostrelin Server"));
        // Freed again, Restart listens, and the caption follows.
        blocker.reset();
        uv_run(GetLoop(), UV_RUN_NOWAIT);
        QVERIFY(m_pDoc->OnCommand(ID_SERVER_RESTART));
        QCOMPARE(m_pWindow->windowTitle(), QString("default (http://myhost:%1) - Ostrelin Server").arg(chosen));
        SetMessageBoxPresenter(previous);
    }

    // Size, presentation and column widths come back in the next run, from
    // the registry store under the program's key.
    void layoutKeptBetweenRuns()
    {
        TempDir dir;
        std::string store = dir.Path() + "/registry.reg";
        qputenv("OSTRELIN_REGISTRY", store.c_str());
        m_pApp->SetRegistryKey("CorvaneSystems");
        m_pFrame->ShowWindow(true);
        QVERIFY(m_pWindow->isVisible());
        m_pWindow->resize(700, 333);
        m_pWindow->View()->SetViewMode(COstrelinView::LVS_LIST);
        m_pWindow->View()->DetailsList()->header()->resizeSection(2, 77);
        // The program's end: the frame goes, which hides the window, and
        // then the toolkit quits.
        m_pFrame->DestroyWindow();
        QVERIFY(!m_pWindow->isVisible());
        m_pWindow->SaveLayout();

        m_pWindow = std::make_unique<CMainWindow>(*m_pFrame, *m_pApp);
        QCOMPARE(m_pWindow->size(), QSize(700, 333));
        QCOMPARE(int(m_pWindow->View()->GetViewMode()), int(COstrelinView::LVS_LIST));
        QCOMPARE(m_pWindow->View()->DetailsList()->header()->sectionSize(2), 77);
        QCOMPARE(m_pWindow->View()->DetailsList()->header()->sectionSize(0), 150);
        QFile file(QString::fromStdString(store));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        QVERIFY(text.contains("[HKEY_CURRENT_USER\\Software\\CorvaneSystems\\Ostrelin\\Settings]"));
        QVERIFY(text.contains("\"ViewMode\"=dword:00000003"));
        qunsetenv("OSTRELIN_REGISTRY");
    }

    void viewMenuChecksThePresentation_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("mode");
        QTest::newRow("large icons") << "Lar&ge Icons" << int(COstrelinView::LVS_ICON);
        QTest::newRow("small icons") << "&Small Icons" << int(COstrelinView::LVS_SMALLICON);
        QTest::newRow("list") << "&List" << int(COstrelinView::LVS_LIST);
        QTest::newRow("details") << "&Details" << int(COstrelinView::LVS_REPORT);
    }

    // The presentation commands go to the view; each item carries the check
    // mark exactly while the list shows its presentation.
    void viewMenuChecksThePresentation()
    {
        QFETCH(QString, item);
        QFETCH(int, mode);
        QMenu* view = Menu("&View");
        QVERIFY(view);
        // Start from another presentation than the one chosen.
        m_pWindow->View()->SetViewMode(mode == COstrelinView::LVS_REPORT ? COstrelinView::LVS_LIST : COstrelinView::LVS_REPORT);
        Action(view, item)->trigger();
        QTRY_COMPARE(int(m_pWindow->View()->GetViewMode()), mode);
        // Emitted by hand to bring the check marks up to date as opening the menu would, without
        // showing it.
        emit view->aboutToShow();
        // Collecting every checked item makes a second, stale mark fail the test too.
        QStringList checked;
        for (QAction* action : view->actions())
            if (action->isChecked())
                checked << action->text();
        QCOMPARE(checked, QStringList { item });
        QVERIFY(!Action(view, "&Clear View")->isCheckable());
    }

    // The keys desktop programs have, and one presentation at a time.
    void shortcutsAndThePresentationGroup()
    {
        QCOMPARE(Action(Menu("&File"), "E&xit")->shortcut(), QKeySequence("Ctrl+Q"));
        QCOMPARE(Action(Menu("&Help"), "&About Ostrelin...")->shortcut(), QKeySequence(Qt::Key_F1));
        QActionGroup* group = Action(Menu("&View"), "&List")->actionGroup();
        QVERIFY(group && group->isExclusive());
        QStringList members;
        for (QAction* action : group->actions())
            members << action->text();
        QCOMPARE(members, QStringList({ "Lar&ge Icons", "&Small Icons", "&List", "&Details" }));
    }

    // Hits of the frame's document reach the window's list, and Clear View
    // empties it.
    void clearViewFromTheMenu()
    {
        // Building the window has already attached its view to the document.
        QCOMPARE(m_pDoc->Views().size(), size_t(1));
        auto hit = std::make_unique<CHitDoc>();
        hit->m_strName = "404 Not Found";
        hit->m_nStatus = 404;
        m_pWindow->View()->AddHit(std::move(hit));
        Action(Menu("&View"), "&Clear View")->trigger();
        QTRY_COMPARE(m_pWindow->View()->Model().rowCount(), 0);
        Action(Menu("&View"), "&Clear View")->hover();
        QCOMPARE(m_pWindow->MessagePane()->text(), QString("Clear view of all hit documents; reset all counts"));
    }

private:
    // Finds a top-level menu by its exact text; null when there is none.
    QMenu* Menu(const QString& text) const
    {
        for (QAction* action : m_pWindow->menuBar()->actions())
            if (action->text() == text)
                return action->menu();
        return nullptr;
    }

    static QAction* Action(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }

    std::unique_ptr<COstrelinApp> m_pApp;
    std::unique_ptr<COstrelinDoc> m_pDoc;
    std::unique_ptr<CMainFrame> m_pFrame;
    std::unique_ptr<CMainWindow> m_pWindow;
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
