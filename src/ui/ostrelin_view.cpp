/*
 * Shows one hit model through a tree view and an icon list that share a selection, and turns user
 * actions into model changes or shell launches. Server hits come in through OnUpdate and go to the
 * model by AddHit. Double clicks and Enter act on the selection, while the pop-up's commands act
 * on m_pContextHit, which OnRightClick sets and OnHitDeleted clears. SetViewMode must run once
 * both lists are in the stack, as it picks the page to show.
 */
#include "ui/ostrelin_view.h"

#include <QCursor>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <set>

#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "res/menus.h"
#include "res/strings.h"
#include "ui/hit_images.h"
#include "ui/loop_pump.h"
#include "ui/shell_verbs.h"

namespace {

// Widths of the six columns, in pixels.
constexpr int kColumnWidths[CHitListModel::kColumnCount] = { 150, 200, 50, 140, 225, 200 };

// The length is passed along because a string_view need not end in a null character.
QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Keeps every item within its cell where the list has cells (the grid of
// the icon presentations): a longer name is then cut with an ellipsis
// instead of running over the next cells. The whole name is the tooltip.
class CCellDelegate : public QStyledItemDelegate {
public:
    explicit CCellDelegate(QListView* list)
        : QStyledItemDelegate(list)
        , m_pList(list)
    {
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize hint = QStyledItemDelegate::sizeHint(option, index);
        // boundedTo takes the smaller of each dimension: a hint of 210x18 in a 160x20 grid becomes
        // 160x18. Without a grid the size is invalid and the natural hint stands.
        QSize grid = m_pList->gridSize();
        return grid.isValid() ? hint.boundedTo(grid) : hint;
    }

private:
    QListView* m_pList;
};

} // namespace

// The default root prompt calls window() when it runs, not here, so its dialogs get the top-level
// window the view sits in by then.
COstrelinView::COstrelinView(QWidget* parent)
    : QWidget(parent)
    , m_presentMenu([](QMenu& menu, const QPoint& globalPos) { menu.exec(globalPos); })
    , m_rootPrompt([this](RootProblem problem, std::string& folder) { return AskRootFolder(problem, folder, window()); })
{
    m_pStack = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pStack);

    m_pDetails = new QTreeView(m_pStack);
    m_pDetails->setModel(&m_model);
    m_pDetails->setRootIsDecorated(false);
    m_pDetails->setItemsExpandable(false);
    m_pDetails->setUniformRowHeights(true);
    m_pDetails->setAllColumnsShowFocus(true);
    m_pDetails->setIconSize(QSize(16, 16));
    QHeaderView* header = m_pDetails->header();
    header->setStretchLastSection(false);
    // A header emits sectionClicked only while its sections are clickable; sorting depends on
    // this.
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int i = 0; i < CHitListModel::kColumnCount; ++i)
        header->resizeSection(i, kColumnWidths[i]);
    connect(header, &QHeaderView::sectionClicked, this, &COstrelinView::OnColumnClick);

    m_pIcons = new QListView(m_pStack);
    // setModel gives the list a selection model of its own, so it has to come before the shared
    // one is put in.
    m_pIcons->setModel(&m_model);
    m_pIcons->setItemDelegate(new CCellDelegate(m_pIcons));
    m_pIcons->setTextElideMode(Qt::ElideRight);
    // One selection for every presentation, so a change of presentation
    // keeps the selected rows.
    m_pIcons->setSelectionModel(m_pDetails->selectionModel());

    for (QAbstractItemView* list : { static_cast<QAbstractItemView*>(m_pDetails), static_cast<QAbstractItemView*>(m_pIcons) })
        SetUpList(list);
    m_pStack->addWidget(m_pDetails);
    m_pStack->addWidget(m_pIcons);

    // A strip that cannot be loaded leaves its presentations without pictures.
    m_model.SetImages(LargeHitImages(), SmallHitImages());
    connect(&m_model, &CHitListModel::hitDeleted, this, &COstrelinView::OnHitDeleted);
    // m_nViewMode already holds this value; the call brings the stack's page and the model's
    // picture size into line with it.
    SetViewMode(LVS_REPORT);
}

COstrelinView::~COstrelinView()
{
    // The lists go before the model they show, which is a member and would
    // otherwise die first.
    disconnect(&m_model, nullptr, this, nullptr);
    // Both lists, and the delegate owned by the icon list, go with the stack as its children.
    delete m_pStack;
}

void COstrelinView::SetUpList(QAbstractItemView* list)
{
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list, &QWidget::customContextMenuRequested, this, &COstrelinView::OnRightClick);
    // The clicked index is dropped: OnDoubleClick goes by the selection, so Enter can share it.
    connect(list, &QAbstractItemView::doubleClicked, this, [this] { OnDoubleClick(); });
    list->installEventFilter(this);
}

