/*
 * Runs the application object: it reads the command line, routes commands, keeps profile values in
 * the registry store and drives the libuv loop until the program quits. Commands go to the
 * application first, then to the recent files, then to the open document. Closing passes through
 * one path, which may ask about unsaved documents, closes them and sets the quit flag that ends
 * the loop. Many steps depend on optional parts (user interface, document template, recent file
 * list) and do little or nothing without them. The registry key must be set before profile values
 * or recent files are used.
 */
#include "platform/win_app.h"

#include <cassert>
#include <csignal>
#include <cstdio>
#include <unistd.h>

#include <uv.h>

#include "platform/document.h"
#include "platform/event_loop.h"
#include "platform/frame_wnd.h"
#include "platform/idle.h"
#include "platform/recent_file_list.h"
#include "platform/registry_store.h"

namespace {
CWinApp* g_pApp = nullptr;
}

CWinApp* AfxGetApp()
{
    return g_pApp;
}

void CCommandLineInfo::ParseParam(const char* param, bool bFlag, bool bLast)
{
    (void)bLast;
    // Flags are ignored here. The first plain parameter becomes the file to open, and later ones
    // are dropped.
    if (bFlag)
        return;
    if (m_strFileName.empty()) {
        m_strFileName = param;
        m_nShellCommand = FileOpen;
    }
}

CWinApp::CWinApp()
{
    assert(!g_pApp && "one application object");
    g_pApp = this;
}

CWinApp::~CWinApp()
{
    // Done while the members still exist, because this may run a pass of the loop, whose callbacks
    // can reach the application. The idle driver goes next, as its functions hold this object.
    StopWatchingSignals();
    m_pIdle.reset();
    m_pDocTemplate.reset();
    if (g_pApp == this)
        g_pApp = nullptr;
}

bool CWinApp::OnIdle(long)
{
    return false;
}

int CWinApp::ExitInstance()
{
    if (m_pRecentFileList)
        m_pRecentFileList->WriteList();
    return 0;
}

void CWinApp::SetRegistryKey(const std::string& company)
{
    m_strProfileKey = "HKEY_CURRENT_USER\\Software\\" + company + "\\Ostrelin";
}

namespace {

bool ReadProfileValue(const std::string& key, const std::string& section, const std::string& entry, uint32_t type,
    std::string& data)
{
    CRegistryValue value;
    // A value stored under another type counts as missing, and data is then left as it was.
    if (key.empty() || QueryRegistryValue(key + "\\" + section, entry, value) != ERROR_SUCCESS || value.nType != type)
        return false;
    data = value.strData;
    return true;
}

bool WriteProfileValue(const std::string& key, const std::string& section, const std::string& entry, uint32_t type,
    const std::string& data)
{
    if (key.empty())
        return false;
    std::string location = key + "\\" + section;
    return CreateRegistryKey(location) == ERROR_SUCCESS && SetRegistryValue(location, entry, type, data) == ERROR_SUCCESS;
}

} // namespace

uint32_t CWinApp::GetProfileInt(const std::string& section, const std::string& entry, uint32_t defaultValue) const
{
    std::string data;
    if (!ReadProfileValue(m_strProfileKey, section, entry, REG_DWORD, data) || data.size() != 4)
        return defaultValue;
    uint32_t value = 0;
    // Lowest byte first, whatever the machine's byte order: bytes 2C 01 00 00 give 0x12C, which is
    // 300. The cast to unsigned char keeps bytes of 0x80 and above from spreading their sign into
    // the higher bits.
    for (size_t i = 0; i < 4; ++i)
        value |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return value;
}

std::string CWinApp::GetProfileBinary(const std::string& section, const std::string& entry) const
{
    std::string data;
    return ReadProfileValue(m_strProfileKey, section, entry, REG_BINARY, data) ? data : std::string();
}

std::string CWinApp::GetProfileString(const std::string& section, const std::string& entry, const std::string& defaultValue) const
{
    std::string data;
    if (!ReadProfileValue(m_strProfileKey, section, entry, REG_SZ, data))
        return defaultValue;
    // Cuts at the terminator that WriteProfileString stores; without one, find gives npos and the
    // whole value is returned.
    return data.substr(0, data.find('\0'));
}

