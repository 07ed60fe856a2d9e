/*
 * Keeps the caption, pane texts and visibility as plain values, and the setters for a single value
 * call Changed only when it differs. Timers and the posted close are heap-allocated libuv handles
 * whose data pointer leads back to the frame. libuv closes handles asynchronously, so KillTimer
 * and the destructor clear that pointer first and leave the memory to the close callback, which
 * runs on a later loop pass.
 */
#include "platform/frame_wnd.h"

#include "platform/document.h"
#include "platform/event_loop.h"
#include "platform/win_app.h"
#include "res/strings.h"

namespace {

void DeleteTimer(uv_handle_t* handle)
{
    delete reinterpret_cast<uv_timer_t*>(handle);
}

} // namespace

struct CFrameWnd::CTimer {
    CFrameWnd* pFrame;
    unsigned nId;
};

CFrameWnd::~CFrameWnd()
{
    // The derived part is already gone here, so a derived OnDestroy runs only if DestroyWindow was
    // called before destruction began.
    DestroyWindow();
    if (m_pClosePost) {
        m_pClosePost->data = nullptr;
        uv_close(reinterpret_cast<uv_handle_t*>(m_pClosePost),
            [](uv_handle_t* h) { delete reinterpret_cast<uv_async_t*>(h); });
    }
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
    // Id 0 is refused because 0 is the failure result.
    if (id == 0 || periodMs == 0)
        return 0;
    // Setting an id again replaces its timer; if a later step fails, the old one is already gone.
    KillTimer(id);
    auto* handle = new uv_timer_t;
    if (uv_timer_init(GetLoop(), handle) != 0) {
        delete handle;
        return 0;
    }
    handle->data = new CTimer { this, id };
    // The first call comes after one full period: 1000 means at 1000 ms, then 2000 ms.
    if (uv_timer_start(handle, TimerCallback, periodMs, periodMs) != 0) {
        delete static_cast<CTimer*>(handle->data);
        // Once initialised, the handle belongs to the loop and must go through uv_close; a plain
        // delete is right only when uv_timer_init failed.
        uv_close(reinterpret_cast<uv_handle_t*>(handle), DeleteTimer);
        return 0;
    }
    m_timers[id] = handle;
    return id;
}

bool CFrameWnd::KillTimer(unsigned id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    uv_timer_t* handle = it->second;
    m_timers.erase(it);
    uv_timer_stop(handle);
    delete static_cast<CTimer*>(handle->data);
    handle->data = nullptr;
    uv_close(reinterpret_cast<uv_handle_t*>(handle), DeleteTimer);
    return true;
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
    if (!m_pClosePost) {
        m_pClosePost = new uv_async_t;
        if (uv_async_init(GetLoop(), m_pClosePost, CloseCallback) != 0) {
            delete m_pClosePost;
            m_pClosePost = nullptr;
            return;
        }
        m_pClosePost->data = this;
        // A pending close must not keep the loop alive on its own.
        uv_unref(reinterpret_cast<uv_handle_t*>(m_pClosePost));
    }
    // libuv may merge several sends made before the loop wakes into one callback.
    uv_async_send(m_pClosePost);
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
