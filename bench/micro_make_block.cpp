// The environment block of a CGI program on its own, from the variables of
// a browser's form request (micro_cgi_environment.cpp measures building the
// variables and the block together).

#include <benchmark/benchmark.h>

#include <string>

#include "cgi/cgi_environment.h"
#include "site/request.h"

namespace {

// The unnamed namespace keeps this apart from the function of the same name in
// micro_cgi_environment.cpp, which builds a different request. The caller owns the reference and
// ends it with DecRef.
CRequest* BrowserRequest()
{
    CRequest* pRequest = new CRequest;
    pRequest->m_strMethod = "POST";
    pRequest->m_strUrl = "/cgi-bin/form.pl";
    pRequest->m_strVersion = "HTTP/1.0";
    pRequest->m_strQuery = "name=J%C3%BCrgen+M%C3%BCller&topic=benchmarks";
    pRequest->m_strPeerAddr = "127.0.0.1";
    pRequest->m_strFilePath = "/home/user/site/cgi-bin/form.pl";
    pRequest->m_strPathInfo = "/extra/path";
    pRequest->m_strPathTranslated = "/home/user/site/extra/path";
    pRequest->m_nContentLength = 27;
    pRequest->m_body = "first=one&second=two&x=%20";
    pRequest->m_mapHeaders = {
        { "host", "127.0.0.1" },
        { "user-agent", "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0" },
        { "accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8" },
        { "accept-language", "en-US,en;q=0.5" },
        { "accept-encoding", "gzip, deflate, br" },
        { "referer", "http://127.0.0.1/form.html" },
        { "content-type", "application/x-www-form-urlencoded" },
        { "content-length", "27" },
        { "cookie", "session=0123456789abcdef; theme=dark" },
    };
    return pRequest;
}

CCgiServerFacts Server()
{
    return { "/home/user/site", "127.0.0.1", 80, "/usr" };
}

// The block of those variables, NUL-separated.
void BM_MakeBlock(benchmark::State& state)
{
    CRequest* pRequest = BrowserRequest();
    // Built once, outside the timed loop. The facts returned by Server() last only until the end
    // of this statement, so the environment must not refer back to them.
    CCgiEnvironment environment = BuildCgiEnvironment(*pRequest, Server());
    // The request is given up before the loop, so MakeBlock has to work from environment alone.
    pRequest->DecRef();
    // DoNotOptimize keeps the compiler from dropping a block that nothing reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(environment.MakeBlock());
    // ByteCount is taken once and multiplied by the passes, which holds because environment does
    // not change between them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * environment.ByteCount()));
    state.counters["entries"] = static_cast<double>(environment.Entries().size());
}
BENCHMARK(BM_MakeBlock);

} // namespace
