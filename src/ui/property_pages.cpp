/*
 * Carries settings from controls into page fields, and from those fields into the document. Each
 * OnOK works from the fields and does not look at the controls, so OnKillActive has to run on an
 * edited page first or its latest edits are not taken. The pages listen to clicked and textEdited,
 * which Qt emits for the user's actions but not for setChecked or setText, so filling a page does
 * not mark it modified. Each OnOK compares with the document before writing, and only a new port
 * also sets the restart flag.
 */
#include "ui/property_pages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "document/ostrelin_doc.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "res/strings.h"

const char* const kPromptInteger = "Please enter an integer.";
const char* const kPromptPortRange = "Please enter an integer between 0 and 65535.";

namespace {

// One trailing "/" goes, but "/" itself stays the filesystem's root.
std::string WithoutTrailingSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// Spaces around the number are accepted; a sign, an inner space or a letter is not. On failure
// port keeps its old value, and on success problem is left alone. For example " 8080 " gives 8080,
// "-1" gets the integer text and "70000" the range text.
bool ParsePort(const QString& text, unsigned& port, const char*& problem)
{
    QString digits = text.trimmed();
    if (digits.isEmpty()) {
        problem = kPromptInteger;
        return false;
    }
    unsigned long long value = 0;
    // The scan goes on to the end even when the number is already too large, so "99999x" is
    // reported as not an integer rather than as out of range. The value stops growing once it
    // passes 65535 and so never exceeds 655359, however many digits follow.
    for (QChar c : digits) {
        if (c < '0' || c > '9') {
            problem = kPromptInteger;
            return false;
        }
        // Past the range already: no need to read on (and no overflow).
        if (value <= 65535)
            value = value * 10 + static_cast<unsigned>(c.unicode() - '0');
    }
    if (value > 65535) {
        problem = kPromptPortRange;
        return false;
    }
    port = static_cast<unsigned>(value);
    return true;
}

CPropertyPage::CPropertyPage(COstrelinDoc& doc, const QString& caption, QWidget* parent)
    : QWidget(parent)
    , m_pDoc(&doc)
    , m_strCaption(caption)
{
}

void CPropertyPage::Create()
{
    if (m_bCreated)
        return;
    // Set before the virtual call, so a nested Create made while the controls are being filled
    // returns at once.
    m_bCreated = true;
    OnInitDialog();
}

void CPropertyPage::SetModified(bool modified)
{
    // Listeners hear only real changes: typing ten letters into an edit emits modifiedChanged
    // once.
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    emit modifiedChanged();
}

// General ------------------------------------------------------------------

CGenPage::CGenPage(COstrelinDoc& doc, QWidget* parent)
    : CPropertyPage(doc, "General", parent)
{
    auto* group = new QGroupBox("Folder Listings", this);
    m_pAllowListing = new QCheckBox("&Allow Folder Listing", group);
    m_pAllowListing->setObjectName("allowListing");
    m_pDisplayIcons = new QCheckBox("Display &Icons", group);
    m_pDisplayIcons->setObjectName("displayIcons");
    m_pLogHits = new QCheckBox("&Log hits to file", this);
    m_pLogHits->setObjectName("logHits");

    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(m_pAllowListing, 0, 0, 1, 2);
    groupLayout->setColumnMinimumWidth(0, 16);
    groupLayout->addWidget(m_pDisplayIcons, 1, 1);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(group);
    top->addStretch();
    layout->addLayout(top);
    layout->addWidget(m_pLogHits);
    layout->addStretch();

    // This slot only greys the icons box; the loop below connects the same click a second time to
    // mark the page modified.
    connect(m_pAllowListing, &QCheckBox::clicked, this, &CGenPage::OnAllowListingClicked);
    for (QCheckBox* box : { m_pAllowListing, m_pDisplayIcons, m_pLogHits })
        connect(box, &QCheckBox::clicked, this, [this] { SetModified(); });
}

void CGenPage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // Loading the boxes with setChecked does not emit clicked, so the enabled state of the icons
    // box has to be worked out once by hand, after the base class has filled the controls.
    OnAllowListingClicked();
}

void CGenPage::ExchangeToControls()
{
    m_pDisplayIcons->setChecked(m_bDisplayIcons);
    m_pAllowListing->setChecked(m_bAllowListing);
    m_pLogHits->setChecked(m_bLogHits);
}

bool CGenPage::ExchangeFromControls()
{
    // A disabled box keeps its state, and the state is still taken.
    m_bDisplayIcons = m_pDisplayIcons->isChecked();
    m_bAllowListing = m_pAllowListing->isChecked();
    m_bLogHits = m_pLogHits->isChecked();
    return true;
}