bool CWinApp::WriteProfileInt(const std::string& section, const std::string& entry, uint32_t value) const
{
    std::string data(4, '\0');
    for (size_t i = 0; i < 4; ++i)
        data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return WriteProfileValue(m_strProfileKey, section, entry, REG_DWORD, data);
}

bool CWinApp::WriteProfileBinary(const std::string& section, const std::string& entry, const std::string& bytes) const
{
    return WriteProfileValue(m_strProfileKey, section, entry, REG_BINARY, bytes);
}

bool CWinApp::WriteProfileString(const std::string& section, const std::string& entry, const std::string& value) const
{
    return WriteProfileValue(m_strProfileKey, section, entry, REG_SZ, value + '\0');
}

void CWinApp::LoadStdProfileSettings(size_t recentFiles)
{
    // Without a list, adding a path and writing at exit do nothing.
    if (m_strProfileKey.empty() || recentFiles == 0)
        return;
    m_pRecentFileList = std::make_unique<CRecentFileList>(m_strProfileKey + "\\Recent File List", recentFiles);
    m_pRecentFileList->ReadList();
}

void CWinApp::AddToRecentFileList(const std::string& path)
{
    if (m_pRecentFileList)
        m_pRecentFileList->Add(path);
}

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> pTemplate)
{
    m_pDocTemplate = std::move(pTemplate);
}

void CWinApp::ParseCommandLine(CCommandLineInfo& info, int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* param = argv[i];
        bool flag = param[0] == '-' || param[0] == '/';
        if (flag)
            ++param;
        info.ParseParam(param, flag, i == argc - 1);
    }
}

bool CWinApp::ProcessShellCommand(CCommandLineInfo& info)
{
    switch (info.m_nShellCommand) {
    case CCommandLineInfo::FileNew:
        OnFileNew();
        // OnFileNew returns no result, so success is judged by what exists afterwards: a document
        // and a main window.
        return m_pDocTemplate && m_pDocTemplate->GetDocument() && m_pMainWnd;
    case CCommandLineInfo::FileOpen:
        return OpenDocumentFile(info.m_strFileName) != nullptr;
    case CCommandLineInfo::FileNothing:
        return true;
    }
    return false;
}

void CWinApp::OnFileNew()
{
    if (m_pDocTemplate)
        m_pDocTemplate->OpenDocumentFile(nullptr);
}

void CWinApp::OnFileOpen()
{
    std::string path;
    if (DoPromptFileName(path, true))
        OpenDocumentFile(path);
}

CDocument* CWinApp::OpenDocumentFile(const std::string& path)
{
    return m_pDocTemplate ? m_pDocTemplate->OpenDocumentFile(&path) : nullptr;
}

bool CWinApp::OnOpenRecentFile(unsigned id)
{
    // The lower bound is tested before the subtraction, since unsigned ids would wrap to a huge
    // index. ID_FILE_MRU_FILE1 itself gives index 0.
    if (!m_pRecentFileList || id < ID_FILE_MRU_FILE1)
        return false;
    size_t index = id - ID_FILE_MRU_FILE1;
    if (index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].empty())
        return false;
    // A file that is gone or cannot be read any more leaves the list; one
    // that was not opened for another reason (the save prompt was cancelled,
    // its port is taken) stays.
    std::string path = (*m_pRecentFileList)[index];
    if (!OpenDocumentFile(path) && access(path.c_str(), R_OK) != 0)
        m_pRecentFileList->Remove(index);
    // The command counts as handled even when the file did not open.
    return true;
}

bool CWinApp::OnCommand(unsigned id)
{
    switch (id) {
    case ID_FILE_NEW:
        OnFileNew();
        return true;
    case ID_FILE_OPEN:
        OnFileOpen();
        return true;
    case ID_APP_EXIT:
        // Without a main window the command does nothing, yet is reported as handled.
        if (m_pMainWnd)
            m_pMainWnd->PostClose();
        return true;
    default:
        break;
    }
    if (id >= ID_FILE_MRU_FILE1 && id <= ID_FILE_MRU_LAST)
        return OnOpenRecentFile(id);
    CDocument* pDoc = m_pDocTemplate ? m_pDocTemplate->GetDocument() : nullptr;
    return pDoc && pDoc->OnCommand(id);
}

bool CWinApp::DoPromptFileName(std::string& path, bool open)
{
    if (!m_pUi || !m_pDocTemplate)
        return false;
    return m_pUi->PromptFileName(path, open, m_pDocTemplate->GetDocString(CSingleDocTemplate::filterName));
}

