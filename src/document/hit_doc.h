#pragma once
// CHitDoc: one row of the hit list: a requested document, or one kind of
// failure, with its hit count, last hit time, last referrer and last URL.

#include <ctime>
#include <string>

class CRequest;

// The update hint a document sends its views for every reported hit; the hint
// object is the request.
constexpr long HINT_HIT = 108;

class CHitDoc {
public:
    CHitDoc() = default;
    explicit CHitDoc(const CRequest& request);

    void SetPath(const std::string& path);

    // Rows are the same when name and folder are equal, ignoring case.
    bool SameRow(const CHitDoc& other) const;

    // A status that answers with the document: whole, or a part of a file
    // (a sought video, a resumed download), which shares the file's row.
    static bool IsDocumentStatus(int status) { return status == 200 || status == 206; }

    // A document record (a file, a folder or a program) rather than a status.
    bool IsDocument() const { return IsDocumentStatus(m_nStatus) || (m_nStatus == 0 && m_bCgi); }

    std::string m_strName;
    std::string m_strFolder;
    std::string m_strReferer;
    std::string m_strUrl;
    time_t m_timeLastHit { 0 };
    bool m_bFolder { false };
    bool m_bCgi { false };
    int m_nHits { 1 };
    int m_nStatus { 0 };
};
