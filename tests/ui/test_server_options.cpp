// The "Server Options" sheet through the document's Properties command: the
// pages' controls, what leaving a page refuses, what OK, Apply and Cancel
// write into the document, and the new listener after a port change.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QtTest>

#include <filesystem>

#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "support/temp_dir.h"
#include "ui/property_pages.h"
#include "ui/server_options_sheet.h"

namespace {

enum Tab {
    kGeneral = 0,
    kRootDir = 1,
    kServerName = 2
};

// Looks a control up by object name and type anywhere below the sheet. A wrong name or type aborts
// the whole run through qFatal, so callers can use the result without a null check.
template <typename T>
T* Control(QWidget& sheet, const char* name)
{
    T* control = sheet.findChild<T*>(name);
    if (!control)
        qFatal("no control %s", name);
    return control;
}

// A click where a person clicks a check box or radio button: its indicator.
void Click(QAbstractButton* button)
{
    // Half the height in from the left edge and half the height down: (10, 10) for a button 20
    // pixels high. The default click position, the centre, could miss the indicator of a wide
    // button.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->height() / 2, button->height() / 2));
}

} // namespace

class TestServerOptions : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        AfxSocketInit();
        qputenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1");
        m_pDir = std::make_unique<TempDir>();
        m_oldCwd = std::filesystem::current_path();
        // Relative folders such as "." and "site/" are resolved against the current folder, so it
        // has to be the temporary one. The old one is kept for cleanup().
        std::filesystem::current_path(m_pDir->Path());
        m_pApp = std::make_unique<COstrelinApp>();
        m_pApp->m_strDefaultServerName = "thishost";
        m_pDoc = std::make_unique<COstrelinDoc>();
        m_pDoc->m_strRootDir = m_pDir->Path();
        // The same folder in two forms: absolute above, and as a user might have entered it here.
        // rootFolder() expects the sheet to leave the absolute form in both.
        m_pDoc->m_strRootEntered = ".";
        m_pDoc->m_strServerName = "thishost";
        // Only a stored number here: nothing listens on 8080, as the tests that keep the port
        // never start the listener.
        m_pDoc->m_nPort = 8080;
        m_pDoc->m_bAllowListing = true;
        m_pDoc->m_strBaseTitle = "default";
        m_messages.clear();
        // Records the text and answers with the box's default button, so no modal box can stop a
        // test. The previous presenter comes back as the result and is restored in cleanup().
        m_previousBox = SetMessageBoxPresenter([this](const std::string&, const std::string& text, unsigned type) {
            m_messages << QString::fromStdString(text);
            return DefaultButton(type);
        });
    }

    void cleanup()
    {
        // The presenter set by Properties() refers to that call's argument, which no longer
        // exists, so it must not stay installed.
        SetServerPropertySheet(nullptr);
        SetMessageBoxPresenter(m_previousBox);
        m_pDoc.reset();
        // libuv completes a close only while its loop runs, so this pass has to follow the
        // document's destruction. UV_RUN_NOWAIT keeps it from blocking when nothing is pending.
        uv_run(GetLoop(), UV_RUN_NOWAIT); // the closed listener's handle
        m_pApp.reset();
        // Leaves the temporary folder before the object that owns it goes.
        std::filesystem::current_path(m_oldCwd);
        m_pDir.reset();
    }

    void generalPage()
    {
        // Icons on but listing off: the one combination that shows the icons box both checked and
        // disabled.
        m_pDoc->m_bAllowListing = false;
        m_pDoc->m_bDisplayIcons = true;
        Properties([](CServerOptionsSheet& sheet) {
            auto* allow = Control<QCheckBox>(sheet, "allowListing");
            auto* icons = Control<QCheckBox>(sheet, "displayIcons");
            QVERIFY(!allow->isChecked());
            QVERIFY(!icons->isEnabled());
            QVERIFY(icons->isChecked()); // disabled, but it keeps its state
            Click(allow);
            QVERIFY(icons->isEnabled());
            QVERIFY(sheet.ApplyButton()->isEnabled());
            sheet.accept();
        });
        QVERIFY(m_pDoc->m_bAllowListing);
        QVERIFY(m_pDoc->m_bDisplayIcons);
        QVERIFY(m_pDoc->IsModified());

        // Cleared so that the second run can show that OK without a change does not set it again.
        m_pDoc->SetModifiedFlag(false);
        Properties([](CServerOptionsSheet& sheet) {
            QVERIFY(!sheet.ApplyButton()->isEnabled());
            sheet.accept();
        });
        QVERIFY(!m_pDoc->IsModified()); // nothing differed
    }

    void serverName_data()
    {
        QTest::addColumn<bool>("useName");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("choose");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("usesNameAfter");
        QTest::addColumn<QString>("nameAfter");
        QTest::addColumn<bool>("modified");
        // clang-format off
        QTest::newRow("own name") << false << "thishost" << "thisName" << "www.example" << true << "www.example" << true;
        // An empty own name cannot be kept: the choice falls back to the default, and the
        // application's default name is stored.
        QTest::newRow("own name left empty is the default")
            << true << "www.example" << "thisName" << "" << false << "thishost" << true;
        // The typed name is ignored once the default is chosen, although it is still in the edit
        // when OK is pressed.
        QTest::newRow("back to the default") << true << "www.example" << "defaultName" << "www.example" << false
                                             << "thishost" << true;
        // Names are compared without regard to case, so the stored spelling survives and the
        // document stays unmodified.
        QTest::newRow("letter case only stores nothing")
            << true << "WWW.Example" << "thisName" << "www.example" << true << "WWW.Example" << false;
        // clang-format on
    }

    void serverName()
    {
        QFETCH(bool, useName);
        QFETCH(QString, name);
        QFETCH(QString, choose);
        QFETCH(QString, typed);
        QFETCH(bool, usesNameAfter);
        QFETCH(QString, nameAfter);
        QFETCH(bool, modified);
        m_pDoc->m_bUseServerName = useName;
        m_pDoc->m_strServerName = name.toStdString();
        Properties([&](CServerOptionsSheet& sheet) {
            // The page has to come to the front first, or OK would not confirm it; see
            // pagesNeverShownChangeNothing().
            sheet.Tabs()->setCurrentIndex(kServerName);
            Click(Control<QRadioButton>(sheet, choose.toLatin1()));
            auto* edit = Control<QLineEdit>(sheet, "serverName");
            QCOMPARE(edit->isEnabled(), choose == "thisName");
            edit->setText(typed);
            sheet.accept();
            // A page that refuses its input would keep the sheet open, so a hidden sheet means
            // that everything was accepted.
            QVERIFY(!sheet.isVisible());
        });
        QCOMPARE(m_pDoc->m_bUseServerName, usesNameAfter);
        QCOMPARE(QString::fromStdString(m_pDoc->m_strServerName), nameAfter);
        QCOMPARE(m_pDoc->IsModified(), modified);
        QVERIFY(!m_pDoc->IsListening()); // only a port change listens anew

        // The next time, the page shows what is stored: the default choice
        // comes with a disabled, empty edit.
        Properties([&](CServerOptionsSheet& sheet) {
            sheet.Tabs()->setCurrentIndex(kServerName);
            auto* edit = Control<QLineEdit>(sheet, "serverName");
            QCOMPARE(Control<QRadioButton>(sheet, "defaultName")->isChecked(), !usesNameAfter);
            QCOMPARE(Control<QRadioButton>(sheet, "thisName")->isChecked(), usesNameAfter);
            QCOMPARE(edit->isEnabled(), usesNameAfter);
            // With the default choice the edit is empty even though the document holds "thishost".
            QCOMPARE(edit->text(), usesNameAfter ? nameAfter : QString());
            QCOMPARE(Control<QLineEdit>(sheet, "port")->text(), QString("8080"));
            sheet.reject();
        });
    }

    // An empty message marks an accepted port; the refused rows expect the 8080 from init() to
    // remain.
    void port_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("portAfter");
        // 65535 is the highest 16-bit value, so this is the first number refused.
        QTest::newRow("beyond 16 bits") << "65536" << kPromptPortRange << 8080;
        // Too large even for 64 bits, yet it has to be reported as out of range rather than wrap
        // round to some valid port.
        QTest::newRow("far beyond") << "99999999999999999999" << kPromptPortRange << 8080;
        // No number at all gets the prompt for an integer, not the one for the range.
        QTest::newRow("empty") << "" << kPromptInteger << 8080;
        // clang-format off
        QTest::newRow("highest") << "65535" << "" << 65535;
        QTest::newRow("zero") << "0" << "" << 0;
        // clang-format on
    }

    // A bad port keeps the page in front and stores nothing; a new port is
    // stored and the server listens on it once the sheet has closed.
    void port()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QFETCH(int, portAfter);
        bool refused = !message.isEmpty();
        Properties([&](CServerOptionsSheet& sheet) {
            sheet.Tabs()->setCurrentIndex(kServerName);
            auto* port = Control<QLineEdit>(sheet, "port");
            QVERIFY(port->validator()); // digits only as typed
            // setText() bypasses the validator, which lets the test put in text that the page
            // itself has to judge.
            port->setText(text);
            // Changing tabs makes the page check its input; on refusal the sheet returns to the
            // Server Name tab.
            sheet.Tabs()->setCurrentIndex(kGeneral);
            QCOMPARE(sheet.Tabs()->currentIndex(), refused ? int(kServerName) : int(kGeneral));
            // Compared before accept(), which checks a bad port again and could add a second
            // message.
            QCOMPARE(m_messages, refused ? QStringList { message } : QStringList {});
            sheet.accept();
            QCOMPARE(sheet.isVisible(), refused);
            // A refused sheet is still open at this point, so the script cancels it as a user
            // would have to.
            if (refused)
                sheet.reject();
        });
        QCOMPARE(m_pDoc->m_nPort, portAfter);
        QCOMPARE(m_pDoc->m_bRestartNeeded, !refused);
        // Port 65535 may be taken on this machine; 0 never is.
        if (portAfter == 0)
            QVERIFY(m_pDoc->IsListening());
        QCOMPARE(m_pDoc->IsModified(), !refused);
    }

    // A click on another tab, or Ctrl+Tab, is refused before the page
    // changes: the message is shown over the page it is about.
    void pageChangeRefusedBeforeItHappens()
    {
        QList<int> pageAtMessage;
        Properties([&](CServerOptionsSheet& sheet) {
            SetMessageBoxPresenter([&](const std::string&, const std::string&, unsigned type) {
                pageAtMessage << sheet.Tabs()->currentIndex();
                return DefaultButton(type);
            });
            sheet.Tabs()->setCurrentIndex(kServerName);
            auto* port = Control<QLineEdit>(sheet, "port");
            port->setText("65536");
            QTabBar* tabs = sheet.Tabs()->tabBar();
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(kGeneral).center());
            port->setFocus();
            QTest::keyClick(port, Qt::Key_Tab, Qt::ControlModifier);
            QCOMPARE(pageAtMessage, QList<int>({ kServerName, kServerName }));
            QCOMPARE(sheet.Tabs()->currentIndex(), int(kServerName));
            // Once the port is good, the same click turns the page.
            port->setText("8081");
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(kGeneral).center());
            QCOMPARE(sheet.Tabs()->currentIndex(), int(kGeneral));
            QCOMPARE(pageAtMessage.size(), 2);
            sheet.reject();
        });
    }

    // The shown and rootAfter columns are appended to the temporary folder's path, so an empty
    // rootAfter means that the root is still that folder.
    void rootFolder_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("rootAfter");
        QTest::addColumn<bool>("modified");
        // Relative to the temporary folder, where the folder "site" exists.
        // clang-format off
        QTest::newRow("trailing slash goes") << "site/" << "/site" << "/site" << true;
        // Resolves to the temporary folder itself, which is already the root, so nothing counts as
        // changed.
        QTest::newRow("same folder another way") << "site/../" << "" << "" << false;
        // The detour is removed although "nothere" does not exist, so resolving a path does not
        // depend on the folder being there.
        QTest::newRow("missing folder") << "nothere/../nothere" << "/nothere" << "" << false;
        QTest::newRow("a file") << "page.html" << "/page.html" << "" << false;
        // clang-format on
    }

    void rootFolder()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, rootAfter);
        QFETCH(bool, modified);
        m_pDir->MakeDir("site");
        m_pDir->Write("page.html", "x");
        QString base = QString::fromStdString(m_pDir->Path());
        // Both columns are empty for "site/../", which is accepted; only "shown" is filled for
        // "page.html", which is refused.
        bool refused = rootAfter.isEmpty() && shown.size() > 0;
        Properties([&](CServerOptionsSheet& sheet) {
            sheet.Tabs()->setCurrentIndex(kRootDir);
            auto* edit = Control<QLineEdit>(sheet, "rootDir");
            QCOMPARE(edit->text(), base); // the absolute folder, which passes as it is
            QVERIFY(!sheet.ApplyButton()->isEnabled());
            // Real key strokes, to show that typing enables Apply. The setText() below then
            // replaces the whole text, the "x" included.
            QTest::keyClicks(edit, "x");
            QVERIFY(sheet.ApplyButton()->isEnabled());
            edit->setText(typed);
            sheet.Tabs()->setCurrentIndex(kServerName);
            if (refused) {
                QCOMPARE(m_messages, QStringList { "The specified root directory either does not exists or is not a directory." });
                QCOMPARE(sheet.Tabs()->currentIndex(), int(kRootDir));
                // Even a refused folder is written back to the edit in its resolved, absolute
                // form.
                QCOMPARE(edit->text(), base + shown);
            }
            sheet.accept();
            QCOMPARE(sheet.isVisible(), refused);
            if (refused)
                sheet.reject();
        });
        QCOMPARE(QString::fromStdString(m_pDoc->m_strRootDir), base + rootAfter);
        QCOMPARE(m_pDoc->IsModified(), modified);
        // Whatever happened, the resolved folder is what a save writes.
        QCOMPARE(m_pDoc->m_strRootEntered, m_pDoc->m_strRootDir);
    }

    void resetButton()
    {
        Properties([&](CServerOptionsSheet& sheet) {
            sheet.Tabs()->setCurrentIndex(kRootDir);
            auto* edit = Control<QLineEdit>(sheet, "rootDir");
            edit->clear();
            // This folder need not exist: the page is neither left nor confirmed before Reset, so
            // it is not checked.
            QTest::keyClicks(edit, "/elsewhere");
            QVERIFY(sheet.ApplyButton()->isEnabled());
            QTest::mouseClick(Control<QPushButton>(sheet, "reset"), Qt::LeftButton);
            QCOMPARE(edit->text(), QString::fromStdString(m_pDir->Path()));
            // After Reset the page counts as unchanged again, not just as holding the old text.
            QVERIFY(!sheet.ApplyButton()->isEnabled());
            sheet.reject();
        });
    }

    // Apply confirms and keeps the sheet; Cancel then drops only what came
    // after.
    void applyThenCancel()
    {
        Properties([&](CServerOptionsSheet& sheet) {
            Click(Control<QCheckBox>(sheet, "logHits"));
            QTest::mouseClick(sheet.ApplyButton(), Qt::LeftButton);
            // Read while the sheet is still open, which proves that Apply itself wrote the value.
            QVERIFY(m_pDoc->m_bLogHits);
            QVERIFY(m_pDoc->IsModified());
            QVERIFY(!sheet.ApplyButton()->isEnabled());
            QVERIFY(sheet.isVisible());
            // Turns listing off in the sheet only. Since init() set it to true, finding true after
            // Cancel shows that this click was dropped.
            Click(Control<QCheckBox>(sheet, "allowListing"));
            sheet.reject();
        });
        QVERIFY(m_pDoc->m_bLogHits);
        QVERIFY(m_pDoc->m_bAllowListing);
    }

    // A page never brought to the front is never confirmed: this Server
    // Name page would otherwise replace the empty own name by the default.
    void pagesNeverShownChangeNothing()
    {
        m_pDoc->m_bUseServerName = true;
        m_pDoc->m_strServerName = "";
        Properties([](CServerOptionsSheet& sheet) {
            // Pages are created when first shown. Only General has been in front, so OK has no
            // Server Name controls to read from.
            QVERIFY(!sheet.NamePage()->IsCreated());
            sheet.accept();
        });
        QVERIFY(m_pDoc->m_bUseServerName);
        QCOMPARE(m_pDoc->m_strServerName, std::string());
        QVERIFY(!m_pDoc->IsModified());
    }

    void caption()
    {
        Properties([](CServerOptionsSheet& sheet) {
            QCOMPARE(sheet.windowTitle(), QString("Server Options"));
            QStringList tabs;
            for (int i = 0; i < sheet.Tabs()->count(); ++i)
                tabs << sheet.Tabs()->tabText(i);
            QCOMPARE(tabs, QStringList({ "General", "Root Dir", "Server Name" }));
            QCOMPARE(sheet.ApplyButton()->text(), QString("&Apply"));
            sheet.reject();
        });
    }

