#pragma once
// CMainWindow: the visible window of the main frame. It shows what the frame
// holds (caption, message pane, uptime pane) around the hit list view of the
// frame's document, builds menu 128 with the recent-file list and the View
// menu's check marks, shows each command's prompt in the message pane while
// the command is highlighted, sends commands to the view first and then to
// the application, and opens files dropped on it as configurations. The
// frame stays the owner of the state; this window only mirrors it.

#include <QLabel>
#include <QMainWindow>
#include <QMenu>

class CFrameWnd;
class COstrelinView;
class CWinApp;

class CMainWindow : public QMainWindow {
    Q_OBJECT
public:
    CMainWindow(CFrameWnd& frame, CWinApp& app);
    ~CMainWindow() override;

    // Renews caption, panes and visibility from the frame.
    void Refresh();

    // The window's size and position, the presentation and the column
    // widths, kept between runs in the profile (the registry store, under
    // the program's key). Saved only from a window that is shown, so that a
    // run without the window keeps what the last run with it left.
    void SaveLayout() const;
    void RestoreLayout();

    QLabel* MessagePane() const { return m_pMessagePane; }
    QLabel* UptimePane() const { return m_pUptimePane; }
    COstrelinView* View() const { return m_pView; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BuildMenus();
    void FillRecentFiles(QMenu* menu, QAction* before);
    QAction* AddCommand(QMenu* menu, unsigned command, const QString& text);
    void RunCommand(unsigned command);
    // Check marks of the menu's items, as the view reports them.
    void UpdateCheckMarks(QMenu* menu);

    CFrameWnd& m_frame;
    CWinApp& m_app;
    QLabel* m_pMessagePane { nullptr };
    QLabel* m_pUptimePane { nullptr };
    COstrelinView* m_pView { nullptr };
    QList<QAction*> m_recentActions;
};
