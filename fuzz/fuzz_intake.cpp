// The request parser fed whole (in reads of the socket buffer's size, as the
// socket delivers a fast client's bytes) and in pieces of sizes drawn from
// the input: both must leave the same record and the same outcome, and every
// field must stay within the bounds intake sets. No document, no site: the
// parser alone, reading every POST body that fits in memory.

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "http/body_store.h"
#include "site/request.h"
#include "http/request_parser.h"
#include "http/request_socket.h"

namespace {

struct CIntakeResult {
    std::string strMethod, strUrl, strVersion, strQuery, body;
    std::map<std::string, std::string> headers;
    int32_t nContentLength { 0 };
    int nCgiKind { 0 };
    int nRefusal { 0 };
    IntakeResult result { IntakeResult::NeedMore };

    bool operator==(const CIntakeResult&) const = default;
};

// The bounds that hold after every read, whatever the client sent.
void CheckBounds(const CRequestParser& parser, const CRequest& request, IntakeResult result)
{
    FUZZ_CHECK(parser.PendingLineBytes() <= kMaxHeadBytes);
    FUZZ_CHECK(request.m_mapHeaders.size() <= static_cast<size_t>(kMaxHeaderLines));
    size_t headBytes = request.m_strMethod.size() + request.m_strUrl.size() + request.m_strVersion.size() + request.m_strQuery.size();
    for (const auto& [name, value] : request.m_mapHeaders)
        headBytes += name.size() + value.size();
    FUZZ_CHECK(headBytes <= kMaxHeadBytes);
    FUZZ_CHECK(request.m_body.size() <= static_cast<size_t>(kMaxContentLength));
    FUZZ_CHECK(request.m_body.size() <= static_cast<size_t>(std::max<int32_t>(request.m_nContentLength, 0)));
    FUZZ_CHECK(request.m_hBodyFile < 0);
    FUZZ_CHECK((result == IntakeResult::NeedMore) == (parser.Phase() != PHASE_COMPLETE));
    FUZZ_CHECK((result == IntakeResult::Refused) == (parser.RefusalStatus() != 0));
    int refusal = parser.RefusalStatus();
    FUZZ_CHECK(refusal == 0 || refusal == 400 || refusal == 413);
    if (result == IntakeResult::Complete && parser.BodyBytesReceived() > 0)
        FUZZ_CHECK(request.m_body.size() == static_cast<size_t>(request.m_nContentLength));
}

CIntakeResult Feed(const std::string& bytes, const std::vector<size_t>& pieces)
{
    // Bodies that would go to a file are declined: this target touches no disk.
    CRequestParser parser([](CRequest& request) { return static_cast<size_t>(request.m_nContentLength) <= kBodyInMemory; });
    auto* pRequest = new CRequest;
    IntakeResult result = IntakeResult::NeedMore;
    size_t at = 0;
    for (size_t i = 0; at < bytes.size() && result == IntakeResult::NeedMore; ++i) {
        size_t n = std::min<size_t>({ i < pieces.size() ? pieces[i] : kIoBufferSize, bytes.size() - at, kIoBufferSize });
        result = parser.Feed(*pRequest, std::string_view(bytes).substr(at, n));
        at += n;
        CheckBounds(parser, *pRequest, result);
    }

    const CRequest& r = *pRequest;
    CIntakeResult outcome { r.m_strMethod, r.m_strUrl, r.m_strVersion, r.m_strQuery, r.m_body, r.m_mapHeaders,
        r.m_nContentLength, r.m_nCgiKind, parser.RefusalStatus(), result };
    parser.ReleaseBody(pRequest);
    pRequest->DecRef();
    FUZZ_CHECK(CRequest::LiveCount() == 0 && CBodyStore::InMemory() == 0);
    return outcome;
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
    std::string bytes(reinterpret_cast<const char*>(data), size);
    CIntakeResult whole = Feed(bytes, {});
    CIntakeResult split = Feed(bytes, PiecesFor(bytes));
    FUZZ_CHECK(whole == split);
    return 0;
}
