#pragma once
// COstrelinDoc: the open server configuration (root folder, server name, port
// and options), the listening socket that serves it, and the hit queue. The
// request engine reads the settings at the moment it needs them, so a change
// applies to the next request. Loop thread only.

#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "http/served_site.h"
#include "platform/document.h"
#include "site/site_settings.h"

class CListenSocket;
class CRequest;
class COstrelinDoc;

// What the Properties command loads into the pages of its property sheet.
struct CServerOptions {
    // The General page: copies of the document's options.
    bool bDisplayIcons { false };
    bool bAllowListing { false };
    bool bLogHits { false };
    // The Root Dir page: the starting text of its folder edit.
    std::string strRootDir;
    // The Server Name page: 0 for the default name, 1 for its own name; the
    // name only when the document uses its own (empty otherwise), and the port.
    int nNameChoice { 0 };
    std::string strServerName;
    unsigned nPort { 0 };
};

// The property sheet that the Properties command runs modally. Its pages
// write what the user confirms into the document and mark it modified; what
// the sheet returns is not used. The window installs one; without one the
// command has nothing to show and does nothing.
using ServerPropertySheet = std::function<void(COstrelinDoc& doc, const CServerOptions& options)>;
// Replaces the sheet and returns the previous one, so that a test or a window
// going away can put it back.
ServerPropertySheet SetServerPropertySheet(ServerPropertySheet sheet);

class COstrelinDoc : public CDocument, public CServedSite {
public:
    COstrelinDoc();
    ~COstrelinDoc() override;

    // A new configuration with the defaults; listens on the start-up port.
    // Succeeds whatever the listening result (the title tells).
    bool OnNewDocument() override;
    // Loads the file, then listens; false when either failed (a failed
    // listen leaves the document modified, so the frame falls back to a new
    // configuration).
    bool OnOpenDocument(const std::string& path) override;
    // The .hsc format: root as entered, server name, start time, port and the
    // four options, with no header.
    void Serialize(CArchive& ar) override;
    void OnCloseDocument() override;
    bool OnCommand(unsigned id) override;
    // The Properties command: the property sheet on the current settings;
    // then, whichever button closed it, the root folder taken as entered and
    // resolved, and a new listener when the port changed.
    void OnServerProperties();

    // Stores the undecorated title, then shows it with the server's address,
    // or with the failure to listen.
    void SetTitle(const std::string& title) override;
    // Renews the decorated title from m_strBaseTitle.
    void SetTitle();
    // The decorated title: the base with the server's address on the port
    // listened on, or with the failure; the base alone without a name.
    static std::string ComposeTitle(const std::string& base, const std::string& serverName, bool listening, unsigned port);
    // Makes m_strRootDir absolute (relative to the current folder), without
    // a trailing "/".
    void ResolveRootDir();

    // Replaces the listening socket by a new one on m_nPort, renews the
    // title with the port actually listened on (or the failure), and shows
    // what went wrong when that fails. True when the server listens.
    bool StartListening();
    void StopListening();
    bool IsListening() const { return m_pListenSocket != nullptr; }
    // The port the listening socket is bound to (m_nPort, or the port the
    // system chose for port 0); 0 when not listening.
    unsigned ListeningPort() const { return m_nListeningPort; }

    // The settings of the members below, as they are now.
    const CSiteSettings& SiteSettings() override;
    // A dispatched request: queued with a reference and shown to the views.
    void ReportHit(CRequest* pRequest) override;
    // One idle step: logs and releases the request at the head of the queue
    // when its connection has finished, else moves it to the tail. True while
    // the queue holds requests.
    // One step of the hit queue: the front request is logged and released if
    // it has finished, else moved to the back and counted in *pRotated.
    // True while requests remain queued.
    bool ProcessHitQueue(int* pRotated = nullptr);
    size_t HitQueueLength() const { return m_hitQueue.size(); }
    // Appends a finished request to the daily hit log when logging is on.
    void LogHit(const CRequest& request);

    bool m_bRestartNeeded { false };
    std::string m_strBaseTitle;
    std::string m_strRootDir;
    std::string m_strRootEntered;
    std::string m_strServerName;
    time_t m_timeStarted { 0 };
    int m_nPort { 0 };
    bool m_bUseServerName { false };
    bool m_bLogHits { false };
    bool m_bDisplayIcons { false };
    bool m_bAllowListing { true };
    std::deque<CRequest*> m_hitQueue;
    std::unique_ptr<CListenSocket> m_pListenSocket;

private:
    unsigned m_nListeningPort { 0 };
    CSiteSettings m_siteSettings;
};

// The host name of the machine (or the hostName setting) that new and loaded
// configurations take as their server name; empty without an application.
std::string DefaultServerName();
// The port chosen at start-up for new configurations.
int DefaultServerPort();

// The log line of a finished request, with "\n" line end (the file stores
// CR LF).
std::string HitLogLine(const CRequest& request);
