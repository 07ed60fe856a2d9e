#include "ui/main_window.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>

#include "platform/document.h"
#include "platform/frame_wnd.h"
#include "platform/recent_file_list.h"
#include "platform/win_app.h"
#include "res/menus.h"
#include "res/strings.h"
#include "ui/ostrelin_view.h"

namespace {

QString Text(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A recent-file entry as the menu shows it: its number and its path, with
// the home folder written as "~".
QString RecentEntryText(size_t index, const std::string& path)
{
    QString shown = QString::fromStdString(path);
    QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && shown.startsWith(home + "/"))
        shown = "~" + shown.mid(home.size());
    shown.replace("&", "&&");
    return QString("&%1 %2").arg(index + 1).arg(shown);
}

// Where the layout is kept, in the profile.
constexpr const char* kLayoutSection = "Settings";
constexpr const char* kWindowEntry = "Window";
constexpr const char* kViewModeEntry = "ViewMode";
constexpr const char* kColumnsEntry = "ColumnWidths";

} // namespace

CMainWindow::CMainWindow(CFrameWnd& frame, CWinApp& app)
    : m_frame(frame)
    , m_app(app)
{
    setAcceptDrops(true);
    resize(980, 420);
    m_pView = new COstrelinView(this);
    setCentralWidget(m_pView);
    // The view shows the frame's document from now on: hits, and the
    // root-folder check of every configuration created or opened.
    if (CDocument* pDoc = m_frame.GetActiveDocument())
        pDoc->AddView(m_pView);
    connect(m_pView, &COstrelinView::commandHovered, this, [this](unsigned command) {
        m_frame.SetMessageText(command ? std::string(res::CommandPrompt(command)) : std::string());
    });

    m_pMessagePane = new QLabel(this);
    m_pUptimePane = new QLabel(this);
    m_pUptimePane->setAlignment(Qt::AlignCenter);
    m_pUptimePane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Wide enough for the longest uptime, so that the pane never jumps.
    int width = m_pUptimePane->fontMetrics().horizontalAdvance(Text(res::LoadString(ID_INDICATOR_UPTIME)));
    m_pUptimePane->setMinimumWidth(width + 12);
    statusBar()->addWidget(m_pMessagePane, 1);
    statusBar()->addPermanentWidget(m_pUptimePane);

    BuildMenus();
    RestoreLayout();
    m_frame.m_onChanged = [this] { Refresh(); };
    Refresh();
}

void CMainWindow::SaveLayout() const
{
    if (!isVisible())
        return;
    QByteArray geometry = saveGeometry();
    m_app.WriteProfileBinary(kLayoutSection, kWindowEntry, std::string(geometry.constData(), static_cast<size_t>(geometry.size())));
    m_app.WriteProfileInt(kLayoutSection, kViewModeEntry, static_cast<uint32_t>(m_pView->GetViewMode()));
    QStringList widths;
    QHeaderView* header = m_pView->DetailsList()->header();
    for (int i = 0; i < header->count(); ++i)
        widths << QString::number(header->sectionSize(i));
    m_app.WriteProfileString(kLayoutSection, kColumnsEntry, widths.join(',').toStdString());
}

void CMainWindow::RestoreLayout()
{
    std::string geometry = m_app.GetProfileBinary(kLayoutSection, kWindowEntry);
    if (!geometry.empty())
        restoreGeometry(QByteArray(geometry.data(), static_cast<qsizetype>(geometry.size())));
    uint32_t mode = m_app.GetProfileInt(kLayoutSection, kViewModeEntry, COstrelinView::LVS_REPORT);
    if (mode <= COstrelinView::LVS_LIST)
        m_pView->SetViewMode(static_cast<COstrelinView::ViewMode>(mode));
    // Widths that are not numbers, or too small to see, are left alone.
    QStringList widths = QString::fromStdString(m_app.GetProfileString(kLayoutSection, kColumnsEntry, "")).split(',');
    QHeaderView* header = m_pView->DetailsList()->header();
    for (int i = 0; i < header->count() && i < widths.size(); ++i) {
        bool ok = false;
        int width = widths[i].toInt(&ok);
        if (ok && width >= 8 && width <= 4000)
            header->resizeSection(i, width);
    }
}

CMainWindow::~CMainWindow()
{
    m_frame.m_onChanged = nullptr;
    // The records of the rows go with the view, before the window's other
    // children.
    delete m_pView;
    m_pView = nullptr;
}