// Returning true consumes the key, so the list never sees it; other keys take the default path.
bool COstrelinView::eventFilter(QObject* watched, QEvent* event)
{
    auto* list = qobject_cast<QAbstractItemView*>(watched);
    if (!list || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        OnDoubleClick();
        return true;
    case Qt::Key_Delete:
        ClearSelectedRows();
        return true;
    case Qt::Key_F10:
        if (!(key->modifiers() & Qt::ShiftModifier))
            break;
        [[fallthrough]];
    case Qt::Key_Menu: {
        // Without a current row the first selected one stands in, so the keyboard can still open
        // the pop-up.
        QModelIndex current = list->currentIndex();
        if (!current.isValid() && !SelectedRows().isEmpty())
            current = m_model.index(SelectedRows().first(), 0);
        // visualRect is in viewport coordinates, which is what OnRightClick expects.
        if (current.isValid())
            OnRightClick(list->visualRect(current).center());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Works on a copy of the row numbers, since each removal changes the selection. With rows 1 and 3
// selected, 3 goes first; in the other order old row 3 would already be row 2.
void COstrelinView::ClearSelectedRows()
{
    QList<int> rows = SelectedRows();
    // From the bottom up, so that the rows above keep their numbers.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_model.RemoveRow(*it);
}

void COstrelinView::OnUpdate(CView*, long lHint, void* pHint)
{
    // The hint code is the only sign that pHint points to a CRequest; the cast below is unchecked
    // and relies on it.
    if (lHint != HINT_HIT || !pHint)
        return;
    AddHit(std::make_unique<CHitDoc>(*static_cast<const CRequest*>(pHint)));
}

void COstrelinView::OnInitialUpdate()
{
    // The document is fetched when the check runs, so a postponed check uses the one attached
    // then. With this view as the timer's context, the check is dropped if the view is destroyed
    // first.
    auto check = [this] {
        if (auto* pDoc = dynamic_cast<COstrelinDoc*>(GetDocument()))
            CheckRootDir(*pDoc, m_rootPrompt);
    };
    // The dialogs are modal: never inside a pass of the server's loop.
    if (CLoopPump::InsidePass())
        QTimer::singleShot(0, this, check);
    else
        check();
}

bool COstrelinView::AddHit(std::unique_ptr<CHitDoc> pHit)
{
    return m_model.AddHit(std::move(pHit));
}

QAbstractItemView* COstrelinView::CurrentList() const
{
    // The cast gives both branches a common type; the three modes other than details share the
    // icon list.
    return m_nViewMode == LVS_REPORT ? static_cast<QAbstractItemView*>(m_pDetails) : m_pIcons;
}

void COstrelinView::SetViewMode(ViewMode mode)
{
    m_nViewMode = mode;
    m_model.SetLargeImages(mode == LVS_ICON);
    if (mode == LVS_REPORT) {
        m_pStack->setCurrentWidget(m_pDetails);
        return;
    }
    // Icons are arranged automatically, as the window's width allows.
    m_pIcons->setResizeMode(QListView::Adjust);
    // Static stops icons from being dragged about. Being set explicitly, it survives setViewMode
    // below, where IconMode would otherwise choose free movement.
    m_pIcons->setMovement(QListView::Static);
    m_pIcons->setWrapping(true);
    switch (mode) {
    case LVS_ICON:
        m_pIcons->setViewMode(QListView::IconMode);
        m_pIcons->setFlow(QListView::LeftToRight);
        m_pIcons->setIconSize(QSize(32, 32));
        m_pIcons->setGridSize(QSize(96, 64));
        m_pIcons->setWordWrap(true);
        break;
    case LVS_SMALLICON:
        // Rows of equal cells, left to right.
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setFlow(QListView::LeftToRight);
        m_pIcons->setIconSize(QSize(16, 16));
        // A viewport 500 pixels wide holds three such cells in a row.
        m_pIcons->setGridSize(QSize(160, 20));
        m_pIcons->setWordWrap(false);
        break;
    default:
        // Columns, top to bottom.
        m_pIcons->setViewMode(QListView::ListMode);
        m_pIcons->setFlow(QListView::TopToBottom);
        m_pIcons->setIconSize(QSize(16, 16));
        // An invalid size removes the grid an icon presentation may have left, so CCellDelegate
        // stops capping the names.
        m_pIcons->setGridSize(QSize());
        m_pIcons->setWordWrap(false);
        break;
    }
    m_pStack->setCurrentWidget(m_pIcons);
}

bool COstrelinView::OnCommand(unsigned id)
{
    switch (id) {
    case ID_VIEW_LARGEICON:
        SetViewMode(LVS_ICON);
        return true;
    case ID_VIEW_SMALLICON:
        SetViewMode(LVS_SMALLICON);
        return true;
    case ID_VIEW_LIST:
        SetViewMode(LVS_LIST);
        return true;
    case ID_VIEW_DETAILS:
        SetViewMode(LVS_REPORT);
        return true;
    case ID_VIEW_CLEAR:
        m_model.Clear();
        return true;
    case ID_HIT_OPEN:
    case ID_HIT_EDIT:
        // Without a context record the command still counts as handled, but does nothing.
        if (m_pContextHit)
            ShellExecute(id == ID_HIT_OPEN ? ShellVerb::Open : ShellVerb::Edit, m_pContextHit->m_strName,
                m_pContextHit->m_strFolder);
        return true;
    case ID_HIT_CLEAR:
        // The row is looked up only now because it can shift while the pop-up is open: a new hit
        // on top turns row 2 into row 3.
        if (m_pContextHit)
            m_model.RemoveRow(m_model.RowOf(m_pContextHit));
        return true;
    default:
        return false;
    }
}

// When the result is false, checked is left untouched.
bool COstrelinView::IsCommandChecked(unsigned id, bool& checked) const
{
    switch (id) {
    case ID_VIEW_LARGEICON:
        checked = m_nViewMode == LVS_ICON;
        return true;
    case ID_VIEW_SMALLICON:
        checked = m_nViewMode == LVS_SMALLICON;
        return true;
    case ID_VIEW_LIST:
        checked = m_nViewMode == LVS_LIST;
        return true;
    case ID_VIEW_DETAILS:
        checked = m_nViewMode == LVS_REPORT;
        return true;
    default:
        return false;
    }
}

QList<int> COstrelinView::SelectedRows() const
{
    // selectedIndexes lists cells, not rows, so a row can occur once per column. The set merges
    // these and sorts them, an order ClearSelectedRows relies on.
    std::set<int> rows;
    for (const QModelIndex& index : m_pDetails->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return QList<int>(rows.begin(), rows.end());
}

void COstrelinView::OnColumnClick(int column)
{
    m_model.SortBy(column);
}

void COstrelinView::OnDoubleClick()
{
    QList<int> rows = SelectedRows();
    if (rows.size() != 1)
        return;
    const CHitDoc* pHit = m_model.Hit(rows.first());
    // Rows for CGI programs and for plain statuses are ignored.
    if (pHit && CHitDoc::IsDocumentStatus(pHit->m_nStatus) && !pHit->m_bCgi)
        ShellExecute(ShellVerb::Open, pHit->m_strName, pHit->m_strFolder);
}

void COstrelinView::OnRightClick(const QPoint& viewportPos)
{
    if (SelectedRows().size() != 1)
        return;
    // Forgets the record of an earlier pop-up, so a click that finds no record leaves none behind.
    m_pContextHit = nullptr;
    QAbstractItemView* list = CurrentList();
    const CHitDoc* pHit = m_model.Hit(list->indexAt(viewportPos).row());
    if (!pHit)
        return;
    // CGI is tested first, so a CGI hit with a document status still gets the executables menu.
    size_t index = pHit->m_bCgi                      ? res::HIT_MENU_EXECUTABLES
        : CHitDoc::IsDocumentStatus(pHit->m_nStatus) ? res::HIT_MENU_DOCUMENTS
                                                     : res::HIT_MENU_STATUS;
    // Set before the menu opens, because its actions reach OnCommand while it is showing.
    m_pContextHit = pHit;
    QMenu menu(this);
    BuildContextMenu(menu, index);
    // Edit only where there is something to edit the document with.
    if (index == res::HIT_MENU_DOCUMENTS && !CanEdit(pHit->m_strName))
        for (QAction* action : menu.actions())
            if (action->data().toUInt() == ID_HIT_EDIT)
                menu.removeAction(action);
    // The record may be gone when this returns, as ID_HIT_CLEAR removes it; pHit must not be used
    // afterwards.
    m_presentMenu(menu, list->viewport()->mapToGlobal(viewportPos));
    emit commandHovered(0);
}

// The index is not checked here, so it must be one of the res::HIT_MENU_ values.
void COstrelinView::BuildContextMenu(QMenu& menu, size_t index)
{
    const res::Menu& popup = res::HitContextMenu()[index];
    menu.setTitle(Text(popup.text));
    for (const res::MenuItem& item : popup.items) {
        // Command 0 marks a separator, which leaves 0 free for commandHovered to mean a closed
        // pop-up.
        if (item.nCommand == 0) {
            menu.addSeparator();
            continue;
        }
        unsigned command = item.nCommand;
        QAction* action = menu.addAction(Text(item.text));
        // OnRightClick finds the Edit item again by this number.
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
        connect(action, &QAction::hovered, this, [this, command] { emit commandHovered(command); });
    }
}

void COstrelinView::OnHitDeleted(const CHitDoc* pHit)
{
    // Only the address is compared; the record itself is not read.
    if (pHit == m_pContextHit)
        m_pContextHit = nullptr;
}
