#include "app/main_frame.h"

#include "document/ostrelin_doc.h"
#include "platform/clock.h"
#include "platform/notice.h"
#include "platform/text.h"
#include "res/strings.h"

namespace {

constexpr unsigned kUptimePeriodMs = 30000;
constexpr unsigned kWatchPeriodMs = 1000;
constexpr time_t kDay = 86400;

// Replaces %D, %H and %M of a time-span format; %H and %M take two digits.
std::string FormatSpan(std::string_view format, time_t span)
{
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A "%" at the very end has no letter after it and is copied as it is.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        // Each field is what the larger units leave: 93784 s gives %D 1, %H 02 and %M 03.
        switch (format[++i]) {
        case 'D':
            AppendDecimal(out, span / kDay);
            break;
        case 'H':
            out += FormatString("%02d", static_cast<int>(span % kDay / 3600));
            break;
        case 'M':
            out += FormatString("%02d", static_cast<int>(span % 3600 / 60));
            break;
        default:
            out += format[i];
            break;
        }
    }
    return out;
}

} // namespace

std::string UptimeText(bool listening, time_t span)
{
    if (!listening)
        return std::string(res::LoadString(IDS_UPTIME_NONE));
    if (span < 0)
        span = 0; // the clock was set back
    return FormatSpan(res::LoadString(span / kDay > 0 ? IDS_UPTIME_DAYS : IDS_UPTIME_HOURS), span);
}

int CMainFrame::OnCreate()
{
    // Pane 0 is the message pane, pane 1 the uptime.
    SetIndicators(2);
    // Fills the pane at once, as the first uptime tick comes only after 30 s.
    UpdateUptimePane();
    m_nUptimeTimer = SetTimer(ID_TIMER_UPTIME, kUptimePeriodMs);
    SetTimer(ID_TIMER_WATCH, kWatchPeriodMs);
    return 0;
}

void CMainFrame::OnDestroy()
{
    KillTimer(ID_TIMER_WATCH);
    if (m_nUptimeTimer != 0)
        KillTimer(m_nUptimeTimer);
    m_nUptimeTimer = 0;
}

void CMainFrame::CloseForGoneBrowser()
{
    if (m_bClosedForBrowser)
        return;
    m_bClosedForBrowser = true;
    // Without a window (or with a browser that could not start, as on a
    // machine without a display) this line is all that says why the server
    // stopped.
    AfxNotice(std::string(res::LoadString(IDS_BROWSER_GONE)));
    PostClose();
}

void CMainFrame::OnTimer(unsigned id)
{
    if (id == ID_TIMER_WATCH) {
        if (m_onWatchTick)
            m_onWatchTick();
        return;
    }
    UpdateUptimePane();
}

void CMainFrame::UpdateUptimePane()
{
    // The cast gives null without a document or for one of another type; the pane then shows the
    // not-listening text.
    auto* pDoc = dynamic_cast<COstrelinDoc*>(GetActiveDocument());
    bool listening = pDoc && pDoc->IsListening();
    SetPaneText(1, UptimeText(listening, listening ? CurrentTime() - pDoc->m_timeStarted : 0));
}
