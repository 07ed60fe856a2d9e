// The root-folder check: scripted answers for each way a root folder can be
// wrong, the two dialogs themselves, and the check running whenever the
// frame creates or opens a configuration.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <filesystem>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/doc_template.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "support/temp_dir.h"
#include "ui/ostrelin_view.h"
#include "ui/root_check.h"
#include "ui/root_dialogs.h"

namespace {

// Window services that give every new frame a hit list view with scripted
// root-folder dialogs, and nothing else.
class CViewOnlyUi : public CUiServices {
public:
    explicit CViewOnlyUi(RootFolderPrompt prompt)
        : m_prompt(std::move(prompt))
    {
    }
    bool PromptFileName(std::string&, bool, const std::string&) override { return false; }
    void AttachWindow(CFrameWnd& frame) override
    {
        m_pView = std::make_unique<COstrelinView>();
        m_pView->SetRootFolderPrompt(m_prompt);
        frame.GetActiveDocument()->AddView(m_pView.get());
    }
    void ShowAboutBox() override {}
    void Defer(std::function<void()> work) override { work(); }
    void Quit() override {}

    RootFolderPrompt m_prompt;
    std::unique_ptr<COstrelinView> m_pView;
};

} // namespace

class TestRootCheck : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        AfxSocketInit();
        qputenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1");
        m_pDir = std::make_unique<TempDir>();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_pDir->Path());
        m_pApp = std::make_unique<COstrelinApp>();
        m_pApp->m_strDefaultServerName = "thishost";
        m_pDoc = std::make_unique<COstrelinDoc>();
        m_asked.clear();
        m_answers.clear();
        m_messages.clear();
        m_previousBox = SetMessageBoxPresenter([this](const std::string& caption, const std::string& text, unsigned) {
            m_messages << QString::fromStdString(caption + ": " + text);
            return IDOK;
        });
    }

    void cleanup()
    {
        SetMessageBoxPresenter(m_previousBox);
        m_pDoc.reset();
        m_pApp.reset();
        uv_run(GetLoop(), UV_RUN_NOWAIT);
        std::filesystem::current_path(m_oldCwd);
        m_pDir.reset();
    }

    void existingFolderAsksNothing()
    {
        m_pDoc->m_strRootDir = m_pDir->Path();
        CheckRootDir(*m_pDoc, Prompt());
        QVERIFY(m_asked.isEmpty());
        QVERIFY(!m_pDoc->IsModified());
    }

    // OK without a change creates the missing folder, which is the root
    // folder already.
    void missingFolderIsCreated()
    {
        std::string missing = m_pDir->Path() + "/site";
        m_pDoc->m_strRootDir = missing;
        m_answers = { { true, "" } };
        CheckRootDir(*m_pDoc, Prompt());
        QCOMPARE(m_asked, QStringList { "missing " + Q(missing) });
        QVERIFY(std::filesystem::is_directory(missing));
        QVERIFY(!m_pDoc->IsModified());
    }

    // A folder whose parent is missing cannot be made: say so and ask
    // again, until a folder that can be made is entered.
    void uncreatableFolderAsksAgain()
    {
        std::string deep = m_pDir->Path() + "/no/site";
        m_pDoc->m_strRootDir = deep;
        m_pDoc->m_strRootEntered = "old";
        m_answers = { { true, "" }, { true, "made/" } };
        CheckRootDir(*m_pDoc, Prompt());
        QCOMPARE(m_asked, QStringList({ "missing " + Q(deep), "missing " + Q(deep) }));
        QCOMPARE(m_messages, QStringList { Q(deep) + ": Create Directory failed: No such file or directory" });
        QVERIFY(std::filesystem::is_directory(m_pDir->Path() + "/made"));
        // Adopted as entered for the next save, absolute for the server.
        QCOMPARE(m_pDoc->m_strRootEntered, std::string("made/"));
        QCOMPARE(m_pDoc->m_strRootDir, m_pDir->Path() + "/made");
        QVERIFY(m_pDoc->IsModified());
    }

    // The working folder deleted behind the program still answers to ".",
    // but its full path cannot be made: it is a missing folder.
    void deletedWorkingFolderIsMissing()
    {
        std::string gone = m_pDir->MakeDir("gone");
        std::filesystem::current_path(gone);
        std::filesystem::remove(gone);
        m_pDoc->m_strRootDir = ".";
        m_answers = { { true, m_pDir->Path() } };
        CheckRootDir(*m_pDoc, Prompt());
        QCOMPARE(m_asked, QStringList { "missing ." });
        QCOMPARE(m_pDoc->m_strRootDir, m_pDir->Path());
    }

    void fileIsNotAFolder()
    {
        std::string file = m_pDir->Write("page.html", "x");
        std::string folder = m_pDir->MakeDir("www");
        m_pDoc->m_strRootDir = file;
        m_answers = { { true, file }, { true, folder } };
        CheckRootDir(*m_pDoc, Prompt());
        QCOMPARE(m_asked, QStringList({ "not a folder " + Q(file), "not a folder " + Q(file) }));
        QCOMPARE(m_pDoc->m_strRootDir, folder);
        QVERIFY(m_pDoc->IsModified());
    }

    void cancelKeepsTheRoot_data()
    {
        QTest::addColumn<bool>("isFile");
        QTest::newRow("missing") << false;
        QTest::newRow("not a folder") << true;
    }

    void cancelKeepsTheRoot()
    {
        QFETCH(bool, isFile);
        std::string root = isFile ? m_pDir->Write("page.html", "x") : m_pDir->Path() + "/gone";
        m_pDoc->m_strRootDir = root;
        m_answers = { { false, "" } };
        CheckRootDir(*m_pDoc, Prompt());
        QCOMPARE(m_asked.size(), 1);
        QCOMPARE(m_pDoc->m_strRootDir, root);
        QVERIFY(!m_pDoc->IsModified());
        QCOMPARE(std::filesystem::exists(root), isFile);
    }

    void dialogs_data()
    {
        QTest::addColumn<bool>("missing");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("ok");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("missing folder")
            << true
            << "The specified HTTP Root directory does not exist.\nEnter a new folder or select OK to create it."
            << "&OK"
            << "&Cancel";
        QTest::newRow("not a folder")
            << false << "The specified HTTP Root is not a folder. Please enter the full path of the folder you wish to use:"
            << "OK"
            << "Cancel";
    }

    // The dialogs show the folder, hand back what was typed on OK and
    // nothing on Cancel.
    void dialogs()
    {
        QFETCH(bool, missing);
        QFETCH(QString, text);
        QFETCH(QString, ok);
        QFETCH(QString, cancel);
        RootProblem problem = missing ? RootProblem::Missing : RootProblem::NotAFolder;
        for (bool pressOk : { true, false }) {
            QTimer::singleShot(0, this, [&] {
                auto* dialog = qobject_cast<CRootFolderDlg*>(QApplication::activeModalWidget());
                QVERIFY(dialog);
                QCOMPARE(dialog->windowTitle(), QString("HTTP Root Folder"));
                QCOMPARE(dialog->findChild<QLabel*>()->text(), text);
                QCOMPARE(dialog->findChild<QPushButton*>("ok")->text(), ok);
                QCOMPARE(dialog->findChild<QPushButton*>("cancel")->text(), cancel);
                QVERIFY(dialog->findChild<QPushButton*>("ok")->isDefault());
                QCOMPARE(dialog->FolderEdit()->text(), QString("/srv/site"));
                dialog->FolderEdit()->setText("/srv/other");
                QTest::mouseClick(dialog->findChild<QPushButton*>(pressOk ? "ok" : "cancel"), Qt::LeftButton);
            });
            std::string folder = "/srv/site";
            QCOMPARE(AskRootFolder(problem, folder, nullptr), pressOk);
            QCOMPARE(folder, std::string(pressOk ? "/srv/other" : "/srv/site"));
        }
    }

    // New and Open run the check through the view; a failed open does not.
    void runsForEveryConfigurationOfTheFrame()
    {
        g_nServerPort = 0; // new and loaded configurations listen wherever the system says
        CViewOnlyUi ui(Prompt());
        m_pApp->m_pUi = &ui;
        m_pApp->AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            IDR_MAINFRAME,
            [] { return std::make_unique<COstrelinDoc>(); }, [] { return std::make_unique<CMainFrame>(); }));
        CSingleDocTemplate* pTemplate = m_pApp->DocTemplate();

        // A new configuration serves the current folder, which exists.
        QVERIFY(pTemplate->OpenDocumentFile(nullptr, false));
        QVERIFY(m_asked.isEmpty());

        // A configuration whose folder has gone since it was saved.
        auto* pDoc = static_cast<COstrelinDoc*>(pTemplate->GetDocument());
        std::string gone = m_pDir->MakeDir("gone");
        pDoc->m_strRootEntered = gone;
        std::string config = m_pDir->Path() + "/gone.hsc";
        QVERIFY(pDoc->OnSaveDocument(config));
        std::filesystem::remove(gone);
        m_answers = { { false, "" } };
        QVERIFY(pTemplate->OpenDocumentFile(&config, false));
        QCOMPARE(m_asked, QStringList { "missing " + Q(gone) });

        // clang-format off
        std::string broken = m_pDir->Write("broken.hsc", "\x05" "ab");
        // clang-format on
        QVERIFY(!pTemplate->OpenDocumentFile(&broken, false));
        QCOMPARE(m_asked.size(), 1);

        pTemplate->CloseAllDocuments();
        m_pApp->m_pUi = nullptr;
        ui.m_pView.reset();
        m_pApp.reset(); // the template and its document, before the next test's
    }

private:
    struct Answer {
        bool ok;
        std::string folder; // empty: OK without changing the edit
    };

    static QString Q(const std::string& text) { return QString::fromStdString(text); }

    RootFolderPrompt Prompt()
    {
        return [this](RootProblem problem, std::string& folder) {
            m_asked << QString(problem == RootProblem::Missing ? "missing " : "not a folder ") + Q(folder);
            if (m_answers.isEmpty())
                return false; // a scripted user who has run out of answers cancels
            Answer answer = m_answers.takeFirst();
            if (!answer.folder.empty())
                folder = answer.folder;
            return answer.ok;
        };
    }

    std::unique_ptr<TempDir> m_pDir;
    std::filesystem::path m_oldCwd;
    std::unique_ptr<COstrelinApp> m_pApp;
    std::unique_ptr<COstrelinDoc> m_pDoc;
    QStringList m_asked;
    QList<Answer> m_answers;
    QStringList m_messages;
    MessageBoxPresenter m_previousBox;
};

QTEST_MAIN(TestRootCheck)
#include "test_root_check.moc"
