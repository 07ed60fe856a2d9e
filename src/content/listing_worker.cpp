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
#include "platform/folder_names.h"

// One job on its way: a listing, or the reading of a folder's names. The
// loop thread makes it and frees it; the worker only does its work, before
// it wakes the loop, and touches nothing the loop uses meanwhile.
class CListingJob {
public:
    virtual ~CListingJob() = default;
    // On the worker, unless the job was cancelled before it began.
    virtual void Work() = 0;
    // On the loop thread, once the work is done or skipped.
    virtual void Finish() = 0;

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

class CPageJob : public CListingJob {
public:
    CPageJob(CListingSource source, std::function<void(CListingPage&&)> onDone)
        : m_source(std::move(source))
        , m_onDone(std::move(onDone))
    {
    }

    void Work() override { m_page = MakePage(m_source); }

    void Finish() override
    {
        if (!bCancelled.load() && m_onDone)
            m_onDone(std::move(m_page));
        if (m_page.nFile >= 0) // a page no one took
            ::close(m_page.nFile);
    }

    // When there is no way back from the worker, the page is built here.
    CListingPage BuildHere() const
    {
        CListingPage page;
        page.strText = BuildFolderListing(m_source);
        return page;
    }
    std::function<void(CListingPage&&)> TakeOnDone() { return std::move(m_onDone); }

private:
    CListingSource m_source;
    std::function<void(CListingPage&&)> m_onDone;
    CListingPage m_page;
};

// The names are kept even when no one waits for them any more: the next
// request for the folder finds them.
class CNamesJob : public CListingJob {
public:
    CNamesJob(std::string folder, std::function<void()> onKept)
        : m_strFolder(std::move(folder))
        , m_onKept(std::move(onKept))
    {
    }

    void Work() override { m_bRead = CFolderNameCache::ReadFolder(m_strFolder, m_read); }

    void Finish() override
    {
        if (m_bRead)
            SiteFolderNames().Keep(m_strFolder, std::move(m_read));
        if (!bCancelled.load())
            m_onKept();
    }

private:
    std::string m_strFolder;
    std::function<void()> m_onKept;
    CFolderNameCache::Folder m_read;
    bool m_bRead { false };
};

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
                pJob->Work();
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

void OnJobDone(uv_async_t* async)
{
    auto* pJob = static_cast<CListingJob*>(async->data);
    pJob->Finish();
    uv_close(reinterpret_cast<uv_handle_t*>(async),
        [](uv_handle_t* handle) { delete static_cast<CListingJob*>(handle->data); });
}

// Hands the job to the worker; false, the job untouched, when there is no
// way back to the loop.
bool Queue(CListingJob* pJob)
{
    pJob->async.data = pJob;
    if (uv_async_init(GetLoop(), &pJob->async, OnJobDone) != 0)
        return false;
    Worker().Queue(pJob);
    return true;
}

} // namespace

CListingJob* StartListing(CListingSource source, std::function<void(CListingPage&&)> onDone)
{
    auto* pJob = new CPageJob(std::move(source), std::move(onDone));
    if (!Queue(pJob)) {
        // Without a way back the page is built here, as it once was.
        auto done = pJob->TakeOnDone();
        CListingPage page = pJob->BuildHere();
        delete pJob;
        done(std::move(page));
        return nullptr;
    }
    return pJob;
}

CListingJob* ReadFolderNames(std::string folder, std::function<void()> onKept)
{
    auto* pJob = new CNamesJob(std::move(folder), std::move(onKept));
    if (!Queue(pJob)) {
        delete pJob;
        return nullptr;
    }
    return pJob;
}

void CancelListing(CListingJob* pJob)
{
    if (pJob)
        pJob->bCancelled.store(true);
}
