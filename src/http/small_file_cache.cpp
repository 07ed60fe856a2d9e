#include "http/small_file_cache.h"

#include <ctime>
#include <unistd.h>

#include "http/request_socket.h"

namespace {
// Well above the coarsest clock tick of a file system's time stamps.
constexpr int64_t kSettleNs = 2'000'000'000;
constexpr size_t kMaxFiles = 256;
} // namespace

CSmallFileCache::CSmallFileCache(size_t maxSize, size_t maxFiles, int64_t settleNs)
    : m_nMaxSize(maxSize)
    , m_nMaxFiles(maxFiles)
    , m_nSettleNs(settleNs)
{
}

std::shared_ptr<const CSmallFile> CSmallFileCache::Find(const std::string& path)
{
    CFileStatus status;
    if (!GetFileStatus(path, status) || !status.bRegular || status.nSize > m_nMaxSize)
        return nullptr;
    auto found = m_files.find(path);
    if (found != m_files.end()) {
        if (found->second->status.SameContentAs(status))
            return found->second;
        m_files.erase(found);
    }
    if (!HasSettled(status))
        return nullptr;
    return Read(path);
}

// Reads the file whole; what is kept carries the status of the file that was
// read, which may be newer than the look that sent us here.
std::shared_ptr<const CSmallFile> CSmallFileCache::Read(const std::string& path)
{
    auto file = std::make_shared<CSmallFile>();
    int fd = OpenForSequentialRead(path, file->status);
    if (fd < 0)
        return nullptr;
    bool whole = false;
    if (file->status.nSize <= m_nMaxSize) {
        file->bytes.resize(static_cast<size_t>(file->status.nSize));
        whole = pread(fd, file->bytes.data(), file->bytes.size(), 0) == static_cast<ssize_t>(file->bytes.size());
    }
    close(fd);
    if (!whole || !HasSettled(file->status))
        return nullptr;
    // A site with more small files than there is room for keeps answering;
    // an arbitrary one makes room, and is read again when it is asked for.
    if (m_files.size() >= m_nMaxFiles)
        m_files.erase(m_files.begin());
    m_files[path] = file;
    return file;
}

bool CSmallFileCache::HasSettled(const CFileStatus& status) const
{
    // Reading the clock costs no system call.
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
    return nowNs - status.nStatusChangeNs >= m_nSettleNs;
}

CSmallFileCache& SmallFiles()
{
    static CSmallFileCache s_cache(kSmallBody, kMaxFiles, kSettleNs);
    return s_cache;
}
