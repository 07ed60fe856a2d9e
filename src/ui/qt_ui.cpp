#include "ui/qt_ui.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include "platform/message_box.h"
#include "ui/about_dlg.h"
#include "ui/resources.h"
#include "ui/loop_pump.h"
#include "ui/server_options_sheet.h"

namespace {

// How long deferred work waits while a modal dialog is open, so that it does
// not run inside that dialog's loop.
constexpr int kModalRetryMs = 200;

// The main window, which owns the message boxes raised while no window is
// active (a port in use after the sheet has closed, a folder that could not
// be made): they then sit over it, and carry its icon.
QPointer<QWidget> g_pMainWindow;

QWidget* MessageBoxOwner()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    return g_pMainWindow && g_pMainWindow->isVisible() ? g_pMainWindow.data() : nullptr;
}

// Tries again every 200 ms until no modal widget is active, then runs the work once. Pieces of
// work that are waiting have no promised order among themselves.
void RunDeferred(std::function<void()> work)
{
    if (QApplication::activeModalWidget()) {
        QTimer::singleShot(kModalRetryMs, qApp, [work = std::move(work)]() mutable { RunDeferred(std::move(work)); });
        return;
    }
    work();
}

QMessageBox::StandardButtons Buttons(unsigned type)
{
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO:
        return QMessageBox::Yes | QMessageBox::No;
    default:
        return QMessageBox::Ok;
    }
}

QMessageBox::Icon Icon(unsigned type)
{
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int Answer(int button)
{
    switch (button) {
    case QMessageBox::Cancel:
        return IDCANCEL;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    default:
        return IDOK;
    }
}

int ShowModal(const std::string& caption, const std::string& text, unsigned type)
{
    QMessageBox box(Icon(type), QString::fromStdString(caption), QString::fromStdString(text), Buttons(type),
        MessageBoxOwner());
    return Answer(box.exec());
}

} // namespace

CQtUi::CQtUi(CWinApp& app)
    : m_app(app)
{
}

CQtUi::~CQtUi()
{
    // The registered function captures this object and uses its window, so it is withdrawn here,
    // before the members are destroyed.
    if (m_pWindow)
        SetServerPropertySheet(nullptr);
}

int CQtUi::PresentMessageBox(const std::string& caption, const std::string& text, unsigned type)
{
    if (CLoopPump::InsidePass()) {
        // Text and caption are captured by value because the caller's strings may be gone when the
        // timer fires. The button pressed later is discarded, as the caller has already gone on
        // with the default answer.
        QTimer::singleShot(0, qApp, [=] { RunDeferred([=] { ShowModal(caption, text, type); }); });
        return DefaultButton(type);
    }
    return ShowModal(caption, text, type);
}

bool CQtUi::PromptFileName(std::string& path, bool open, const std::string& filter)
{
    QString qfilter = QString::fromStdString(filter);
    // A configuration saved under another name can still be opened.
    if (open)
        qfilter += ";;All files (*)";
    QString start = QString::fromStdString(path);
    QWidget* parent = m_pWindow.get();
    QString chosen = open ? QFileDialog::getOpenFileName(parent, "Open", start, qfilter)
                          : QFileDialog::getSaveFileName(parent, "Save As", start, qfilter);
    if (chosen.isEmpty())
        return false;
    // A name typed without an extension gets the configuration's.
    if (!open && QFileInfo(chosen).suffix().isEmpty())
        chosen += ".hsc";
    path = chosen.toStdString();
    return true;
}

void CQtUi::AttachWindow(CFrameWnd& frame)
{
    m_pWindow = std::make_unique<CMainWindow>(frame, m_app);
    m_pWindow->setWindowIcon(ProgramIcon());
    g_pMainWindow = m_pWindow.get();
    // The Properties command shows its sheet over this window.
    SetServerPropertySheet([this](COstrelinDoc& doc, const CServerOptions& options) {
        RunServerOptionsSheet(doc, options, m_pWindow.get());
    });
}

void CQtUi::ShowAboutBox()
{
    CAboutDlg dialog(m_pWindow.get());
    dialog.exec();
}

void CQtUi::Defer(std::function<void()> work)
{
    QTimer::singleShot(0, qApp, [work = std::move(work)]() mutable { RunDeferred(std::move(work)); });
}

void CQtUi::Quit()
{
    if (m_pWindow) {
        m_pWindow->SaveLayout();
        m_pWindow->hide();
    }
    QCoreApplication::quit();
}