void CMainWindow::Refresh()
{
    setWindowTitle(QString::fromStdString(m_frame.GetWindowText()));
    m_pMessagePane->setText(QString::fromStdString(m_frame.GetPaneText(0)));
    m_pUptimePane->setText(QString::fromStdString(m_frame.GetPaneText(1)));
    if (m_frame.IsVisible() != isVisible()) {
        // The frame is hidden when it goes at the program's end: the layout
        // is kept while the window still shows it.
        if (!m_frame.IsVisible())
            SaveLayout();
        setVisible(m_frame.IsVisible());
    }
}

QAction* CMainWindow::AddCommand(QMenu* menu, unsigned command, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setData(command);
    bool checked = false;
    if (m_pView->IsCommandChecked(command, checked)) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
    connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
    connect(action, &QAction::hovered, this,
        [this, command] { m_frame.SetMessageText(std::string(res::CommandPrompt(command))); });
    return action;
}

void CMainWindow::BuildMenus()
{
    for (const res::Menu& menuData : res::MainMenu()) {
        QMenu* menu = menuBar()->addMenu(Text(menuData.text));
        // The message pane returns to the idle text once a menu closes.
        connect(menu, &QMenu::aboutToHide, this, [this] { m_frame.SetMessageText(std::string()); });
        QAction* recentSlot = nullptr;
        // The four presentations: one of them at a time.
        auto* presentations = new QActionGroup(menu);
        presentations->setExclusive(true);
        for (const res::MenuItem& item : menuData.items) {
            if (item.nCommand == 0) {
                menu->addSeparator();
                continue;
            }
            QString text = Text(item.text);
            QString shortcut;
            if (int tab = text.indexOf('\t'); tab >= 0) {
                shortcut = text.mid(tab + 1);
                text = text.left(tab);
            }
            QAction* action = AddCommand(menu, item.nCommand, text);
            if (!shortcut.isEmpty())
                action->setShortcut(QKeySequence(shortcut));
            if (item.nCommand >= ID_VIEW_LARGEICON && item.nCommand <= ID_VIEW_DETAILS)
                presentations->addAction(action);
            if (item.nCommand == ID_FILE_MRU_FILE1) {
                // Shown greyed while the list is empty; replaced by the
                // entries otherwise.
                action->setEnabled(false);
                recentSlot = action;
            }
        }
        if (recentSlot)
            connect(menu, &QMenu::aboutToShow, this, [this, menu, recentSlot] { FillRecentFiles(menu, recentSlot); });
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateCheckMarks(menu); });
    }
}

void CMainWindow::UpdateCheckMarks(QMenu* menu)
{
    for (QAction* action : menu->actions()) {
        bool checked = false;
        if (action->isCheckable() && m_pView->IsCommandChecked(action->data().toUInt(), checked))
            action->setChecked(checked);
    }
}

void CMainWindow::FillRecentFiles(QMenu* menu, QAction* slot)
{
    for (QAction* action : m_recentActions)
        menu->removeAction(action), action->deleteLater();
    m_recentActions.clear();
    CRecentFileList* pList = m_app.RecentFileList();
    bool any = false;
    for (size_t i = 0; pList && i < pList->GetSize(); ++i) {
        if ((*pList)[i].empty())
            continue;
        unsigned command = ID_FILE_MRU_FILE1 + static_cast<unsigned>(i);
        QAction* action = new QAction(RecentEntryText(i, (*pList)[i]), menu);
        connect(action, &QAction::triggered, this, [this, command] { RunCommand(command); });
        connect(action, &QAction::hovered, this,
            [this, command] { m_frame.SetMessageText(std::string(res::CommandPrompt(command))); });
        menu->insertAction(slot, action);
        m_recentActions.append(action);
        any = true;
    }
    slot->setVisible(!any);
}

// Commands run from Qt's loop, never from inside a libuv pass, so that their
// dialogs may be modal.
void CMainWindow::RunCommand(unsigned command)
{
    m_frame.SetMessageText(std::string());
    QTimer::singleShot(0, this, [this, command] {
        if (!m_pView->OnCommand(command))
            m_app.OnCommand(command);
    });
}

void CMainWindow::closeEvent(QCloseEvent* event)
{
    // The frame decides: it may ask to save, and hides this window when it
    // is really closed.
    event->ignore();
    m_app.CloseMainFrame(true);
}

void CMainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainWindow::dropEvent(QDropEvent* event)
{
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        std::string path = url.toLocalFile().toStdString();
        event->acceptProposedAction();
        QTimer::singleShot(0, this, [this, path] { m_app.OpenDocumentFile(path); });
        return; // one configuration at a time
    }
}
