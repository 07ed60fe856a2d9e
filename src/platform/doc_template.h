#pragma once
// CSingleDocTemplate: one document type shown in one frame. It creates the
// frame and the document the first time they are needed and reuses them
// afterwards: New and Open act on the one document, after asking to save a
// modified one. The document's description is a string-table text whose
// fields are separated by line feeds.

#include <functional>
#include <memory>
#include <string>

class CDocument;
class CFrameWnd;

class CSingleDocTemplate {
public:
    using DocumentFactory = std::function<std::unique_ptr<CDocument>()>;
    using FrameFactory = std::function<std::unique_ptr<CFrameWnd>()>;

    // Fields of the description, in order.
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName,
    };

    CSingleDocTemplate(unsigned resourceId, DocumentFactory makeDocument, FrameFactory makeFrame);
    ~CSingleDocTemplate();

    std::string GetDocString(DocStringIndex index) const;

    // New (no path) or Open. The document or none: none when the user
    // cancelled the save prompt, the frame could not be created, or the file
    // could not be loaded. A failed load that left the document modified
    // falls back to a new document under the default title; one that left it
    // untouched keeps the previous document as it was.
    CDocument* OpenDocumentFile(const std::string* path, bool makeVisible = true);

    void SetDefaultTitle(CDocument* pDoc) const;

    CDocument* GetDocument() const { return m_pDocument.get(); }
    CFrameWnd* GetFrame() const { return m_pFrame.get(); }

    // Asks to save the document when it is modified (see SaveModified).
    bool SaveAllModified();
    // Closes the document and destroys the frame.
    void CloseAllDocuments();

private:
    bool CreateFrame();

    unsigned m_nResourceId;
    DocumentFactory m_makeDocument;
    FrameFactory m_makeFrame;
    std::unique_ptr<CFrameWnd> m_pFrame;
    std::unique_ptr<CDocument> m_pDocument;
};
