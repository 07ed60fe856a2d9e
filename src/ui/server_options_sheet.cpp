/*
 * Hosts three property pages in a tab widget and copies the options into them before any page is
 * created. A page is created only when it first comes to the front, and Apply and Cancel reach
 * only created pages. m_nCurrent remembers the page last accepted as current, so that the page
 * being left can be asked through OnKillActive before another takes its place.
 */
#include "ui/server_options_sheet.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "res/strings.h"
#include "ui/property_pages.h"

CServerOptionsSheet::CServerOptionsSheet(COstrelinDoc& doc, const CServerOptions& options, QWidget* parent)
    : QDialog(parent)
{
    std::string_view caption = res::LoadString(IDS_OPTIONS_CAPTION);
    setWindowTitle(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));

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
    // The pages were made without a parent; addTab gives them one, so they are deleted with the
    // sheet.
    for (CPropertyPage* page : { static_cast<CPropertyPage*>(m_pGenPage), static_cast<CPropertyPage*>(m_pRootPage),
             static_cast<CPropertyPage*>(m_pNamePage) }) {
        m_pTabs->addTab(page, page->Caption());
        connect(page, &CPropertyPage::modifiedChanged, this, &CServerOptionsSheet::UpdateApplyButton);
    }
    m_pButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    m_pButtons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(m_pButtons, &QDialogButtonBox::accepted, this, &CServerOptionsSheet::accept);
    connect(m_pButtons, &QDialogButtonBox::rejected, this, &CServerOptionsSheet::reject);
    connect(ApplyButton(), &QPushButton::clicked, this, &CServerOptionsSheet::Apply);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pTabs);
    layout->addWidget(m_pButtons);

    // The first page is in front from the start.
    m_pGenPage->Create();
    // Connected only now because adding the first tab already emits currentChanged, which would
    // run OnTabChanged during construction.
    connect(m_pTabs, &QTabWidget::currentChanged, this, &CServerOptionsSheet::OnTabChanged);
    UpdateApplyButton();
}

QPushButton* CServerOptionsSheet::ApplyButton() const
{
    return m_pButtons->button(QDialogButtonBox::Apply);
}

CPropertyPage* CServerOptionsSheet::Page(int index) const
{
    // Null when the index is out of range, such as the -1 of an empty tab widget, so callers test
    // the result.
    return qobject_cast<CPropertyPage*>(m_pTabs->widget(index));
}

// The tab widget has already switched: a page that refuses to be left is
// brought back to the front.
void CServerOptionsSheet::OnTabChanged(int index)
{
    // The setCurrentIndex below emits currentChanged again; without this flag the refusing page
    // would be asked a second time.
    if (m_bTurningBack)
        return;
    CPropertyPage* previous = Page(m_nCurrent);
    if (previous && !previous->OnKillActive()) {
        m_bTurningBack = true;
        m_pTabs->setCurrentIndex(m_nCurrent);
        m_bTurningBack = false;
        return;
    }
    m_nCurrent = index;
    if (CPropertyPage* page = Page(index))
        page->Create();
}

bool CServerOptionsSheet::Apply()
{
    CPropertyPage* current = Page(m_nCurrent);
    // Only the front page needs the check here: OnTabChanged checked the other created pages when
    // they were left.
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

void CServerOptionsSheet::reject()
{
    // Unlike Apply, this asks no page for permission first, so a page that refuses to be left
    // cannot hold the sheet open.
    for (int i = 0; i < m_pTabs->count(); ++i)
        if (CPropertyPage* page = Page(i); page && page->IsCreated())
            page->OnReset();
    QDialog::reject();
}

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