bool CWinApp::HasWindow() const
{
    return m_pUi && m_pMainWnd && m_pMainWnd->IsVisible();
}

void CWinApp::OnFrameCreated(CFrameWnd& frame)
{
    if (m_pUi)
        m_pUi->AttachWindow(frame);
}

// With a user interface and ask set, this returns before anything has closed, so callers must not
// rely on the documents being gone.
void CWinApp::CloseMainFrame(bool ask)
{
    // A close request may come from a libuv callback (the browser watch), and
    // the save prompt is modal: with a window, ask from the toolkit's loop.
    if (ask && m_pUi) {
        m_pUi->Defer([this] { DoCloseMainFrame(true); });
        return;
    }
    DoCloseMainFrame(ask);
}

void CWinApp::DoCloseMainFrame(bool ask)
{
    // Several requests may be deferred before the first one runs; once quitting has begun, the
    // later ones end here.
    if (m_bQuit)
        return;
    // A false result from the save step calls off the whole close, and the program goes on
    // running.
    if (ask && m_pDocTemplate && !m_pDocTemplate->SaveAllModified())
        return;
    if (m_pDocTemplate)
        m_pDocTemplate->CloseAllDocuments();
    Quit();
}

void CWinApp::Quit()
{
    // Set before the loop is stopped, because Run tests it when uv_run returns; otherwise Run
    // would enter the loop again.
    m_bQuit = true;
    if (m_pUi)
        m_pUi->Quit();
    else
        uv_stop(GetLoop());
}

void CWinApp::StartIdle()
{
    if (!m_pIdle)
        m_pIdle = std::make_unique<CIdleDriver>([this](long count) { return OnIdle(count); },
            [this] { return IdlePassLimit(); });
}

void CWinApp::StopIdle()
{
    m_pIdle.reset();
}

void CWinApp::WatchSignals()
{
    // The first handle stands for both. If its watch failed earlier, another call tries both
    // again, and Open closes whatever a handle still holds.
    if (m_signals[0])
        return;
    // libuv takes a plain function pointer, so the lambda captures nothing and finds the
    // application through the handle's data, which is null once the handle is closed.
    auto onSignal = [](uv_signal_t* handle, int) {
        // A signal ends the program at once: nobody is there to answer a
        // save prompt.
        if (auto* self = static_cast<CWinApp*>(handle->data))
            self->CloseMainFrame(false);
    };
    const int numbers[2] = { SIGINT, SIGTERM };
    for (int i = 0; i < 2; ++i) {
        CUvHandle<uv_signal_t>& signal = m_signals[i];
        int rc = signal.Open([](uv_signal_t* h) { return uv_signal_init(GetLoop(), h); }, this);
        if (rc == 0)
            rc = uv_signal_start(signal.Get(), onSignal, numbers[i]);
        if (rc != 0) {
            // Without the watch Ctrl+C still ends the program, only without
            // restoring the hosts file and autodial; say so rather than hide it.
            std::fprintf(stderr, "ostrelin: cannot watch signal %d: %s\n", numbers[i], uv_strerror(rc));
            // Needed when the handle was opened but could not be started; after a failed Open it
            // holds nothing and this has no effect.
            signal.Close();
            continue;
        }
        // An unreferenced handle does not keep the loop alive, so uv_run can still return 0 when
        // nothing else is active.
        uv_unref(signal.Base());
    }
}

void CWinApp::StopWatchingSignals()
{
    bool closed = false;
    for (auto& signal : m_signals) {
        // Noted before closing, which empties the owner. With no handle open, the loop is not run
        // at all.
        closed |= static_cast<bool>(signal);
        signal.Close();
    }
    // The handles are freed in their close callbacks, on the next pass.
    if (closed)
        uv_run(GetLoop(), UV_RUN_NOWAIT);
}

int CWinApp::Run()
{
    StartIdle();
    WatchSignals();
    // uv_run returns nonzero when it was stopped with work still active. Without the quit flag the
    // loop is then entered again; with nothing active it returns 0 and the program ends.
    while (!m_bQuit && uv_run(GetLoop(), UV_RUN_DEFAULT) != 0) {
    }
    StopIdle();
    // Let the handles closed on the way out finish their close callbacks.
    uv_run(GetLoop(), UV_RUN_NOWAIT);
    return 0;
}
