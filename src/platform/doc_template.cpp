/*
 * Keeps one document and one frame, made by the factories on the first open and reused afterwards.
 * An open passes through the save check, frame creation, loading, the views' first update and
 * showing the window. Once the frame exists, a failed open returns null but leaves both objects in
 * place.
 */
#include "platform/doc_template.h"

#include <vector>

#include "platform/document.h"
#include "platform/frame_wnd.h"
#include "platform/win_app.h"
#include "res/strings.h"

CSingleDocTemplate::CSingleDocTemplate(unsigned resourceId, DocumentFactory makeDocument, FrameFactory makeFrame)
    : m_nResourceId(resourceId)
    , m_makeDocument(std::move(makeDocument))
    , m_makeFrame(std::move(makeFrame))
{
}

// The document goes first: its views and listeners may refer to the frame.
CSingleDocTemplate::~CSingleDocTemplate()
{
    m_pDocument.reset();
    m_pFrame.reset();
}

std::string CSingleDocTemplate::GetDocString(DocStringIndex index) const
{
    std::string result;
    int i = 0;
    // Fields count from zero; an index past the last one leaves the result empty.
    res::ForEachListItem(res::LoadString(m_nResourceId), [&](std::string_view field) {
        if (i++ == index)
            result = std::string(field);
    });
    return result;
}

void CSingleDocTemplate::SetDefaultTitle(CDocument* pDoc) const
{
    pDoc->SetTitle(GetDocString(docName));
}

bool CSingleDocTemplate::CreateFrame()
{
    m_pFrame = m_makeFrame();
    if (!m_pFrame || !m_pFrame->Create()) {
        m_pFrame.reset();
        return false;
    }
    // Document and frame get plain pointers to each other, while the template owns both.
    m_pFrame->SetActiveDocument(m_pDocument.get());
    m_pDocument->SetFrame(m_pFrame.get());
    if (CWinApp* pApp = AfxGetApp())
        pApp->OnFrameCreated(*m_pFrame);
    return true;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(const std::string* path, bool makeVisible)
{
    bool created = false;
    if (m_pDocument) {
        if (!m_pDocument->SaveModified())
            return nullptr;
    } else {
        m_pDocument = m_makeDocument();
        if (!m_pDocument)
            return nullptr;
        created = true;
    }
    if (!m_pFrame && !CreateFrame()) {
        // Only a document made by this call is dropped; an earlier one stays with its contents.
        if (created)
            m_pDocument.reset();
        return nullptr;
    }
    CDocument* pDoc = m_pDocument.get();
    if (!path) {
        SetDefaultTitle(pDoc);
        if (!pDoc->OnNewDocument())
            return nullptr;
    } else {
        bool wasModified = pDoc->IsModified();
        // Cleared so that the flag shows, after a failed load, whether the load touched the
        // contents. The old value is kept because unsaved changes may remain after the save check.
        pDoc->SetModifiedFlag(false);
        if (!pDoc->OnOpenDocument(*path)) {
            if (!pDoc->IsModified()) {
                // Nothing was read: the previous configuration stays.
                pDoc->SetModifiedFlag(wasModified);
            } else {
                // The contents were touched: fall back to a new document.
                SetDefaultTitle(pDoc);
                pDoc->OnNewDocument();
            }
            return nullptr;
        }
        pDoc->SetPathName(*path);
    }
    // A view may add or remove views while it updates: walk a copy.
    std::vector<CView*> views = pDoc->Views();
    for (CView* pView : views)
        pView->OnInitialUpdate();
    CWinApp* pApp = AfxGetApp();
    // The frame becomes the main window only if the application has none yet.
    if (pApp && !pApp->m_pMainWnd)
        pApp->m_pMainWnd = m_pFrame.get();
    // Without an application object the frame is shown.
    if (makeVisible)
        m_pFrame->ShowWindow(!pApp || pApp->m_nCmdShow != SW_HIDE);
    return pDoc;
}

bool CSingleDocTemplate::SaveAllModified()
{
    return !m_pDocument || m_pDocument->SaveModified();
}

void CSingleDocTemplate::CloseAllDocuments()
{
    if (m_pDocument)
        m_pDocument->OnCloseDocument();
    if (m_pFrame)
        m_pFrame->DestroyWindow();
}