void CGenPage::OnAllowListingClicked()
{
    // Only the enabled state changes. The check mark stays, so switching listings off and on again
    // brings back the earlier choice of icons.
    m_pDisplayIcons->setEnabled(m_pAllowListing->isChecked());
}

void CGenPage::OnOK()
{
    bool changed = false;
    // Copies a value only when it differs and remembers that it did, so three unchanged boxes
    // leave the document unmodified.
    auto take = [&changed](bool value, bool& field) {
        if (value != field) {
            field = value;
            changed = true;
        }
    };
    take(m_bDisplayIcons, m_pDoc->m_bDisplayIcons);
    take(m_bAllowListing, m_pDoc->m_bAllowListing);
    take(m_bLogHits, m_pDoc->m_bLogHits);
    // Listings and the log read these for every request: no restart.
    if (changed)
        m_pDoc->SetModifiedFlag();
}

// Root Dir -----------------------------------------------------------------

CRootPage::CRootPage(COstrelinDoc& doc, QWidget* parent)
    : CPropertyPage(doc, "Root Dir", parent)
{
    auto* label = new QLabel("Root Directory:", this);
    m_pRootDir = new QLineEdit(this);
    m_pRootDir->setObjectName("rootDir");
    m_pRootDir->setMinimumWidth(360);
    label->setBuddy(m_pRootDir);
    m_pReset = new QPushButton("&Reset", this);
    m_pReset->setObjectName("reset");
    // In a dialog, Qt makes push buttons auto-default, and Enter in the edit could then press
    // Reset and throw away the typed folder.
    m_pReset->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_pRootDir);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_pReset);
    layout->addLayout(buttons);
    layout->addStretch();

    connect(m_pRootDir, &QLineEdit::textEdited, this, [this] { SetModified(); });
    connect(m_pReset, &QPushButton::clicked, this, &CRootPage::OnReset);
}

void CRootPage::ExchangeToControls()
{
    m_pRootDir->setText(QString::fromStdString(m_strRootDir));
}

bool CRootPage::ExchangeFromControls()
{
    m_strRootDir = m_pRootDir->text().toStdString();
    return true;
}

// Accepts only a path that resolves and names an existing directory; a plain file is refused like
// a missing folder. The fields are read before the check, so they hold the new text even when the
// page refuses to be left.
bool CRootPage::OnKillActive()
{
    ExchangeFromControls();
    m_strRootDir = WithoutTrailingSlash(m_strRootDir);
    // The edit shows the folder as it will be taken; the field keeps what
    // was typed.
    std::string absolute;
    // With "www" typed and a current directory of /srv, the edit changes to /srv/www while
    // m_strRootDir stays "www". The next time the page is left, the field takes the absolute text
    // from the edit.
    bool resolved = GetFullPathName(m_strRootDir, absolute);
    if (resolved)
        m_pRootDir->setText(QString::fromStdString(absolute));
    // A path that could not be resolved is given the invalid value directly, so one test covers
    // unresolved, missing and non-directory paths.
    uint32_t attributes = resolved ? GetFileAttributes(absolute) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        AfxMessageBox(std::string(res::LoadString(IDS_ROOTDIR_INVALID)), MB_OK | MB_ICONERROR);
        m_pRootDir->setFocus();
        return false;
    }
    return true;
}

// Works from m_strRootDir, which may still be relative, and so resolves it again here. The
// document is written only if the result differs from its present root.
void CRootPage::OnOK()
{
    m_strRootDir = WithoutTrailingSlash(m_strRootDir);
    // Stored in absolute form: after Apply the sheet stays open and requests
    // go on, and the mapping needs an absolute root to keep them inside it.
    // Compared as the folder it names: typing the same folder another way
    // changes nothing, and on this system another letter case is another
    // folder.
    std::string absolute;
    if (!GetFullPathName(m_strRootDir, absolute))
        return; // longer than a path may be: refused on leaving the page
    // The resolved form is stripped as well, so that "/srv/www/" and "/srv/www" compare equal and
    // the document gets one spelling.
    absolute = WithoutTrailingSlash(absolute);
    if (absolute == m_pDoc->m_strRootDir)
        return;
    m_pDoc->m_strRootDir = absolute;
    m_pDoc->SetModifiedFlag();
}

void CRootPage::OnReset()
{
    // Restores from the document, not from m_strRootDir, which may already hold a rejected entry.
    // The field itself catches up when the controls are next read.
    m_pRootDir->setText(QString::fromStdString(m_pDoc->m_strRootDir));
    SetModified(false);
}

// Server Name --------------------------------------------------------------

