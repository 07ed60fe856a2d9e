// The listing page of a large folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_site.h"
#include "content/folder_listing.h"
#include "site/request.h"
#include "site/site_settings.h"

namespace {

void BM_BuildFolderListing(benchmark::State& state)
{
    const int entries = static_cast<int>(state.range(0));
    CBenchSite site;
    for (int i = 0; i < entries; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "big/file %05d & more.html", i);
        site.Write(name, "x");
    }
    CSiteSettings settings;
    settings.strRootDir = site.Root();
    settings.strServerName = "127.0.0.1";
    settings.bDisplayIcons = state.range(1) != 0;
    CRequest* pRequest = new CRequest;
    pRequest->m_strUrl = "/big";
    pRequest->m_strFilePath = site.Root() + "/big";

    size_t bytes = 0;
    for (auto _ : state) {
        std::string page = BuildFolderListing(*pRequest, settings);
        bytes = page.size();
        benchmark::DoNotOptimize(page);
    }
    pRequest->DecRef();
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * entries));
    state.counters["page_bytes"] = static_cast<double>(bytes);
    state.SetLabel(settings.bDisplayIcons ? "icons" : "plain");
}
BENCHMARK(BM_BuildFolderListing)->Args({ 10000, 0 })->Args({ 10000, 1 })->Args({ 200, 0 })->Unit(benchmark::kMillisecond);

} // namespace
