#pragma once
// CRequest: the record of one HTTP exchange. The connection fills in what the
// client asked for, the mapping adds the local target, the response records
// its status. It is held by its connection and, once reported as a hit, by the
// document's hit queue; the last holder's DecRef deletes it. It lives on the
// loop thread only, so the count needs no atomics.

#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <string_view>

enum : int {
    CGI_NONE = 0,
    CGI_RUN = 1,
    CGI_PROGRAM = 2,
    CGI_DLL = 4,
};

class CRequest {
public:
    CRequest();
    CRequest(const CRequest&) = delete;
    CRequest& operator=(const CRequest&) = delete;

    // The value of a header, looked up without regard to case; "" when absent.
    std::string GetHeaderValue(std::string_view name) const;

    int IncRef() { return ++m_nRefCount; }
    int DecRef();

    // Frees the body, in memory or in its file, once no one needs it.
    void ReleaseBody();

    std::string m_strPathTranslated;
    std::string m_strPathInfo;
    std::string m_strPeerAddr;
    std::string m_strMethod;
    std::string m_strUrl;
    std::string m_strVersion;
    std::map<std::string, std::string> m_mapHeaders; // names in lower case
    // The body: in m_body while it is small, else in m_hBodyFile, an unlinked
    // temporary file that holds the whole of it from its first byte and
    // becomes the program's standard input (m_body is then empty).
    std::string m_body;
    int m_hBodyFile { -1 };
    int32_t m_nContentLength { 0 };
    std::string m_strFilePath;
    uint32_t m_dwFileAttr { 0 };
    int m_nCgiKind { CGI_NONE };
    std::string m_strQuery;
    int m_nStatus { 0 };
    bool m_bFinished { false };
    time_t m_timeCreated { 0 };
    int m_nRefCount { 1 };
    bool m_bShowMode { false };
    bool m_bDebugMode { false };

    // Live records, for tests and leak checks.
    static long LiveCount();

private:
    ~CRequest();
};