CNamePage::CNamePage(COstrelinDoc& doc, QWidget* parent)
    : CPropertyPage(doc, "Server Name", parent)
{
    m_pDefaultName = new QRadioButton("Use &Default Server Name", this);
    m_pDefaultName->setObjectName("defaultName");
    m_pThisName = new QRadioButton("Use &This Server Name:", this);
    m_pThisName->setObjectName("thisName");
    auto* group = new QButtonGroup(this);
    group->addButton(m_pDefaultName, 0);
    group->addButton(m_pThisName, 1);
    m_pServerName = new QLineEdit(this);
    m_pServerName->setObjectName("serverName");
    auto* portLabel = new QLabel("Port:", this);
    portLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_pPort = new QLineEdit(this);
    m_pPort->setObjectName("port");
    // The pattern keeps other characters from being typed but has no limit on length and allows an
    // empty text, so ParsePort still has to check for both.
    m_pPort->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), m_pPort));
    m_pPort->setMaximumWidth(90);
    portLabel->setBuddy(m_pPort);

    auto* layout = new QGridLayout(this);
    layout->addWidget(m_pDefaultName, 0, 0, 1, 3);
    layout->addWidget(m_pThisName, 1, 0, 1, 3);
    layout->setColumnMinimumWidth(0, 20);
    layout->addWidget(m_pServerName, 2, 1, 1, 2);
    layout->addWidget(portLabel, 3, 0, 1, 2);
    layout->addWidget(m_pPort, 3, 2, Qt::AlignLeft);
    layout->setRowStretch(4, 1);

    // The name edit follows the radio buttons: it is usable only with the second choice, which
    // also gives it the focus so that typing can start at once.
    connect(m_pDefaultName, &QRadioButton::clicked, this, [this] { m_pServerName->setEnabled(false); });
    connect(m_pThisName, &QRadioButton::clicked, this, [this] {
        m_pServerName->setEnabled(true);
        m_pServerName->setFocus();
    });
    for (QRadioButton* button : { m_pDefaultName, m_pThisName })
        connect(button, &QRadioButton::clicked, this, [this] { SetModified(); });
    for (QLineEdit* edit : { m_pServerName, m_pPort })
        connect(edit, &QLineEdit::textEdited, this, [this] { SetModified(); });
}

void CNamePage::OnInitDialog()
{
    CPropertyPage::OnInitDialog();
    // The handlers that enable the edit run on clicks alone, so the first state is taken from the
    // loaded choice.
    m_pServerName->setEnabled(m_nNameChoice != 0);
}

void CNamePage::ExchangeToControls()
{
    m_pServerName->setText(QString::fromStdString(m_strServerName));
    m_pDefaultName->setChecked(m_nNameChoice == 0);
    m_pThisName->setChecked(m_nNameChoice == 1);
    m_pPort->setText(QString::number(m_nPort));
}

// The name and the choice are stored before the port is checked. A bad port therefore leaves those
// two updated, while m_nPort keeps its last good value.
bool CNamePage::ExchangeFromControls()
{
    m_strServerName = m_pServerName->text().toStdString();
    // With neither button checked the result is -1, which OnOK treats like the default name.
    m_nNameChoice = m_pDefaultName->isChecked() ? 0 : (m_pThisName->isChecked() ? 1 : -1);
    unsigned port = 0;
    const char* problem = nullptr;
    if (!ParsePort(m_pPort->text(), port, problem)) {
        AfxMessageBox(problem, MB_OK | MB_ICONWARNING);
        // Focus and selection go to the faulty number so that the next key replaces it.
        m_pPort->setFocus();
        m_pPort->selectAll();
        return false;
    }
    m_nPort = port;
    return true;
}

// Settles on the name first, then compares the name choice, the name and the port with the
// document one by one, so that a single modified mark covers them all.
void CNamePage::OnOK()
{
    std::string name = m_strServerName;
    // Choosing "this name" but leaving it empty falls back to the default name, and the choice is
    // set back to 0 so that the document's flag agrees with the name stored beside it.
    if (m_nNameChoice != 1 || name.empty()) {
        name = DefaultServerName();
        m_nNameChoice = 0;
    }
    bool changed = false;
    if ((m_nNameChoice == 1) != m_pDoc->m_bUseServerName) {
        m_pDoc->m_bUseServerName = m_nNameChoice == 1;
        changed = true;
    }
    // Host names are the same whatever their letter case.
    if (!EqualsNoCase(name, m_pDoc->m_strServerName)) {
        m_pDoc->m_strServerName = name;
        changed = true;
    }
    // The page holds the port unsigned and the document as an int; ParsePort's limit of 65535
    // makes the cast lossless.
    if (static_cast<int>(m_nPort) != m_pDoc->m_nPort) {
        m_pDoc->m_nPort = static_cast<int>(m_nPort);
        m_pDoc->m_bRestartNeeded = true;
        changed = true;
    }
    if (changed)
        m_pDoc->SetModifiedFlag();
}
