/*
 * Sets up Qt and the message box presenter before the application starts, runs the loop only if
 * startup succeeded, and undoes the setup in either case.
 */
#include "ui/qt_runner.h"

#include <QApplication>

#include "app/ostrelin_app.h"
#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "ui/loop_pump.h"
#include "ui/qt_ui.h"

int RunWithWindow(COstrelinApp& app, int argc, char** argv)
{
    QApplication qapp(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false); // the frame decides when to end
    CQtUi ui(app);
    app.m_pUi = &ui;
    MessageBoxPresenter previous = SetMessageBoxPresenter(&CQtUi::PresentMessageBox);

    bool started = app.InitInstance();
    if (started) {
        app.StartIdle();
        app.WatchSignals();
        CLoopPump pump(GetLoop());
        QApplication::exec();
        app.StopWatchingSignals();
        app.StopIdle();
        pump.Pump(); // the close callbacks of the handles stopped on the way out
    }
    int code = app.ExitInstance();
    SetMessageBoxPresenter(previous);
    app.m_pUi = nullptr;
    // A failed start never returns 0: an exit code of 0 becomes 1, while 3 stays 3.
    return started ? code : (code != 0 ? code : 1);
}
