#pragma once
// The document/view base: a document holds the modified flag, its path name,
// its title and the views that show it; UpdateAllViews reaches every view
// synchronously. The window and the tests are views.
//
// A document also knows how it is created, loaded and saved, as a
// single-document program expects: New prepares an empty document, Open reads
// a file through Serialize, Save writes one, and a modified document asks to
// be saved first, but only when a window is there to ask in.

#include <string>
#include <vector>

class CArchive;
class CDocument;
class CFrameWnd;

class CView {
public:
    virtual ~CView();
    // Called by the document for every update. The hint object's meaning
    // depends on the hint.
    virtual void OnUpdate(CView* pSender, long lHint, void* pHint) = 0;
    // Called each time the frame shows a configuration that was just created
    // or opened (not after a failed open), before the frame is shown.
    virtual void OnInitialUpdate() {}
    CDocument* GetDocument() const { return m_pDocument; }

private:
    friend class CDocument;
    CDocument* m_pDocument { nullptr };
};

class CDocument {
public:
    CDocument() = default;
    virtual ~CDocument();
    CDocument(const CDocument&) = delete;
    CDocument& operator=(const CDocument&) = delete;

    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& Views() const { return m_viewList; }
    void UpdateAllViews(CView* pSender, long lHint = 0, void* pHint = nullptr);

    bool IsModified() const { return m_bModified; }
    void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

    const std::string& GetPathName() const { return m_strPathName; }
    // Records the file the document belongs to and titles the document with
    // the file's name; the path also goes to the recent-file list.
    virtual void SetPathName(const std::string& path, bool addToRecent = true);

    const std::string& GetTitle() const { return m_strTitle; }
    // Stores the title and renews the caption of the frame.
    virtual void SetTitle(const std::string& title);

    // The frame that shows the document (none in most tests).
    CFrameWnd* GetFrame() const { return m_pFrame; }
    void SetFrame(CFrameWnd* pFrame) { m_pFrame = pFrame; }

    // Creation, loading and saving. OnNewDocument clears the contents, the
    // path and the modified flag. OnOpenDocument reads the file: it marks the
    // document modified, lets Serialize load it unless the file is empty, and
    // clears the flag on success; on failure the reason has been shown and the
    // flag stays set when the contents were touched. OnSaveDocument writes a
    // new file beside the old one and renames it over it, so a failed save
    // never leaves a truncated file; the flag is cleared only on success.
    virtual bool OnNewDocument();
    virtual bool OnOpenDocument(const std::string& path);
    virtual bool OnSaveDocument(const std::string& path);
    virtual void OnCloseDocument();
    virtual void DeleteContents() {}
    virtual void Serialize(CArchive& ar);

    // Save and Save As. DoSave with an empty path (or replace set) asks for a
    // name first; false when the user cancelled or the save failed.
    bool DoFileSave();
    bool DoSave(const std::string& path, bool replace = true);

    // Asks whether to save a modified document, when a window is there: Yes
    // saves (false if that fails), No goes on, Cancel stops. Without a window
    // nobody can answer, and the document is left as it is.
    virtual bool SaveModified();

    // A menu command the document handles; false when it is not one of its.
    virtual bool OnCommand(unsigned id);

private:
    std::vector<CView*> m_viewList;
    bool m_bModified { false };
    std::string m_strPathName;
    std::string m_strTitle;
    CFrameWnd* m_pFrame { nullptr };
};

// The name of a file without its folder, as documents are titled.
std::string FileTitle(const std::string& path);
