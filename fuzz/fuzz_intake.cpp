// Request intake fed whole (in reads of the buffer's size, as the socket
// delivers a fast client's bytes) and in pieces of sizes drawn from the
// input: both must leave the same record and the same answer, and every
// field must stay within the bounds intake sets.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "document/ostrelin_doc.h"
#include "fuzz_check.h"
#include "site/request.h"
#include "http/request_socket.h"
#include "platform/clock.h"
#include "platform/event_loop.h"

namespace {

struct CIntakeResult {
    std::string strMethod, strUrl, strVersion, strQuery, body, strFilePath, strOut;
    std::map<std::string, std::string> headers;
    int32_t nContentLength { 0 };
    int nStatus { 0 };
    int nCgiKind { 0 };
    bool bComplete { false };

    bool operator==(const CIntakeResult&) const = default;
};

COstrelinDoc& Doc()
{
    static COstrelinDoc* s_pDoc = [] {
        auto* pDoc = new COstrelinDoc;
        pDoc->m_strRootDir = FuzzSiteRoot();
        pDoc->m_strServerName = "fuzzhost";
        pDoc->m_bAllowListing = true;
        return pDoc;
    }();
    return *s_pDoc;
}

bool InsideRoot(const std::string& path, const std::string& root)
{
    return path == root || (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// The bounds that hold after every read, whatever the client sent.
void CheckBounds(const CRequestSocket& socket)
{
    const CRequest& request = *socket.m_pRequest;
    FUZZ_CHECK(socket.m_strPartLine.size() <= kMaxHeadBytes);
    FUZZ_CHECK(request.m_mapHeaders.size() <= static_cast<size_t>(kMaxHeaderLines));
    size_t headBytes = request.m_strMethod.size() + request.m_strUrl.size() + request.m_strVersion.size() + request.m_strQuery.size();
    for (const auto& [name, value] : request.m_mapHeaders)
        headBytes += name.size() + value.size();
    FUZZ_CHECK(headBytes <= kMaxHeadBytes);
    FUZZ_CHECK(request.m_body.size() <= static_cast<size_t>(kMaxContentLength));
    FUZZ_CHECK(request.m_body.size() <= static_cast<size_t>(std::max<int32_t>(request.m_nContentLength, 0)));
    FUZZ_CHECK(socket.m_nOutLen >= 0 && static_cast<size_t>(socket.m_nOutLen) <= socket.m_ioBuf.size());
    if (!request.m_strFilePath.empty())
        FUZZ_CHECK(InsideRoot(request.m_strFilePath, Doc().m_strRootDir));
}

CIntakeResult Feed(const std::string& bytes, const std::vector<size_t>& pieces)
{
    COstrelinDoc& doc = Doc();
    auto* pSocket = new CRequestSocket(&doc);
    pSocket->m_pRequest = new CRequest;
    size_t at = 0;
    for (size_t i = 0; at < bytes.size() && pSocket->m_nPhase != PHASE_COMPLETE; ++i) {
        size_t n = std::min<size_t>({ i < pieces.size() ? pieces[i] : kIoBufferSize, bytes.size() - at, kIoBufferSize });
        std::memcpy(pSocket->m_ioBuf.data(), bytes.data() + at, n);
        pSocket->ProcessReceived(static_cast<int>(n));
        at += n;
        CheckBounds(*pSocket);
    }

    const CRequest& r = *pSocket->m_pRequest;
    CIntakeResult result { r.m_strMethod, r.m_strUrl, r.m_strVersion, r.m_strQuery, r.m_body, r.m_strFilePath,
        std::string(pSocket->m_ioBuf.data(), static_cast<size_t>(pSocket->m_nOutLen)), r.m_mapHeaders,
        r.m_nContentLength, r.m_nStatus, r.m_nCgiKind, pSocket->m_nPhase == PHASE_COMPLETE };
    pSocket->CloseBodySource();
    pSocket->EndConnection();
    while (doc.ProcessHitQueue()) {
    }
    // One pass of the loop, as the server makes between notifications: the
    // handles closed with the connection are released in it.
    uv_run(GetLoop(), UV_RUN_NOWAIT);
    FUZZ_CHECK(CRequest::LiveCount() == 0 && CRequestSocket::LiveCount() == 0);
    return result;
}

// Piece sizes from a hash of the input, so that a reproducer splits the same
// way every time and the request bytes are the whole input.
std::vector<size_t> PiecesFor(const std::string& bytes)
{
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 1099511628211ull;
    std::mt19937_64 random(hash);
    std::vector<size_t> pieces;
    for (size_t total = 0; total < bytes.size();) {
        // Mostly small pieces, where line assembly across reads is tested.
        size_t n = random() % 4 == 0 ? 1 + random() % kIoBufferSize : 1 + random() % 8;
        pieces.push_back(n);
        total += n;
    }
    return pieces;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SetFixedTime(927640989); // the Date header must not change between feeds
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CIntakeResult whole = Feed(bytes, {});
    CIntakeResult split = Feed(bytes, PiecesFor(bytes));
    FUZZ_CHECK(whole == split);
    return 0;
}
