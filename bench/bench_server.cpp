// A bare server for measurements: one server document on a root folder and a
// port, the hit queue drained on idle passes, and the libuv loop, without the
// program's start-up and window around it. It binds 127.0.0.1 unless
// OSTRELIN_LISTEN_ADDRESS says otherwise, prints "listening on N" once it
// listens, and stops cleanly on SIGTERM or SIGINT.
//
// Usage: bench_server ROOT PORT

#include <cstdio>
#include <cstdlib>
#include <string>

#include <uv.h>

#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/event_loop.h"
#include "platform/file_system.h"
#include "platform/idle.h"

namespace {

COstrelinDoc* g_pDoc = nullptr;

// The root as the engine wants it: absolute, "/" separators, no trailing "/".
std::string RootFolder(const char* text)
{
    std::string full;
    if (!GetFullPathName(text, full))
        return {};
    while (full.size() > 1 && full.back() == '/')
        full.pop_back();
    return full;
}

void OnStopSignal(uv_signal_t* handle, int)
{
    if (g_pDoc)
        g_pDoc->StopListening();
    uv_close(reinterpret_cast<uv_handle_t*>(handle), nullptr);
    uv_stop(GetLoop());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ROOT PORT\n", argv[0]);
        return 2;
    }
    setenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1", 0);
    AfxSocketInit();
    RaiseDescriptorLimit();

    COstrelinDoc doc;
    g_pDoc = &doc;
    doc.m_strRootDir = RootFolder(argv[1]);
    doc.m_nPort = std::atoi(argv[2]);
    doc.m_strServerName = "127.0.0.1";
    doc.m_bAllowListing = true;
    if (doc.m_strRootDir.empty() || GetFileAttributes(doc.m_strRootDir) == INVALID_FILE_ATTRIBUTES) {
        std::fprintf(stderr, "no such folder: %s\n", argv[1]);
        return 2;
    }

    // As the program does: the queue is drained on idle, at most its whole
    // length per pass, so it keeps up under load without spinning on
    // requests that are still being answered.
    CIdleDriver idle([&doc](long) { return doc.ProcessHitQueue(); },
        [&doc] { return static_cast<long>(doc.HitQueueLength()) + 1; });

    uv_signal_t sigTerm {};
    uv_signal_t sigInt {};
    uv_signal_init(GetLoop(), &sigTerm);
    uv_signal_init(GetLoop(), &sigInt);
    uv_signal_start(&sigTerm, OnStopSignal, SIGTERM);
    uv_signal_start(&sigInt, OnStopSignal, SIGINT);

    if (!doc.StartListening())
        return 1;
    std::printf("listening on %u\n", doc.ListeningPort());
    std::fflush(stdout);

    uv_run(GetLoop(), UV_RUN_DEFAULT);
    g_pDoc = nullptr;
    return 0;
}
