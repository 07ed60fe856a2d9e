#pragma once
// COstrelinApp: turns a start of the program into a running server. The
// start-up picks the port, settles the host name and the URL, and lets the
// document template create the frame and a new server document, which starts
// listening; idle steps drive the document's hit queue; the exit undoes what
// the start-up changed.

#include <string>

#include "platform/win_app.h"

class COstrelinDoc;

class COstrelinApp : public CWinApp {
public:
    bool InitInstance() override;
    bool OnIdle(long count) override;
    int ExitInstance() override;
    long IdlePassLimit() const override;
    bool OnCommand(unsigned id) override;

    // The server document of the main frame, or none.
    COstrelinDoc* ActiveDocument() const;

    // The machine's host name, or the hostName setting unless it is "default".
    std::string m_strDefaultServerName;
    // The server's address as the browser is sent to it.
    std::string m_strUrl;
    // argv of the program, for the command-line parsing.
    int m_argc { 0 };
    const char* const* m_argv { nullptr };

private:
    // Requests still being answered that one idle pass goes past at most.
    static constexpr int kUnfinishedPerPass = 32;
    int m_nRotatedThisPass { 0 };
};

// The registry key of WinGate's web proxy, whose port the search skips.
constexpr const char* kWinGateProxyKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Qbik Software\\WinGate 2\\Services\\WWW Proxy server";

// The machine's host name: gethostname, else the lower-cased node name.
std::string MachineHostName();
