/*
 * Builds the whole dialog in its constructor: a grid with the icon, two lines of text, a notice
 * and an OK button that closes it through accept. The widgets are children of the dialog, which
 * deletes them.
 */
#include "ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "ui/resources.h"

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle("About Ostrelin");
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    auto* name = new QLabel("Ostrelin Server 1.0", this);
    auto* kind = new QLabel("Portable Web HTTP Server \n", this);
    auto* notice = new QLabel("Serves a folder to the browser on this machine.\n"
                              "Version " OSTRELIN_VERSION ".",
        this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, Qt::Vertical, this);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    // The icon spans rows 0 and 1 beside the two text lines; the notice takes row 2 across columns
    // 0 and 1.
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(kind, 1, 1);
    layout->addWidget(notice, 2, 0, 1, 2);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
}
