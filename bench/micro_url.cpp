// The URL functions a request passes through: unescaping, the translation
// into a path under the root, and the whole mapping on a small tree.

#include <benchmark/benchmark.h>

#include <string>

#include "bench_site.h"
#include "content/url_mapping.h"
#include "http/request.h"
#include "http/request_socket.h"

namespace {

void BM_UnescapeUrl(benchmark::State& state)
{
    const std::string plain = "/docs/reference/getting-started/index.html";
    const std::string escaped = "/docs/my%20files/na%C3%AFve%20%26%20co/r%C3%A9sum%C3%A9%2B%25.html";
    const std::string& url = state.range(0) ? escaped : plain;
    for (auto _ : state)
        benchmark::DoNotOptimize(UnescapeUrl(url, false));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * url.size()));
    state.SetLabel(state.range(0) ? "escaped" : "plain");
}
BENCHMARK(BM_UnescapeUrl)->Arg(0)->Arg(1);

void BM_TranslatePath(benchmark::State& state)
{
    const std::string root = "/home/user/sites/example";
    const std::string url = state.range(0) ? "/docs/./old/../reference//index.html" : "/docs/reference/index.html";
    for (auto _ : state) {
        std::string path = url;
        benchmark::DoNotOptimize(TranslatePath(root, path));
        benchmark::DoNotOptimize(path);
    }
    state.SetLabel(state.range(0) ? "dots" : "plain");
}
BENCHMARK(BM_TranslatePath)->Arg(0)->Arg(1);

struct CMappingSite {
    CMappingSite()
    {
        m_site.Write("index.html", "home");
        m_site.Write("docs/index.html", "docs");
        m_site.Write("docs/page.html", "page");
        m_site.Write("cgi-bin/hello.pl", "print 1;\n");
        m_site.Write("pics/a.gif", "GIF89a");
    }
    CBenchSite m_site;
};

// One mapping per row of the table: a file, a folder with its default
// document, a program with extra path, a miss.
void BM_MapRequest(benchmark::State& state)
{
    static const char* const kUrls[] = { "/docs/page.html", "/docs", "/cgi-bin/hello.pl/extra/path", "/no/such/file.html" };
    static const char* const kLabels[] = { "file", "folder", "program+path", "missing" };
    CMappingSite site;
    const std::string url = kUrls[state.range(0)];
    for (auto _ : state) {
        CRequest* pRequest = new CRequest;
        pRequest->m_strUrl = url;
        benchmark::DoNotOptimize(MapRequest(*pRequest, site.m_site.Root()));
        pRequest->DecRef();
    }
    state.SetLabel(kLabels[state.range(0)]);
}
BENCHMARK(BM_MapRequest)->DenseRange(0, 3);

} // namespace
