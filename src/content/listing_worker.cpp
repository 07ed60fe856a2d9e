#include "content/listing_worker.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <unistd.h>
#include <uv.h>

#include "platform/event_loop.h"
#include "platform/file_system.h"

// One listing on its way. The loop thread makes it and frees it; the worker
// only reads the source and writes the page, before it wakes the loop.
class CListingJob {
public:
    CListingSource source;
    std::function<void(CListingPage&&)> onDone;
    CListingPage page;
    std::atomic<bool> bCancelled { false };
    uv_async_t async {};
};

namespace {

CListingPage MakePage(const CListingSource& source)
{
    CListingPage page;
    page.strText = BuildFolderListing(source);
    if (page.strText.size() <= kListingInMemory)
        return page;
    int fd = OpenUnlinkedTempFile();
    if (fd < 0)
        return page; // then it goes from memory, as small ones do
    if (!WriteAll(fd, page.strText) || lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return page;
    }
    page.nFile = fd;
    page.nFileSize = page.strText.size();
    std::string().swap(page.strText);
    return page;
}

// The worker thread and its queue of listings not yet built. It is started
// with the first listing and stopped when the program ends.
class CListingWorker {
public:
    void Queue(CListingJob* pJob)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_queue.push_back(pJob);
        m_wake.notify_one();
    }

    ~CListingWorker()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStopping = true;
            m_wake.notify_one();
        }
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void Run()
    {
        for (;;) {
            CListingJob* pJob = nullptr;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_bStopping || !m_queue.empty(); });
                if (m_bStopping)
                    return; // the loop that would take the pages has ended
                pJob = m_queue.front();
                m_queue.pop_front();
            }
            if (!pJob->bCancelled.load())
                pJob->page = MakePage(pJob->source);
            uv_async_send(&pJob->async);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<CListingJob*> m_queue;
    bool m_bStopping { false };
    std::thread m_thread;
};

CListingWorker& Worker()
{
    static CListingWorker s_worker;
    return s_worker;
}

void OnListingBuilt(uv_async_t* async)
{
    auto* pJob = static_cast<CListingJob*>(async->data);
    if (!pJob->bCancelled.load() && pJob->onDone)
        pJob->onDone(std::move(pJob->page));
    if (pJob->page.nFile >= 0) // a page no one took
        ::close(pJob->page.nFile);
    uv_close(reinterpret_cast<uv_handle_t*>(async),
        [](uv_handle_t* handle) { delete static_cast<CListingJob*>(handle->data); });
}

} // namespace

CListingJob* StartListing(CListingSource source, std::function<void(CListingPage&&)> onDone)
{
    auto* pJob = new CListingJob;
    pJob->source = std::move(source);
    pJob->onDone = std::move(onDone);
    pJob->async.data = pJob;
    if (uv_async_init(GetLoop(), &pJob->async, OnListingBuilt) != 0) {
        // Without a way back the page is built here, as it once was.
        auto done = std::move(pJob->onDone);
        CListingPage page;
        page.strText = BuildFolderListing(pJob->source);
        delete pJob;
        done(std::move(page));
        return nullptr;
    }
    Worker().Queue(pJob);
    return pJob;
}

void CancelListing(CListingJob* pJob)
{
    if (pJob)
        pJob->bCancelled.store(true);
}
