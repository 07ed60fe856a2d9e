// Message boxes of the window: one raised while no window is active sits
// over the main window and carries the program icon; the question to save
// when the browser has gone is asked once.

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/doc_template.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "ui/qt_ui.h"
#include "ui/resources.h"

namespace {

// Window services with a visible window of nothing but the frame: questions
// go to the message box presenter, deferred work runs at once.
class CQuestionsOnlyUi : public CUiServices {
public:
    bool PromptFileName(std::string&, bool, const std::string&) override { return false; }
    void AttachWindow(CFrameWnd& frame) override { frame.ShowWindow(true); }
    void ShowAboutBox() override {}
    void Defer(std::function<void()> work) override { work(); }
    void Quit() override {}
};

} // namespace

class TestMessageBoxes : public QObject {
    Q_OBJECT

private slots:
    void ownedByTheMainWindowWithTheIcon()
    {
        AfxSocketInit();
        QApplication::setWindowIcon(ProgramIcon());
        COstrelinApp app;
        COstrelinDoc doc;
        CMainFrame frame;
        frame.SetActiveDocument(&doc);
        doc.SetFrame(&frame);
        QVERIFY(frame.Create());
        CQtUi ui(app);
        ui.AttachWindow(frame);
        ui.Window()->show();
        QApplication::setActiveWindow(nullptr);
        QVERIFY(!QApplication::activeWindow());

        QWidget* owner = nullptr;
        QIcon icon;
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            owner = box->parentWidget();
            icon = box->windowIcon();
            box->button(QMessageBox::Ok)->click();
        });
        QCOMPARE(CQtUi::PresentMessageBox("Create Directory failed", "/x: Permission denied", MB_OK | MB_ICONWARNING), IDOK);
        QCOMPARE(owner, static_cast<QWidget*>(ui.Window()));
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes().size(), 7); // every size of the drawn icon
        doc.SetFrame(nullptr);
    }

    // Cancel in the question keeps the program running for this run: the
    // watch, ticking every second, does not ask again.
    void goneBrowserAsksToSaveOnce()
    {
        AfxSocketInit();
        qputenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1");
        COstrelinApp app;
        CQuestionsOnlyUi ui;
        app.m_pUi = &ui;
        app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            IDR_MAINFRAME,
            [] { return std::make_unique<COstrelinDoc>(); }, [] { return std::make_unique<CMainFrame>(); }));
        auto* pDoc = static_cast<COstrelinDoc*>(app.DocTemplate()->OpenDocumentFile(nullptr, false));
        QVERIFY(pDoc);
        pDoc->SetModifiedFlag();
        int asked = 0;
        MessageBoxPresenter previous = SetMessageBoxPresenter([&](const std::string&, const std::string&, unsigned) {
            ++asked;
            return IDCANCEL;
        });
        auto* pFrame = static_cast<CMainFrame*>(app.DocTemplate()->GetFrame());
        for (int tick = 0; tick < 3; ++tick) {
            pFrame->CloseForGoneBrowser();
            uv_run(GetLoop(), UV_RUN_NOWAIT);
        }
        QCOMPARE(asked, 1);
        QVERIFY(pDoc->IsListening());
        SetMessageBoxPresenter(previous);
        app.DocTemplate()->CloseAllDocuments();
        app.m_pUi = nullptr;
    }
};

QTEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
