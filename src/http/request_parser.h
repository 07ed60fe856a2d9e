#pragma once
// CRequestParser: reads one request from the bytes a client sends, in reads
// of any size, into a request record: the request line, the header lines and
// the body. Each Feed answers whether more bytes are needed, the request is
// complete, or it was refused with a status (a bound broken, a NUL byte, no
// room for the body). It does not own the record it fills, nor the bytes it
// is fed; it owns the store of the body while that arrives.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "http/body_store.h"

class CRequest;

enum ReceptionPhase {
    PHASE_REQUEST_LINE,
    PHASE_HEADERS,
    PHASE_BODY,
    PHASE_COMPLETE,
};

enum class IntakeResult {
    NeedMore,
    Complete,
    Refused,
};

// Bounds on what a client may send: beyond them a request is refused.
constexpr size_t kMaxHeadBytes = 64 * 1024;
constexpr int kMaxHeaderLines = 100;
constexpr int32_t kMaxContentLength = 64 * 1024 * 1024;

class CRequestParser {
public:
    // Asked once the head is in and a POST announces a body: false when the
    // answer is known from the head alone, and the body is then not read.
    // With none given, every such body is read.
    using BodyWanted = std::function<bool(CRequest&)>;

    explicit CRequestParser(BodyWanted bodyWanted = {});

    IntakeResult Feed(CRequest& request, std::string_view bytes);

    ReceptionPhase Phase() const { return m_nPhase; }
    // The status of the refusal: 400, 413 or 503; 0 while none.
    int RefusalStatus() const { return m_nRefusal; }
    size_t BodyBytesReceived() const { return m_bodyStore.Received(); }
    // Bytes of a head line that has not ended yet.
    size_t PendingLineBytes() const { return m_strPartLine.size(); }

    // Frees the body, once no one needs it.
    void ReleaseBody(CRequest* request) { m_bodyStore.Release(request); }

private:
    size_t ReadHead(CRequest& request, std::string_view bytes);
    bool TakeLine(std::string_view bytes, size_t& pos);
    void ParseLine(CRequest& request);
    void StartBody(CRequest& request);
    void CollectBody(CRequest& request, std::string_view bytes);
    void Refuse(int status);
    IntakeResult Result() const;

    BodyWanted m_bodyWanted;
    ReceptionPhase m_nPhase { PHASE_REQUEST_LINE };
    std::string m_strPartLine;
    size_t m_nHeadBytes { 0 };
    int m_nHeaderLines { 0 };
    int m_nRefusal { 0 };
    CBodyStore m_bodyStore;
};
