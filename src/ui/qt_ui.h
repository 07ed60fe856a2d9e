#pragma once
// CQtUi: the toolkit services of the application (file dialogs, the about
// box, the visible window, deferred work, leaving the loop) and the message
// box presenter, all in Qt.

#include <memory>

#include "platform/win_app.h"
#include "ui/main_window.h"

class CQtUi : public CUiServices {
public:
    explicit CQtUi(CWinApp& app);
    ~CQtUi() override;

    bool PromptFileName(std::string& path, bool open, const std::string& filter) override;
    void AttachWindow(CFrameWnd& frame) override;
    void ShowAboutBox() override;
    void Defer(std::function<void()> work) override;
    void Quit() override;

    CMainWindow* Window() const { return m_pWindow.get(); }

    // A Qt message box; from inside a libuv pass it is shown later and the
    // caller gets the default answer, since a modal box there would run the
    // loop again.
    static int PresentMessageBox(const std::string& caption, const std::string& text, unsigned type);

private:
    CWinApp& m_app;
    std::unique_ptr<CMainWindow> m_pWindow;
};
