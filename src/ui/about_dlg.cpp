/*
 * Draws the program's globe icon in code and builds the About box around it. The dialog shows that
 * drawing as a picture next to fixed texts. Every widget has the dialog as its parent, so Qt
 * deletes them together with it.
 */
#include "ui/about_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>

QIcon ProgramIcon()
{
    QPixmap pixmap(32, 32);
    // A new QPixmap starts with undefined content; without this fill the corners around the globe
    // would show it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // A globe: the web, served from this machine.
    painter.setBrush(QColor(40, 110, 190));
    painter.setPen(QPen(QColor(20, 50, 100), 1.5));
    // The circle spans 3 to 29 on both axes, centred on 16, which leaves room for the pen width
    // inside the 32 pixels.
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    painter.setPen(QPen(QColor(220, 235, 255), 1.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(10, 3, 12, 26));
    painter.drawLine(QPointF(3, 16), QPointF(29, 16));
    // Seven pixels off centre the circle of radius 13 is about 10.9 wide to each side (5.1 to
    // 26.9), so 6 to 26 stays inside it.
    painter.drawLine(QPointF(6, 9), QPointF(26, 9));
    painter.drawLine(QPointF(6, 23), QPointF(26, 23));
    return QIcon(pixmap);
}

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
    layout->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    layout->addWidget(name, 0, 1);
    layout->addWidget(kind, 1, 1);
    layout->addWidget(notice, 2, 0, 1, 2);
    layout->addWidget(buttons, 0, 2, 2, 1, Qt::AlignTop);
}
