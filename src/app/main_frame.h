#pragma once
// CMainFrame: the program's main frame. Beyond the frame itself it keeps the
// uptime pane of the status bar (renewed every 30 s), a once-a-second watch
// tick for the browser the start-up launched. The Qt window (src/ui) shows it
// when the window is wanted; without one the frame runs the same way.

#include <ctime>
#include <functional>
#include <string>

#include "platform/frame_wnd.h"

enum : unsigned {
    ID_TIMER_UPTIME = 1,
    ID_TIMER_WATCH = 2,
};

// The uptime text: none while not listening, hours and minutes below one
// day, days, hours and minutes from then on.
std::string UptimeText(bool listening, time_t span);

class CMainFrame : public CFrameWnd {
public:
    void OnTimer(unsigned id) override;
    // Computes the uptime of the active document and shows it in pane 1.
    void UpdateUptimePane();
    // The browser the program was started for has gone: the frame is asked
    // to close, once. A user who keeps the program (Cancel in the question
    // to save the configuration) is not asked again on the next tick; the
    // browser watch closes nothing more in this run.
    void CloseForGoneBrowser();

    unsigned m_nUptimeTimer { 0 };
    // Called by the watch timer every second; set by the application when a
    // launched browser is to be watched.
    std::function<void()> m_onWatchTick;

protected:
    int OnCreate() override;
    bool m_bClosedForBrowser { false };
    void OnDestroy() override;
};
