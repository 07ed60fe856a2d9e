#include "platform/frame_wnd.h"

#include "platform/document.h"
#include "platform/event_loop.h"
#include "platform/win_app.h"
#include "res/strings.h"

CFrameWnd::~CFrameWnd()
{
    DestroyWindow();
}

bool CFrameWnd::Create()
{
    if (m_bCreated)
        return true;
    m_bCreated = OnCreate() != -1;
    return m_bCreated;
}

void CFrameWnd::DestroyWindow()
{
    if (!m_bCreated)
        return;
    // Cleared before OnDestroy, so a nested DestroyWindow call returns at once and OnDestroy is
    // not entered twice.
    m_bCreated = false;
    OnDestroy();
    // KillTimer erases the entry, so the loop takes the first one afresh instead of advancing an
    // iterator.
    while (!m_timers.empty())
        KillTimer(m_timers.begin()->first);
    ShowWindow(false);
}

void CFrameWnd::OnUpdateFrameTitle()
{
    std::string app(res::LoadString(AFX_IDS_APP_TITLE));
    if (m_pActiveDoc && !m_pActiveDoc->GetTitle().empty())
        SetWindowText(m_pActiveDoc->GetTitle() + " - " + app);
    else
        SetWindowText(app);
}

void CFrameWnd::SetWindowText(const std::string& text)
{
    if (text == m_strWindowText)
        return;
    m_strWindowText = text;
    Changed();
}

void CFrameWnd::SetIndicators(size_t count)
{
    m_panes.assign(count, std::string());
    if (count > 0)
        m_panes[0] = std::string(res::LoadString(AFX_IDS_IDLEMESSAGE));
    Changed();
}

bool CFrameWnd::SetPaneText(size_t index, const std::string& text)
{
    if (index >= m_panes.size())
        return false;
    if (m_panes[index] != text) {
        m_panes[index] = text;
        Changed();
    }
    return true;
}

const std::string& CFrameWnd::GetPaneText(size_t index) const
{
    static const std::string kNone;
    return index < m_panes.size() ? m_panes[index] : kNone;
}

void CFrameWnd::SetMessageText(const std::string& text)
{
    SetPaneText(0, text.empty() ? std::string(res::LoadString(AFX_IDS_IDLEMESSAGE)) : text);
}

unsigned CFrameWnd::SetTimer(unsigned id, unsigned periodMs)
{
    if (id == 0 || periodMs == 0)
        return 0;
    KillTimer(id);
    auto timer = std::make_unique<CTimer>(CTimer { this, id, {} });
    int rc = timer->handle.Open([](uv_timer_t* h) { return uv_timer_init(GetLoop(), h); }, timer.get());
    if (rc == 0)
        rc = uv_timer_start(timer->handle.Get(), TimerCallback, periodMs, periodMs);
    if (rc != 0)
        return 0;
    m_timers[id] = std::move(timer);
    return id;
}

bool CFrameWnd::KillTimer(unsigned id)
{
    // Closing the handle stops it; its memory goes on a later pass.
    return m_timers.erase(id) != 0;
}

void CFrameWnd::TimerCallback(uv_timer_t* handle)
{
    // OnTimer may kill its own timer, which deletes this CTimer, so nothing may read it after the
    // call.
    if (auto* timer = static_cast<CTimer*>(handle->data))
        timer->pFrame->OnTimer(timer->nId);
}

void CFrameWnd::PostClose()
{
    if (!m_closePost) {
        if (m_closePost.Open([](uv_async_t* h) { return uv_async_init(GetLoop(), h, CloseCallback); }, this) != 0)
            return;
        // A pending close must not keep the loop alive on its own.
        uv_unref(m_closePost.Base());
    }
    uv_async_send(m_closePost.Get());
}

void CFrameWnd::CloseCallback(uv_async_t* handle)
{
    if (auto* self = static_cast<CFrameWnd*>(handle->data))
        self->OnClose();
}

void CFrameWnd::OnClose()
{
    if (CWinApp* pApp = AfxGetApp(); pApp && pApp->m_pMainWnd == this)
        pApp->CloseMainFrame();
    else
        DestroyWindow();
}

void CFrameWnd::ShowWindow(bool show)
{
    if (show == m_bVisible)
        return;
    m_bVisible = show;
    Changed();
}

void CFrameWnd::Changed()
{
    if (m_onChanged)
        m_onChanged();
}
