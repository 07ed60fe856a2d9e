#include "platform/document.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/archive.h"
#include "platform/file_system.h"
#include "platform/frame_wnd.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "platform/win_app.h"
#include "res/formats.h"
#include "res/strings.h"

namespace {

// Saves the bytes in place of the file, keeping the old file's permissions
// (a new file is 0644); the file keeps its old content when anything fails.
bool SaveFileContent(const std::string& path, const std::string& bytes)
{
    struct stat old {};
    unsigned mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    return ReplaceFile(path, bytes, mode) == EReplace::Done;
}

// The name a file dialog proposes for a document never saved: its title up
// to the first character that does not belong in a plain file name (a
// decorated title such as "default (http://host:81)" would otherwise be read
// as a path), with the document type's extension.
std::string ProposedFileName(const std::string& title, const CWinApp* pApp)
{
    std::string name = title.substr(0, title.find_first_of(" #%;/\\"));
    if (!name.empty() && pApp && pApp->DocTemplate())
        name += pApp->DocTemplate()->GetDocString(CSingleDocTemplate::filterExt);
    return name;
}

} // namespace

std::string FileTitle(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

CView::~CView()
{
    if (m_pDocument)
        m_pDocument->RemoveView(this);
}

CDocument::~CDocument()
{
    for (CView* pView : m_viewList)
        pView->m_pDocument = nullptr;
}

void CDocument::AddView(CView* pView)
{
    if (pView->m_pDocument)
        pView->m_pDocument->RemoveView(pView);
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView)
{
    m_viewList.erase(std::remove(m_viewList.begin(), m_viewList.end(), pView), m_viewList.end());
    pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, long lHint, void* pHint)
{
    // A view may add or remove views while it is updated: walk a copy.
    std::vector<CView*> views = m_viewList;
    for (CView* pView : views)
        if (pView != pSender)
            pView->OnUpdate(pSender, lHint, pHint);
}

void CDocument::SetPathName(const std::string& path, bool addToRecent)
{
    std::string full;
    m_strPathName = GetFullPathName(path, full) ? full : path;
    SetTitle(FileTitle(m_strPathName));
    if (addToRecent && AfxGetApp())
        AfxGetApp()->AddToRecentFileList(m_strPathName);
}

void CDocument::SetTitle(const std::string& title)
{
    m_strTitle = title;
    if (m_pFrame)
        m_pFrame->OnUpdateFrameTitle();
}

void CDocument::Serialize(CArchive&)
{
}

bool CDocument::OnNewDocument()
{
    DeleteContents();
    m_strPathName.clear();
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnOpenDocument(const std::string& path)
{
    std::string content;
    // Files larger than a configuration could ever be are refused rather
    // than read into memory.
    if (!ReadWholeFile(path, content, nullptr, 16 * 1024 * 1024)) {
        AfxMessageBox(res::FormatText(res::kFailedToOpenDoc, path.c_str(), std::strerror(errno)), MB_OK | MB_ICONWARNING);
        return false;
    }
    DeleteContents();
    // Modified while it loads: a load that breaks off leaves the contents
    // half replaced, and the caller must not keep them.
    SetModifiedFlag(true);
    if (!content.empty()) {
        CArchive ar(content);
        Serialize(ar);
        if (ar.IsFailed()) {
            AfxMessageBox(res::FormatText(res::kInvalidFormat, path.c_str()), MB_OK | MB_ICONWARNING);
            return false;
        }
    }
    SetModifiedFlag(false);
    return true;
}

bool CDocument::OnSaveDocument(const std::string& path)
{
    CArchive ar;
    Serialize(ar);
    if (!SaveFileContent(path, ar.Bytes())) {
        AfxMessageBox(res::FormatText(res::kFailedToSaveDoc, path.c_str(), std::strerror(errno)), MB_OK | MB_ICONWARNING);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CDocument::OnCloseDocument()
{
    DeleteContents();
}

bool CDocument::DoFileSave()
{
    return DoSave(m_strPathName, m_strPathName.empty());
}

bool CDocument::DoSave(const std::string& path, bool replace)
{
    std::string target = path;
    if (target.empty() || replace) {
        CWinApp* pApp = AfxGetApp();
        if (target.empty())
            target = ProposedFileName(m_strTitle, pApp);
        if (!pApp || !pApp->DoPromptFileName(target, false))
            return false;
    }
    if (!OnSaveDocument(target))
        return false;
    if (replace || m_strPathName.empty())
        SetPathName(target);
    return true;
}

bool CDocument::SaveModified()
{
    CWinApp* pApp = AfxGetApp();
    if (!IsModified() || !pApp || !pApp->HasWindow())
        return true;
    std::string name = m_strPathName.empty() ? m_strTitle : FileTitle(m_strPathName);
    switch (AfxMessageBox(res::FormatText(res::kAskToSave, name.c_str()), MB_YESNOCANCEL | MB_ICONQUESTION)) {
    case IDCANCEL:
        return false;
    case IDYES:
        return DoFileSave();
    default:
        return true;
    }
}

bool CDocument::OnCommand(unsigned id)
{
    switch (id) {
    case ID_FILE_SAVE:
        DoFileSave();
        return true;
    case ID_FILE_SAVE_AS:
        DoSave(m_strPathName, true);
        return true;
    default:
        return false;
    }
}
