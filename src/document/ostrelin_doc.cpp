#include "document/ostrelin_doc.h"

#include <cerrno>
#include <sys/socket.h>

#include "document/hit_doc.h"
#include "http/listen_socket.h"
#include "site/request.h"
#include "platform/archive.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/folder_names.h"
#include "platform/message_box.h"
#include "platform/win_app.h"
#include "platform/text.h"
#include "res/formats.h"
#include "res/strings.h"

namespace {
ServerPropertySheet g_propertySheet;
}

ServerPropertySheet SetServerPropertySheet(ServerPropertySheet sheet)
{
    ServerPropertySheet previous = std::move(g_propertySheet);
    g_propertySheet = std::move(sheet);
    return previous;
}

COstrelinDoc::COstrelinDoc() = default;

COstrelinDoc::~COstrelinDoc()
{
    StopListening();
    // Requests still queued are released without being logged.
    while (!m_hitQueue.empty()) {
        CRequest* pRequest = m_hitQueue.back();
        m_hitQueue.pop_back();
        pRequest->DecRef();
    }
}

bool COstrelinDoc::OnNewDocument()
{
    if (!CDocument::OnNewDocument())
        return false;
    m_strServerName = DefaultServerName();
    m_nPort = DefaultServerPort();
    m_bUseServerName = false;
    m_bLogHits = false;
    m_bAllowListing = true;
    m_bDisplayIcons = true;
    m_strRootDir = std::string("."); // (a literal here trips a false -Wrestrict of GCC 12)
    m_strRootEntered = m_strRootDir;
    ResolveRootDir();
    // The listing pictures live in SvrAdmin (in any letter case, as every
    // name of the site); without them, no pictures.
    std::string pictures = m_strRootDir + (m_strRootDir == "/" ? "" : "/") + "SvrAdmin";
    uint32_t attributes = GetFileAttributes(pictures);
    if (attributes == INVALID_FILE_ATTRIBUTES && MatchNamesNoCase(m_strRootDir, pictures))
        attributes = GetFileAttributes(pictures);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        m_bDisplayIcons = false;
    StartListening();
    return true;
}

bool COstrelinDoc::OnOpenDocument(const std::string& path)
{
    if (!CDocument::OnOpenDocument(path))
        return false;
    bool listening = StartListening();
    if (!listening)
        SetModifiedFlag();
    return listening;
}

void COstrelinDoc::Serialize(CArchive& ar)
{
    if (ar.IsStoring()) {
        ar.WriteString(m_strRootEntered);
        ar.WriteString(m_strServerName);
        ar.WriteInt32(static_cast<int32_t>(m_timeStarted));
        ar.WriteInt32(m_nPort);
        ar.WriteInt32(m_bUseServerName ? 1 : 0);
        ar.WriteInt32(m_bLogHits ? 1 : 0);
        ar.WriteInt32(m_bDisplayIcons ? 1 : 0);
        ar.WriteInt32(m_bAllowListing ? 1 : 0);
        return;
    }
    m_strRootDir = ar.ReadString();
    m_strRootEntered = m_strRootDir;
    ResolveRootDir();
    m_strServerName = ar.ReadString();
    m_timeStarted = ar.ReadInt32();
    m_nPort = ar.ReadInt32();
    m_bUseServerName = ar.ReadInt32() != 0;
    m_bLogHits = ar.ReadInt32() != 0;
    m_bDisplayIcons = ar.ReadInt32() != 0;
    m_bAllowListing = ar.ReadInt32() != 0;
    if (!m_bUseServerName)
        m_strServerName = DefaultServerName();
}

void COstrelinDoc::OnCloseDocument()
{
    StopListening();
    CDocument::OnCloseDocument();
}

bool COstrelinDoc::OnCommand(unsigned id)
{
    if (id == ID_SERVER_RESTART) {
        StartListening();
        return true;
    }
    if (id == ID_SERVER_PROPERTIES) {
        OnServerProperties();
        return true;
    }
    return CDocument::OnCommand(id);
}

void COstrelinDoc::OnServerProperties()
{
    if (!g_propertySheet)
        return;
    CServerOptions options;
    options.bDisplayIcons = m_bDisplayIcons;
    options.bAllowListing = m_bAllowListing;
    options.bLogHits = m_bLogHits;
    // The absolute folder, which the page accepts as it stands: confirming
    // the sheet untouched then changes nothing.
    options.strRootDir = m_strRootDir;
    options.nNameChoice = m_bUseServerName ? 1 : 0;
    options.strServerName = m_bUseServerName ? m_strServerName : std::string();
    options.nPort = static_cast<unsigned>(m_nPort);

    m_bRestartNeeded = false;
    // A copy: the sheet may replace itself while it runs.
    ServerPropertySheet sheet = g_propertySheet;
    sheet(*this, options);

    // The root folder as the pages left it becomes what is entered and saved.
    m_strRootEntered = m_strRootDir;
    ResolveRootDir();
    if (m_bRestartNeeded)
        StartListening();
}

