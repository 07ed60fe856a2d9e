#pragma once
// CWinApp: the application framework the program is built on. It keeps the
// one document template, the main frame, the show state, the per-user profile
// key with its recent-file list, and runs the loop: InitInstance before it,
// OnIdle after every pass, ExitInstance after it (also when InitInstance
// failed). Commands from menus arrive at OnCommand. What needs a toolkit
// (file dialogs, the about box, the visible window, leaving Qt's loop) is
// asked of the CUiServices that the window installs; without one the program
// runs with no window and nobody to ask.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <uv.h>

#include "platform/doc_template.h"
#include "platform/uv_handle.h"

class CDocument;
class CFrameWnd;
class CIdleDriver;
class CRecentFileList;

enum : int {
    SW_HIDE = 0,
    SW_SHOW = 5,
};

// Command numbers the framework handles.
enum : unsigned {
    ID_FILE_NEW = 57600,
    ID_FILE_OPEN = 57601,
    ID_FILE_SAVE = 57603,
    ID_FILE_SAVE_AS = 57604,
    ID_FILE_MRU_FILE1 = 57616,
    ID_FILE_MRU_LAST = 57631,
    ID_APP_ABOUT = 57664,
    ID_APP_EXIT = 57665,
};

// What the command line asks of the program.
class CCommandLineInfo {
public:
    enum ShellCommand {
        FileNew,
        FileOpen,
        FileNothing
    };

    virtual ~CCommandLineInfo() = default;
    // One argument, with a leading "/" or "-" removed and bFlag set then.
    // The standard parsing: the first argument that is not a switch is the
    // file name and asks for FileOpen; switches it does not know are ignored.
    virtual void ParseParam(const char* param, bool bFlag, bool bLast);

    ShellCommand m_nShellCommand { FileNew };
    std::string m_strFileName;
};

// The services of the window toolkit.
class CUiServices {
public:
    virtual ~CUiServices() = default;
    // A file dialog for the document type; false when cancelled.
    virtual bool PromptFileName(std::string& path, bool open, const std::string& filter) = 0;
    // Builds the visible window of a frame that was just created.
    virtual void AttachWindow(CFrameWnd& frame) = 0;
    virtual void ShowAboutBox() = 0;
    // Runs the work later on the toolkit's loop, outside any libuv callback,
    // so that it may show modal dialogs.
    virtual void Defer(std::function<void()> work) = 0;
    // Leaves the toolkit's loop.
    virtual void Quit() = 0;
};

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    virtual bool InitInstance() { return true; }
    // One idle step with the pass count; true asks for another step.
    virtual bool OnIdle(long count);
    // Saves the profile settings; the result is the program's exit code.
    virtual int ExitInstance();
    // The most idle steps of one pass of the loop.
    virtual long IdlePassLimit() const { return 1; }

    // Menu commands; false when nobody handles the number.
    virtual bool OnCommand(unsigned id);
    void OnFileNew();
    void OnFileOpen();
    bool OnOpenRecentFile(unsigned id);
    CDocument* OpenDocumentFile(const std::string& path);

    // The profile: "HKEY_CURRENT_USER\Software\<company>\<application>".
    void SetRegistryKey(const std::string& company);
    void LoadStdProfileSettings(size_t recentFiles);
    void AddToRecentFileList(const std::string& path);
    CRecentFileList* RecentFileList() const { return m_pRecentFileList.get(); }
    // Values of the profile, in a section (a subkey) of the profile key: the
    // default when there is no profile key or no such value; a write without
    // a profile key stores nothing. Numbers are REG_DWORD values, texts
    // REG_SZ, bytes REG_BINARY.
    uint32_t GetProfileInt(const std::string& section, const std::string& entry, uint32_t defaultValue) const;
    std::string GetProfileBinary(const std::string& section, const std::string& entry) const;
    std::string GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue) const;
    bool WriteProfileInt(const std::string& section, const std::string& entry, uint32_t value) const;
    bool WriteProfileBinary(const std::string& section, const std::string& entry, const std::string& bytes) const;
    bool WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) const;

    void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> pTemplate);
    CSingleDocTemplate* DocTemplate() const { return m_pDocTemplate.get(); }

    // Splits argv into ParseParam calls.
    void ParseCommandLine(CCommandLineInfo& info, int argc, const char* const* argv);
    // New or Open as the command line asks; false when that failed.
    bool ProcessShellCommand(CCommandLineInfo& info);

    // The file dialog of the document type; false without a window.
    bool DoPromptFileName(std::string& path, bool open);
    // A window a person can answer in.
    bool HasWindow() const;

    // Closes the main frame: asks to save when asked and a window is there,
    // closes the document, destroys the frame and leaves the loop.
    void CloseMainFrame(bool ask = true);
    void OnFrameCreated(CFrameWnd& frame);

    // The loop. Run drives the libuv loop itself (no window) until the main
    // frame closes or SIGINT/SIGTERM arrive. StartIdle sets up the idle
    // steps for whichever loop runs them.
    int Run();
    void StartIdle();
    void StopIdle();
    // SIGINT and SIGTERM close the main frame without prompts. They are
    // watched from before InitInstance changes any system file (the hosts
    // file) until ExitInstance has put it back, so that a stop at any moment
    // of the start or the end still restores it; one that comes before the
    // loop runs is answered on its first pass.
    void WatchSignals();
    void StopWatchingSignals();

    CFrameWnd* m_pMainWnd { nullptr };
    int m_nCmdShow { SW_SHOW };
    CUiServices* m_pUi { nullptr };

private:
    void DoCloseMainFrame(bool ask);
    void Quit();

    std::string m_strProfileKey;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
    std::unique_ptr<CIdleDriver> m_pIdle;
    CUvHandle<uv_signal_t> m_signals[2]; // SIGINT, SIGTERM
    bool m_bQuit { false };
};

// The one application object, or none before it is constructed.
CWinApp* AfxGetApp();