private:
    // Runs the Properties command with the real sheet, shown without its
    // own loop, and lets the script act as the user.
    void Properties(std::function<void(CServerOptionsSheet&)> user)
    {
        // Each run starts with an empty list, so a test can compare the messages of its own run
        // exactly.
        m_messages.clear();
        SetServerPropertySheet([&](COstrelinDoc& doc, const CServerOptions& options) {
            CServerOptionsSheet sheet(doc, options);
            // show() returns at once where exec() would wait for a user, so the script can run on
            // the next line.
            sheet.show();
            // A failed check inside the script returns from the script only: the sheet is then
            // destroyed and the test goes on to its later checks.
            user(sheet);
        });
        // Returns after the script has finished and the document has dealt with the outcome,
        // including a new listener after a port change, so callers can check the document straight
        // away.
        m_pDoc->OnCommand(ID_SERVER_PROPERTIES);
    }

    std::unique_ptr<TempDir> m_pDir;
    std::filesystem::path m_oldCwd;
    std::unique_ptr<COstrelinApp> m_pApp;
    std::unique_ptr<COstrelinDoc> m_pDoc;
    QStringList m_messages;
    MessageBoxPresenter m_previousBox;
};

QTEST_MAIN(TestServerOptions)
#include "test_server_options.moc"
