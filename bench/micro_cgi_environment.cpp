// The environment of a CGI program, built for every launch: a browser's
// request with its usual dozen headers, and one with a hundred.

#include <benchmark/benchmark.h>

#include <string>

#include "cgi/cgi_environment.h"
#include "site/request.h"

namespace {

// Returns a request with eleven fixed headers plus extraHeaders generated ones. The caller holds
// the reference that comes with new and must drop it with DecRef.
CRequest* BrowserRequest(int extraHeaders)
{
    auto* request = new CRequest;
    request->m_strMethod = "POST";
    request->m_strUrl = "/cgi-bin/form.pl/extra/path";
    request->m_strQuery = "name=value&other=thing";
    request->m_strPeerAddr = "127.0.0.1";
    request->m_strPathInfo = "/extra/path";
    request->m_strPathTranslated = "/home/user/site/extra/path";
    request->m_nContentLength = 27;
    request->m_mapHeaders = {
        { "host", "ostrelin" },
        { "user-agent", "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36" },
        { "accept", "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,*/*;q=0.8" },
        { "accept-language", "en-GB,en;q=0.9" },
        { "accept-encoding", "gzip, deflate" },
        { "referer", "http://ostrelin/cgi-bin/form.pl" },
        { "content-type", "application/x-www-form-urlencoded" },
        { "content-length", "27" },
        { "cookie", "session=0123456789abcdef0123456789abcdef; theme=dark" },
        { "connection", "close" },
        { "upgrade-insecure-requests", "1" },
    };
    // The index in the name keeps the keys distinct, so the map grows by exactly extraHeaders: 11
    // + 89 gives 100.
    for (int i = 0; i < extraHeaders; ++i)
        request->m_mapHeaders["x-extra-header-" + std::to_string(i)] = "some value of a header " + std::to_string(i);
    return request;
}

void BM_BuildCgiEnvironment(benchmark::State& state)
{
    CRequest* request = BrowserRequest(static_cast<int>(state.range(0)));
    CCgiServerFacts server { "/home/user/site", "ostrelin", 80, "/usr" };
    // One request serves the whole run, while the variables and the block are built anew in each
    // pass, so the time covers both, together with the destruction of env.
    for (auto _ : state) {
        CCgiEnvironment env = BuildCgiEnvironment(*request, server);
        benchmark::DoNotOptimize(env.MakeBlock());
    }
    state.SetLabel(std::to_string(request->m_mapHeaders.size()) + " headers");
    // Comes after the label has read the header count, since the request may be gone once its
    // reference is dropped.
    request->DecRef();
}
BENCHMARK(BM_BuildCgiEnvironment)->Arg(0)->Arg(89);

} // namespace
