/*
 * Builds the options dialog from three pages and keeps one rule: a page is left only when its
 * OnKillActive agrees. A click, wheel turn or key on the tabs is checked in eventFilter before the
 * switch, and other changes are checked in OnTabChanged after it. m_bLeaveChecked carries the
 * first result to the second, so that the page is not asked twice. m_nCurrent is the last page
 * accepted, which differs from the tab widget's index while a refused switch is undone. Apply,
 * accept and reject then walk the pages and act only on those already created.
 */
#include "ui/server_options_sheet.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "res/strings.h"
#include "ui/property_pages.h"

CServerOptionsSheet::CServerOptionsSheet(COstrelinDoc& doc, const CServerOptions& options, QWidget* parent)
    : QDialog(parent)
{
    std::string_view caption = res::LoadString(IDS_OPTIONS_CAPTION);
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

    // The options go into the page members before a page is created: Create runs for the first
    // page at the end of this constructor, and for the others when they come to the front.
    m_pGenPage = new CGenPage(doc);
    m_pGenPage->m_bDisplayIcons = options.bDisplayIcons;
    m_pGenPage->m_bAllowListing = options.bAllowListing;
    m_pGenPage->m_bLogHits = options.bLogHits;
    m_pRootPage = new CRootPage(doc);
    m_pRootPage->m_strRootDir = options.strRootDir;
    m_pNamePage = new CNamePage(doc);
    m_pNamePage->m_nNameChoice = options.nNameChoice;
    m_pNamePage->m_strServerName = options.strServerName;
    m_pNamePage->m_nPort = options.nPort;

    m_pTabs = new QTabWidget(this);
    // The casts give the braced list one element type. The order here fixes the tab indices.
    for (CPropertyPage* page : { static_cast<CPropertyPage*>(m_pGenPage), static_cast<CPropertyPage*>(m_pRootPage),
             static_cast<CPropertyPage*>(m_pNamePage) }) {
        m_pTabs->addTab(page, page->Caption());
        connect(page, &CPropertyPage::modifiedChanged, this, &CServerOptionsSheet::UpdateApplyButton);
    }
    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    ApplyButton()->setText("&Apply");
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CServerOptionsSheet::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CServerOptionsSheet::reject);
    connect(ApplyButton(), &QPushButton::clicked, this, &CServerOptionsSheet::Apply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(m_pButtons);

    // The first page is in front from the start.
    m_pGenPage->Create();
    // Connected only now because adding the first tab already emits currentChanged, which would
    // ask a page that is not yet created.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CServerOptionsSheet::OnTabChanged);
    m_pTabs->installEventFilter(this);
    m_pTabs->tabBar()->installEventFilter(this);
    UpdateApplyButton();
}

// Only predicts and switches nothing; -1 means that the event is no change of page and passes
// through.
int CServerOptionsSheet::PageAskedFor(QObject* watched, QEvent* event) const
{
    int count = m_pTabs->count();
    int current = m_pTabs->currentIndex();
    if (watched == m_pTabs->tabBar()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // A click beside the tabs gives -1 from tabAt, the same answer as for another button.
            return mouse->button() == Qt::LeftButton ? m_pTabs->tabBar()->tabAt(mouse->position().toPoint()) : -1;
        }
        if (event->type() == QEvent::Wheel)
            return current; // a wheel over the tabs turns pages too: checked like a click
        if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left:
            case Qt::Key_Up:
                return current > 0 ? current - 1 : -1;
            case Qt::Key_Right:
            case Qt::Key_Down:
                return current + 1 < count ? current + 1 : -1;
            case Qt::Key_Home:
                return 0;
            case Qt::Key_End:
                return count - 1;
            default:
                return -1;
            }
        }
        return -1;
    }
    if (watched == m_pTabs && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & Qt::ControlModifier))
            return -1;
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift, so both count as back, and
        // forward excludes them.
        bool back = key->key() == Qt::Key_Backtab || key->key() == Qt::Key_PageUp
            || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        bool forward = !back && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_PageDown);
        // Both directions wrap: with three pages, back from 0 gives (0 + 3 - 1) % 3 = 2, and
        // forward from 2 gives 0.
        if (back)
            return (current + count - 1) % count;
        if (forward)
            return (current + 1) % count;
    }
    return -1;
}

