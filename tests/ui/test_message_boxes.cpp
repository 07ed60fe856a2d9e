// Message boxes of the window: one raised while no window is active sits
// over the main window and carries the program icon.

#include <QAbstractButton>
#include <QMessageBox>
#include <QtTest>

#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/message_box.h"
#include "ui/qt_ui.h"
#include "ui/resources.h"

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
};

QTEST_MAIN(TestMessageBoxes)
#include "test_message_boxes.moc"
