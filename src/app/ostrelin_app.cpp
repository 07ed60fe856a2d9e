#include "app/ostrelin_app.h"

#include <cctype>
#include <climits>
#include <sys/utsname.h>
#include <unistd.h>

#include "app/app_globals.h"
#include "app/browser.h"
#include "app/hosts_file.h"
#include "app/proxy_bypass.h"
#include "app/command_line_info.h"
#include "app/main_frame.h"
#include "app/port_search.h"
#include "app/server_name.h"
#include "app/settings.h"
#include "cgi/cgi_run.h"
#include "http/byte_range.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/event_loop.h"
#include "platform/frame_wnd.h"
#include "platform/message_box.h"
#include "platform/notice.h"
#include "platform/settings_files.h"
#include "platform/text.h"
#include "res/formats.h"
#include "res/strings.h"

std::string MachineHostName()
{
    char name[256] = {};
    if (gethostname(name, 255) == 0) {
        name[255] = '\0';
        return name;
    }
    // The computer name, as the system keeps it at most 15 characters long,
    // in lower case.
    utsname info {};
    if (uname(&info) != 0)
        return {};
    return ToLower(std::string(info.nodename).substr(0, 15));
}

std::string DefaultServerName()
{
    auto* pApp = dynamic_cast<COstrelinApp*>(AfxGetApp());
    return pApp ? pApp->m_strDefaultServerName : std::string();
}

bool COstrelinApp::InitInstance()
{
    // The socket layer.
    if (!AfxSocketInit()) {
        AfxMessageBox(std::string(res::LoadString(IDS_SOCKETS_INIT_FAILED)), MB_OK | MB_ICONWARNING);
        return false;
    }
    RaiseDescriptorLimit();
    // The 3-D control look and shell-open support have nothing to do on this
    // system: the toolkit draws its own controls, and the program registers
    // no file types.

    // The per-user profile and its recent-file list.
    SetRegistryKey(std::string(res::LoadString(IDS_COMPANY_KEY)));
    LoadStdProfileSettings(4);

    // The machine's name as the default server name.
    m_strDefaultServerName = MachineHostName();

    // The one document type: the server document in the main frame.
    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME,
        [] { return std::make_unique<COstrelinDoc>(); },
        [] { return std::make_unique<CMainFrame>(); }));

    // The command line.
    COstrelinCommandLineInfo cmdInfo;
    ParseCommandLine(cmdInfo, m_argc, m_argv);

    // The port: WinGate's proxy port is left to the proxy; the search takes the
    // first other free port from 80 on, or from 8080 on when the user may not
    // bind ports 80 to 89.
    uint32_t proxyEnabled = RegistryValueToNumber(ReadRegistryValue(kWinGateProxyKey, "Enabled"));
    uint32_t proxyPort = RegistryValueToNumber(ReadRegistryValue(kWinGateProxyKey, "PortNumber"));
    CPortSearchResult search = FindFreePort(proxyEnabled, proxyPort);

    // No free port: nothing has been changed yet.
    if (!search.bFound) {
        std::string text(res::LoadString(IDS_NO_FREE_PORT));
        if (search.bAllDenied)
            text += "\n" + std::string(res::LoadString(IDS_PORT_NEEDS_PRIVILEGE));
        AfxMessageBox(text, MB_OK);
        return false;
    }

    if (search.bAllDenied)
        AfxNotice(res::FormatText(res::kServingOnUnprivilegedPort, g_nServerPort));

    // The port as the URL writes it.
    std::string portText = g_nServerPort == 80 ? std::string() : FormatString(":%d", g_nServerPort);

    // The host name the server is reached under: it resolves here and
    // bypasses the proxies before the browser asks for it.
    CServerNameChoice name = ChooseServerName(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), m_strDefaultServerName);
    m_strDefaultServerName = name.strName;
    g_bHostRegistered = name.bRegistered;
    g_bHostEntryAdded = name.bEntryAdded;
    if (!name.strNotice.empty())
        AfxNotice(name.strNotice);
    if (name.bRegistered)
        SetProxyBypass(m_strDefaultServerName);

    // The URL the browser opens.
    m_strUrl = "http://" + m_strDefaultServerName + portText + "/";

    // The frame stays hidden unless the window was asked for.
    if (!g_bShowGui)
        m_nCmdShow = SW_HIDE;

    // A file name on the command line is a page of the site, not a
    // configuration: it goes into the URL, and a new configuration starts.
    if (!cmdInfo.m_strFileName.empty()) {
        m_strUrl += cmdInfo.m_strFileName;
        cmdInfo.m_nShellCommand = CCommandLineInfo::FileNew;
    }

    // Parts of static files (byte ranges) are answered unless ranges=0.
    g_bByteRanges = ReadIniSetting("OPTIONS", "ranges", "1") != "0";

    // The browser, before the server listens; its result is not looked at.
    LaunchBrowser(m_strUrl);

    // Frame, view and the new server document, which starts listening.
    if (!ProcessShellCommand(cmdInfo))
        return false;
    // What the start-up decided in the user's place stays in the status bar.
    if (std::string notices = TakePendingNotices(); !notices.empty() && m_pMainWnd)
        m_pMainWnd->SetMessageText(notices);

    // The frame's one-second timer watches the browser; once it has gone the
    // server closes itself.
    if (auto* pFrame = dynamic_cast<CMainFrame*>(m_pMainWnd))
        pFrame->m_onWatchTick = [pFrame] {
            if (WatchBrowser() == BROWSER_GONE)
                pFrame->CloseForGoneBrowser();
        };

    // Dropped files open as configurations: the window accepts them.
    return true;
}