void COstrelinDoc::SetTitle(const std::string& title)
{
    m_strBaseTitle = title;
    SetTitle();
}

void COstrelinDoc::SetTitle()
{
    // The port actually listened on: with port 0 the system chose it.
    CDocument::SetTitle(ComposeTitle(m_strBaseTitle, m_strServerName, IsListening(), ListeningPort()));
}

std::string COstrelinDoc::ComposeTitle(const std::string& base, const std::string& serverName, bool listening, unsigned port)
{
    if (serverName.empty())
        return base;
    if (listening && port == 80)
        return res::FormatText(res::kTitlePort80, base.c_str(), serverName.c_str());
    if (listening)
        return res::FormatText(res::kTitleWithPort, base.c_str(), serverName.c_str(), static_cast<int>(port));
    return res::FormatText(res::kNotListeningTitle, base.c_str());
}

void COstrelinDoc::ResolveRootDir()
{
    std::string full;
    if (!GetFullPathName(m_strRootDir, full))
        return; // longer than a path may be: the folder stays as entered
    if (full.size() > 1 && full.back() == '/')
        full.pop_back();
    m_strRootDir = full;
}

bool COstrelinDoc::StartListening()
{
    StopListening();
    m_timeStarted = CurrentTime();

    // A port beyond 16 bits (a hand-edited configuration) would be cut to
    // another port by the socket layer: it cannot be listened on.
    bool portValid = m_nPort >= 0 && m_nPort <= 65535;
    auto pSocket = std::make_unique<CListenSocket>(this);
    // The system's largest backlog: a browser opens several connections at
    // once, and a short backlog makes the kernel drop their handshakes.
    CSocketResult result = portValid ? pSocket->Create(static_cast<unsigned>(m_nPort), SOCK_STREAM_TYPE, FD_ACCEPT)
                                     : CSocketResult::Failure(EINVAL);
    if (result)
        result = pSocket->Listen(SOMAXCONN);
    if (result) {
        // The port a bound socket has never changes: it is asked for once.
        std::string address;
        pSocket->GetSockName(address, m_nListeningPort);
        m_pListenSocket = std::move(pSocket);
        SetTitle();
        return true;
    }

    // Out of descriptors, not even the socket could be made.
    std::string text = result.AddressInUse() ? res::FormatText(res::kPortInUse, m_nPort)
        : result.OutOfDescriptors()          ? std::string(res::LoadString(IDS_CANT_START_SERVER))
                                             : res::FormatText(res::kCantListen, m_nPort);
    pSocket.reset();
    // The title says so before the message, which may wait for the user.
    SetTitle();
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
    return false;
}

void COstrelinDoc::StopListening()
{
    m_pListenSocket.reset();
    m_nListeningPort = 0;
}

const CSiteSettings& COstrelinDoc::SiteSettings()
{
    // Copied at every call, since the property pages and a loaded file write
    // the members directly; assigning into the kept value reuses its memory.
    m_siteSettings.strRootDir = m_strRootDir;
    m_siteSettings.strServerName = m_strServerName;
    m_siteSettings.nListeningPort = m_nListeningPort;
    m_siteSettings.nPort = m_nPort;
    m_siteSettings.bAllowListing = m_bAllowListing;
    m_siteSettings.bDisplayIcons = m_bDisplayIcons;
    return m_siteSettings;
}

void COstrelinDoc::ReportHit(CRequest* pRequest)
{
    pRequest->IncRef();
    m_hitQueue.push_back(pRequest);
    UpdateAllViews(nullptr, HINT_HIT, pRequest);
}

bool COstrelinDoc::ProcessHitQueue(int* pRotated)
{
    if (m_hitQueue.empty())
        return false;
    CRequest* pRequest = m_hitQueue.front();
    m_hitQueue.pop_front();
    if (!pRequest->m_bFinished) {
        m_hitQueue.push_back(pRequest);
        if (pRotated)
            ++*pRotated;
        return true;
    }
    LogHit(*pRequest);
    pRequest->DecRef();
    return !m_hitQueue.empty();
}
