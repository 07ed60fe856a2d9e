#pragma once
// COstrelinView: the hit list, the one view of the server document. Every
// reported hit becomes a record that either adds to the row of the same
// document or status or becomes a new row at the top. The rows are one
// model shown four ways: large icons, small icons and list (one QListView in
// its modes) and details (a QTreeView with the six columns), stacked. A
// click on a heading sorts by that column; a double click opens a document;
// a right click offers a pop-up of menu 132 for the row under the cursor.
// Each time a configuration is created or opened the view also makes sure
// that its root folder exists.

#include <QWidget>

#include <functional>
#include <memory>

#include "platform/document.h"
#include "ui/hit_list_model.h"
#include "ui/root_check.h"

class QAbstractItemView;
class QListView;
class QMenu;
class QStackedWidget;
class QTreeView;

class COstrelinView : public QWidget, public CView {
    Q_OBJECT
public:
    // The four presentations, numbered as the list control's style bits.
    enum ViewMode {
        LVS_ICON = 0,
        LVS_REPORT = 1,
        LVS_SMALLICON = 2,
        LVS_LIST = 3,
    };

    explicit COstrelinView(QWidget* parent = nullptr);
    ~COstrelinView() override;

    // HINT_HIT turns the request into a row; every other update is ignored.
    void OnUpdate(CView* pSender, long lHint, void* pHint) override;
    // The root-folder check for the configuration just created or opened.
    void OnInitialUpdate() override;

    bool AddHit(std::unique_ptr<CHitDoc> pHit);
    void SetViewMode(ViewMode mode);
    ViewMode GetViewMode() const { return m_nViewMode; }

    // The view's commands (the View menu and the pop-ups); false for any
    // other command.
    bool OnCommand(unsigned id);
    // Whether a command's menu item carries a check mark now; false for a
    // command without one.
    bool IsCommandChecked(unsigned id, bool& checked) const;

    // What the list control would notify: a click on a heading, a double
    // click, a right click at a point of the shown list's viewport.
    void OnColumnClick(int column);
    void OnDoubleClick();
    void OnRightClick(const QPoint& viewportPos);
    // Delete: the selected rows go, as Clear does for one.
    void ClearSelectedRows();

    CHitListModel& Model() { return m_model; }
    QAbstractItemView* CurrentList() const;
    QTreeView* DetailsList() const { return m_pDetails; }
    QListView* IconList() const { return m_pIcons; }
    const CHitDoc* ContextHit() const { return m_pContextHit; }
    // The rows that are selected, top to bottom.
    QList<int> SelectedRows() const;

    // Shows a pop-up at a screen position and returns when it has closed;
    // by default the menu's own modal loop. Tests look at the menu instead.
    using MenuPresenter = std::function<void(QMenu& menu, const QPoint& globalPos)>;
    void SetMenuPresenter(MenuPresenter presenter) { m_presentMenu = std::move(presenter); }
    // The dialogs of the root-folder check; by default the window's.
    void SetRootFolderPrompt(RootFolderPrompt prompt) { m_rootPrompt = std::move(prompt); }

signals:
    // A command of a pop-up is highlighted (its prompt belongs in the
    // message pane), or 0 when the pop-up has closed.
    void commandHovered(unsigned command);

protected:
    // The keys of the lists: Enter opens the selected document (as a double
    // click does), Delete clears the selected rows, Shift+F10 and the menu
    // key open the pop-up of the current row.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnHitDeleted(const CHitDoc* pHit);
    void BuildContextMenu(QMenu& menu, size_t index);
    void SetUpList(QAbstractItemView* list);

    CHitListModel m_model;
    QStackedWidget* m_pStack { nullptr };
    QListView* m_pIcons { nullptr };
    QTreeView* m_pDetails { nullptr };
    ViewMode m_nViewMode { LVS_REPORT };
    // The record the pop-up was opened on; cleared when that record goes.
    const CHitDoc* m_pContextHit { nullptr };
    MenuPresenter m_presentMenu;
    RootFolderPrompt m_rootPrompt;
};
