// The URL functions a request passes through: unescaping, the translation
// into a path under the root, the whole mapping on a small tree, and names
// found without regard to case in folders of 10 and of 100,000 entries.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>

#include "bench_site.h"
#include "content/url_mapping.h"
#include "site/request.h"
#include "http/request_socket.h"
#include "platform/folder_names.h"
#include "rules/url_escape.h"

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
        m_site.AgeFolders();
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

// A site copied from a Windows machine an hour ago: "small" holds 10 pages,
// "big" 100,000, named Page000000.html and on.
struct CWindowsSite {
    CWindowsSite()
    {
        for (const char* folder : { "small", "big" }) {
            int count = folder[0] == 's' ? 10 : 100000;
            for (int i = 0; i < count; ++i) {
                char name[64];
                std::snprintf(name, sizeof name, "%s/Page%06d.html", folder, i);
                m_site.Write(name, "x");
            }
        }
        m_site.AgeFolders();
    }
    CBenchSite m_site;
};

CWindowsSite& WindowsSite()
{
    static CWindowsSite site;
    return site;
}

// The mapping of a name in a folder of 10 or 100,000 entries: written
// exactly, in another letter case, or missing; and missing in a folder
// changed just now, whose time cannot be trusted yet (read again at most a
// tenth of the time). The folder's names are read before the timing starts,
// as they are after the first miss.
void BM_MapNameNoCase(benchmark::State& state)
{
    static const char* const kNames[] = { "Page000005.html", "PAGE000005.HTML", "Page-none.html", "Page-none.html" };
    static const char* const kLabels[] = { "exact", "folded", "miss", "miss, folder just changed" };
    CWindowsSite& site = WindowsSite();
    const std::string& root = site.m_site.Root();
    bool big = state.range(0) != 10;
    const std::string folder = big ? "/big" : "/small";
    const std::string url = folder + "/" + kNames[state.range(1)];
    bool changed = state.range(1) == 3;
    if (changed) {
        timespec now[2] = { { 0, UTIME_NOW }, { 0, UTIME_NOW } };
        utimensat(AT_FDCWD, (root + folder).c_str(), now, 0);
    }
    CRequest* pWarm = new CRequest;
    pWarm->m_strUrl = url;
    MapRequest(*pWarm, root);
    pWarm->DecRef();
    unsigned reads = SiteFolderNames().Reads();
    for (auto _ : state) {
        CRequest* pRequest = new CRequest;
        pRequest->m_strUrl = url;
        benchmark::DoNotOptimize(MapRequest(*pRequest, root));
        pRequest->DecRef();
    }
    if (changed) {
        state.counters["reads"] = SiteFolderNames().Reads() - reads;
        site.m_site.AgeFolders();
    } else if (SiteFolderNames().Reads() != reads) {
        state.SkipWithError("the folder was read again");
    }
    state.SetLabel(std::string(kLabels[state.range(1)]) + (big ? ", 100000 entries" : ", 10 entries"));
}
BENCHMARK(BM_MapNameNoCase)->ArgsProduct({ { 10, 100000 }, { 0, 1, 2, 3 } });

// What the first miss in a folder costs: reading its names.
void BM_ReadFolderNames(benchmark::State& state)
{
    const std::string folder = WindowsSite().m_site.Root() + (state.range(0) == 10 ? "/small" : "/big");
    CFolderNameCache cache;
    for (auto _ : state) {
        cache.Clear();
        benchmark::DoNotOptimize(cache.Find(folder, "page-none.html"));
    }
    state.SetLabel(std::to_string(state.range(0)) + " entries, " + std::to_string(cache.Bytes()) + " bytes kept");
}
BENCHMARK(BM_ReadFolderNames)->Arg(10)->Arg(100000)->Unit(benchmark::kMicrosecond);

} // namespace
