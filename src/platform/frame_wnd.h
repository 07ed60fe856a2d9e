#pragma once
// CFrameWnd: the main frame as the program sees it, without any toolkit: its
// caption, the texts of its status-bar panes, its timers and its active
// document. A window of the toolkit, when there is one, shows what the frame
// holds and is told of every change through m_onChanged; without one the
// frame still runs its timers and keeps its texts, so the server behaves the
// same with or without a display. Timers are libuv timers of the server's
// loop. Loop thread only.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <uv.h>

#include "platform/uv_handle.h"

class CDocument;

class CFrameWnd {
public:
    CFrameWnd() = default;
    virtual ~CFrameWnd();
    CFrameWnd(const CFrameWnd&) = delete;
    CFrameWnd& operator=(const CFrameWnd&) = delete;

    // Creates the frame: OnCreate decides; false when it returned -1.
    bool Create();
    // Stops the frame: OnDestroy runs once, every timer is stopped.
    void DestroyWindow();
    bool IsCreated() const { return m_bCreated; }

    CDocument* GetActiveDocument() const { return m_pActiveDoc; }
    void SetActiveDocument(CDocument* pDoc) { m_pActiveDoc = pDoc; }

    // The caption: the document's title, a dash and the application title.
    virtual void OnUpdateFrameTitle();
    const std::string& GetWindowText() const { return m_strWindowText; }
    void SetWindowText(const std::string& text);

    // Status-bar panes by position; pane 0 is the message pane.
    void SetIndicators(size_t count);
    bool SetPaneText(size_t index, const std::string& text);
    const std::string& GetPaneText(size_t index) const;
    // The message pane: a text, or the idle message when empty.
    void SetMessageText(const std::string& text);

    // Timers repeat with their period until killed; 0 when setting failed.
    unsigned SetTimer(unsigned id, unsigned periodMs);
    bool KillTimer(unsigned id);
    virtual void OnTimer(unsigned id) { (void)id; }

    // A close request: handled on a later pass of the loop, never inside the
    // caller's stack (a timer callback posts it).
    void PostClose();
    // The frame's visibility, decided by the application's show state.
    void ShowWindow(bool show);
    bool IsVisible() const { return m_bVisible; }

    // Called after the caption, a pane or the visibility changed.
    std::function<void()> m_onChanged;

protected:
    virtual int OnCreate() { return 0; }
    virtual void OnDestroy() {}
    // The default answer to a close request closes the application.
    virtual void OnClose();

private:
    // A timer's handle with what its callback needs to find the frame.
    struct CTimer {
        CFrameWnd* pFrame;
        unsigned nId;
        CUvHandle<uv_timer_t> handle;
    };
    static void TimerCallback(uv_timer_t* handle);
    static void CloseCallback(uv_async_t* handle);
    void Changed();

    bool m_bCreated { false };
    bool m_bVisible { false };
    CDocument* m_pActiveDoc { nullptr };
    std::string m_strWindowText;
    std::vector<std::string> m_panes;
    std::map<unsigned, std::unique_ptr<CTimer>> m_timers;
    CUvHandle<uv_async_t> m_closePost;
};