COstrelinDoc* COstrelinApp::ActiveDocument() const
{
    return m_pMainWnd ? dynamic_cast<COstrelinDoc*>(m_pMainWnd->GetActiveDocument()) : nullptr;
}

// A pass logs every finished request it meets but goes past only a few that
// are still being answered: with a thousand connections open, going round
// all of them at every pass of the loop costs more than serving them. The
// queue stays bounded: each pass still drains what has finished before the
// few it goes past, and those go to the back.
bool COstrelinApp::OnIdle(long count)
{
    bool more = CWinApp::OnIdle(count);
    if (count == 0)
        m_nRotatedThisPass = 0;
    COstrelinDoc* pDoc = ActiveDocument();
    if (pDoc && m_nRotatedThisPass < kUnfinishedPerPass && pDoc->ProcessHitQueue(&m_nRotatedThisPass))
        return true;
    return more;
}

// One pass may take every queued request once, plus one step to see the
// queue empty: the queue cannot outgrow the passes under load, and a request
// that stays unfinished cannot spin the loop.
long COstrelinApp::IdlePassLimit() const
{
    COstrelinDoc* pDoc = ActiveDocument();
    return pDoc ? static_cast<long>(pDoc->HitQueueLength()) + 1 : 1;
}

bool COstrelinApp::OnCommand(unsigned id)
{
    if (id == ID_APP_ABOUT) {
        if (m_pUi)
            m_pUi->ShowAboutBox();
        return true;
    }
    return CWinApp::OnCommand(id);
}

int COstrelinApp::ExitInstance()
{
    // No program outlives the server: each one still running is stopped
    // with its whole process group, as when its client leaves.
    CCgiRun::StopAll();
    // A browser started on a profile of its own shows nothing once the
    // server has gone: it goes with it.
    EndOwnBrowser();
    // The hosts-file line of a name other than the default stays only if
    // it was there before this run.
    if (g_bHostRegistered && g_bHostEntryAdded && m_strDefaultServerName != "Ostrelin"
        && m_strDefaultServerName != "ostrelin")
        RemoveHostsEntry(m_strDefaultServerName);
    // Autodial comes back, if the start-up switched it off.
    RestoreAutodial();
    // The platform's exit saves the recent-file list.
    return CWinApp::ExitInstance();
}
