#include "ui/qt_runner.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

#include "app/ostrelin_app.h"
#include "app/root_folder.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "ui/loop_pump.h"
#include "ui/qt_ui.h"
#include "ui/resources.h"

namespace {

// Enters the folder of a root= switch; an empty one is asked for first, as
// the desktop's menu starts the program without a folder. Nothing when the
// start may go on, else the exit status: 0 when the user chose no folder, 2
// when the folder cannot be served (and has been reported).
std::optional<int> EnterRootWithWindow(const std::optional<std::string>& root)
{
    if (!root)
        return std::nullopt;
    std::string path = *root;
    if (path.empty()) {
        QString chosen = QFileDialog::getExistingDirectory(nullptr,
            QString::fromUtf8(res::LoadString(IDS_CHOOSE_ROOT)), QDir::homePath());
        if (chosen.isEmpty())
            return 0;
        path = chosen.toStdString();
    }
    std::string error;
    if (!EnterRootFolder(path, error)) {
        AfxMessageBox(error, MB_OK | MB_ICONERROR);
        return kExitNoRootFolder;
    }
    return std::nullopt;
}

} // namespace

int RunWithWindow(COstrelinApp& app, int argc, char** argv, const std::optional<std::string>& root)
{
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the frame decides when to end
    // Every window and message box carries the program icon; the desktop
    // file name lets a Wayland compositor find the installed entry's icon.
    QApplication::setWindowIcon(ProgramIcon());
    QGuiApplication::setDesktopFileName("com.corvanesystems.Ostrelin");
    CQtUi ui(app);
    app.m_pUi = &ui;
    MessageBoxPresenter previous = SetMessageBoxPresenter(&CQtUi::PresentMessageBox);
    if (std::optional<int> code = EnterRootWithWindow(root)) {
        SetMessageBoxPresenter(previous);
        app.m_pUi = nullptr;
        return *code;
    }

    app.WatchSignals();
    bool started = app.InitInstance();
    if (started) {
        app.StartIdle();
        CLoopPump pump(GetLoop());
        QApplication::exec();
        app.StopIdle();
        pump.Pump(); // the close callbacks of the handles stopped on the way out
    }
    int code = app.ExitInstance();
    app.StopWatchingSignals();
    SetMessageBoxPresenter(previous);
    app.m_pUi = nullptr;
    return started ? code : (code != 0 ? code : 1);
}
