// Request intake: a browser's request fed to the request parser alone, and
// to a connection on a site through dispatch, the way reads from the socket
// leave it, with no socket at all.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "bench_site.h"
#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "http/request_parser.h"
#include "http/request_socket.h"
#include "platform/event_loop.h"

namespace {

// What a current browser sends for a page, 460 bytes or so.
const std::string kHead = "GET /docs/index.html HTTP/1.0\r\n"
                          "Host: 127.0.0.1\r\n"
                          "User-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0\r\n"
                          "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8\r\n"
                          "Accept-Language: en-US,en;q=0.5\r\n"
                          "Accept-Encoding: gzip, deflate, br\r\n"
                          "Referer: http://127.0.0.1/docs/\r\n"
                          "Connection: keep-alive\r\n"
                          "Upgrade-Insecure-Requests: 1\r\n";

struct CIntakeSite {
    CIntakeSite()
    {
        m_site.Write("docs/index.html", std::string(1024, 'x'));
        m_site.AgeFolders();
        m_doc.m_strRootDir = m_site.Root();
        m_doc.m_strServerName = "127.0.0.1";
    }
    CBenchSite m_site;
    COstrelinDoc m_doc;
};

// Feeds the bytes to a parser in reads of at most `piece` bytes.
void ParseOnce(const std::string& bytes, size_t piece)
{
    CRequestParser parser;
    auto* pRequest = new CRequest;
    IntakeResult result = IntakeResult::NeedMore;
    for (size_t at = 0; at < bytes.size() && result == IntakeResult::NeedMore; at += piece)
        result = parser.Feed(*pRequest, std::string_view(bytes).substr(at, std::min(piece, bytes.size() - at)));
    benchmark::DoNotOptimize(result);
    pRequest->DecRef();
}

// Feeds the bytes to a connection in reads of at most `piece` bytes, then
// tears it down and lets the hit queue release the record.
void FeedOnce(COstrelinDoc& doc, const std::string& bytes, size_t piece)
{
    auto* pSocket = new CRequestSocket(&doc);
    for (size_t at = 0; at < bytes.size() && pSocket->Phase() != PHASE_COMPLETE; at += piece)
        pSocket->ProcessReceived(std::string_view(bytes).substr(at, std::min(piece, bytes.size() - at)));
    benchmark::DoNotOptimize(pSocket->PendingOutput().size());
    pSocket->CloseBodySource();
    pSocket->EndConnection();
    while (doc.ProcessHitQueue()) {
    }
    // The loop pass that releases the handles the connection closed.
    uv_run(GetLoop(), UV_RUN_NOWAIT);
}

// The head alone, by the parser: line assembly, the request line, the
// headers, in one read and in reads of 64 bytes.
void BM_IntakeHeadLines(benchmark::State& state)
{
    const std::string request = kHead + "\r\n";
    for (auto _ : state)
        ParseOnce(request, static_cast<size_t>(state.range(0)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * request.size()));
}
BENCHMARK(BM_IntakeHeadLines)->Arg(1024)->Arg(64);

// The whole request through dispatch: intake, mapping, opening the file and
// composing the head of the answer.
void BM_IntakeAndDispatch(benchmark::State& state)
{
    CIntakeSite site;
    const std::string request = kHead + "\r\n";
    for (auto _ : state)
        FeedOnce(site.m_doc, request, static_cast<size_t>(state.range(0)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_IntakeAndDispatch)->Arg(1024)->Arg(64);

} // namespace