bool CServerOptionsSheet::eventFilter(QObject* watched, QEvent* event)
{
    int asked = PageAskedFor(watched, event);
    // Asking for the page already in front needs no check. The wheel is the exception, since
    // PageAskedFor answers it with the current index.
    if (asked < 0 || (asked == m_nCurrent && event->type() != QEvent::Wheel))
        return QDialog::eventFilter(watched, event);
    CPropertyPage* current = Page(m_nCurrent);
    if (current && !current->OnKillActive())
        return true; // the page stays in front, and so does its message
    m_bLeaveChecked = true;
    bool handled = QDialog::eventFilter(watched, event);
    // The change (if any) has happened by the time the event is delivered;
    // the flag is cleared then, in OnTabChanged or below.
    QTimer::singleShot(0, this, [this] { m_bLeaveChecked = false; });
    return handled;
}

QPushButton* CServerOptionsSheet::ApplyButton() const
{
    return m_pButtons->button(QDialogButtonBox::Apply);
}

CPropertyPage* CServerOptionsSheet::Page(int index) const
{
    return qobject_cast<CPropertyPage*>(m_pTabs->widget(index));
}

// The tab widget has already switched. A click or key was checked before
// the switch; any other change (from the program) is checked now, and a page
// that refuses to be left is brought back to the front.
void CServerOptionsSheet::OnTabChanged(int index)
{
    if (m_bTurningBack)
        return;
    CPropertyPage* previous = Page(m_nCurrent);
    bool checked = m_bLeaveChecked;
    m_bLeaveChecked = false;
    // setCurrentIndex emits currentChanged at once and so re-enters this method; m_bTurningBack
    // ends that inner call before it asks the page again.
    if (previous && !checked && !previous->OnKillActive()) {
        m_bTurningBack = true;
        m_pTabs->setCurrentIndex(m_nCurrent);
        m_bTurningBack = false;
        return;
    }
    m_nCurrent = index;
    if (CPropertyPage* page = Page(index))
        page->Create();
}

// Only the page in front is checked, as the others were checked when they were left. A page never
// shown is skipped, so its options stay as they were.
bool CServerOptionsSheet::Apply()
{
    CPropertyPage* current = Page(m_nCurrent);
    if (current && !current->OnKillActive())
        return false;
    for (int i = 0; i < m_pTabs->count(); ++i) {
        CPropertyPage* page = Page(i);
        if (page && page->IsCreated()) {
            page->OnOK();
            page->SetModified(false);
        }
    }
    return true;
}

void CServerOptionsSheet::accept()
{
    if (Apply())
        QDialog::accept();
}

// No page is asked through OnKillActive, so a bad entry cannot block Cancel.
void CServerOptionsSheet::reject()
{
    for (int i = 0; i < m_pTabs->count(); ++i)
        if (CPropertyPage* page = Page(i); page && page->IsCreated())
            page->OnReset();
    QDialog::reject();
}

// Looks at all pages afresh, because one page without changes says nothing about the others.
void CServerOptionsSheet::UpdateApplyButton()
{
    bool any = false;
    for (int i = 0; i < m_pTabs->count(); ++i)
        if (CPropertyPage* page = Page(i); page && page->IsModified())
            any = true;
    ApplyButton()->setEnabled(any);
}

void RunServerOptionsSheet(COstrelinDoc& doc, const CServerOptions& options, QWidget* parent)
{
    CServerOptionsSheet sheet(doc, options, parent);
    sheet.exec();
}
