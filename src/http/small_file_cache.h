#pragma once
// CSmallFileCache: the bytes of small files answered recently, so that a page
// asked for again and again is answered without opening it. An entry is used
// only while a look at its path finds the file as it was when it was read
// (the same file, size, last change and last status change). A file changed
// in the last moments is not kept: a second change within the same tick of
// the file system's clock would leave all of those as they were. It owns the
// copies it keeps; an answer on its way shares the copy it sends, so that
// dropping an entry never takes bytes from under it. Loop thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/file_system.h"

struct CSmallFile {
    CFileStatus status;
    std::string bytes;
};

class CSmallFileCache {
public:
    // Files of up to maxSize bytes are kept, maxFiles of them at most; one
    // whose status changed less than settleNs ago is read but not kept.
    CSmallFileCache(size_t maxSize, size_t maxFiles, int64_t settleNs);

    // The regular file at the path as it is now, from the cache or read and
    // kept; nothing when it is larger than the bound, is not a regular file,
    // has changed too recently, or cannot be read whole (the caller then
    // opens it as any other file).
    std::shared_ptr<const CSmallFile> Find(const std::string& path);

    size_t Count() const { return m_files.size(); }
    // Tests that want files written a moment ago answered from memory set 0.
    void SetSettleTime(int64_t settleNs) { m_nSettleNs = settleNs; }
    int64_t SettleTime() const { return m_nSettleNs; }

private:
    std::shared_ptr<const CSmallFile> Read(const std::string& path);
    bool HasSettled(const CFileStatus& status) const;

    size_t m_nMaxSize;
    size_t m_nMaxFiles;
    int64_t m_nSettleNs;
    std::unordered_map<std::string, std::shared_ptr<const CSmallFile>> m_files;
};

// The server's cache, for the answers of its connections.
CSmallFileCache& SmallFiles();
