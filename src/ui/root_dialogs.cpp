/*
 * Builds one form, a message above a line edit above two buttons, which two subclasses open with
 * their own texts. The folder travels through m_strFolder: the caller sets it before the dialog is
 * shown, showEvent copies it into the edit, and accept copies the edit back before closing.
 */
#include "ui/root_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CRootFolderDlg::CRootFolderDlg(const QString& text, const QString& okText, const QString& cancelText, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("HTTP Root Folder");
    auto* label = new QLabel(text, this);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName("folder");
    m_pEdit->setMinimumWidth(320);
    auto* ok = new QPushButton(okText, this);
    ok->setObjectName("ok");
    ok->setDefault(true);
    auto* cancel = new QPushButton(cancelText, this);
    cancel->setObjectName("cancel");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_pEdit);
    layout->addLayout(buttons);
}

// The edit is filled here and not in the constructor because the caller can set m_strFolder only
// after construction. The text is selected so that typing replaces it.
void CRootFolderDlg::showEvent(QShowEvent* event)
{
    m_pEdit->setText(QString::fromStdString(m_strFolder));
    m_pEdit->selectAll();
    m_pEdit->setFocus();
    QDialog::showEvent(event);
}

// Virtual, so the OK button's connection to QDialog::accept ends up here. The text is stored
// unchecked, even when empty.
void CRootFolderDlg::accept()
{
    m_strFolder = m_pEdit->text().toStdString();
    QDialog::accept();
}

CMissingRootDlg::CMissingRootDlg(QWidget* parent)
    : CRootFolderDlg("The specified HTTP Root directory does not exist.\nEnter a new folder or select OK to create it.",
        "&OK", "&Cancel", parent)
{
}

CBadRootDlg::CBadRootDlg(QWidget* parent)
    : CRootFolderDlg("The specified HTTP Root is not a folder. Please enter the full path of the folder you wish to use:",
        "OK", "Cancel", parent)
{
}
