#pragma once
// File and folder names compared without regard to case, as on the Windows
// file systems that sites are made on, over a Linux file system that compares
// them exactly. The exact name always wins; when it is missing, the entry of
// the folder that differs from it in letter case only is taken, and when
// there are several such entries ("Index.htm" and "INDEX.HTM"), the first of
// them in byte order ("INDEX.HTM"), so that the answer never depends on the
// order in which the folder keeps its entries.
//
// Finding such an entry reads the folder. The names read are kept per folder
// and used again until the folder's modification time changes, so that a
// flood of misses in a folder of 100,000 entries reads it once, not once per
// request. A folder changed in the last two seconds may change again without
// its time moving (file systems stamp changes in ticks): it is read again,
// every time when that is cheap, else at most a tenth of the time. What is
// kept is bounded in bytes: the folders used least recently are dropped
// first.
//
// The server and the include program both find names so, through this one
// rule; the server keeps one cache for its life (platform/folder_names.h),
// the include program one for its run.

#include <cstdint>
#include <ctime>
#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/types.h>

// The names of one folder as they were read, with the hashes of
// their folded forms, for finding an entry without regard to case.
class CFolderNames {
public:
    // The entry equal to the name without regard to case: the name itself
    // when the folder holds it, else the first such entry in byte order;
    // empty when there is none.
    std::string_view Find(std::string_view name) const;

private:
    friend class CFolderNameCache;
    struct Entry {
        size_t nHash;     // of the folded name
        uint32_t nOffset; // of the name in m_strNames
        uint32_t nLength;
    };
    std::string_view Name(const Entry& entry) const;

    std::string m_strNames;
    std::vector<Entry> m_entries; // by hash, then by name
};

class CFolderNameCache {
public:
    static constexpr size_t kDefaultBudget = 16 * 1024 * 1024;

    explicit CFolderNameCache(size_t nBudgetBytes = kDefaultBudget);

    // The names of the folder, read again when it has changed since they
    // were kept. Valid until the next call on the cache; nullptr when the
    // folder cannot be read.
    const CFolderNames* Names(const std::string& folder);

    // One reading of a folder's names, made apart from any cache.
    struct Folder;
    // Reads the folder's names into a reading of its own. It touches nothing
    // shared, so that a thread other than the cache's may do the reading
    // (a folder of 100,000 names takes tens of milliseconds) and hand the
    // result to the cache's thread for Keep. False when the folder cannot be
    // read.
    static bool ReadFolder(const std::string& folder, Folder& read);
    // True when Names would read the folder now, its names not being kept or
    // no longer to be trusted, rather than answer from what is kept.
    bool NeedsRead(const std::string& folder);
    // True when Names would read the folder now and it is large enough
    // (some thousands of names) that reading it on another thread first
    // costs less than reading it here.
    bool ShouldReadElsewhere(const std::string& folder);
    // Takes in a reading of ReadFolder as if Names had made it: the next
    // Names of the folder answers from it unless the folder has changed
    // since.
    void Keep(const std::string& folder, Folder&& read);

    // The entry of the folder equal to the name without regard to case (see
    // CFolderNames::Find); nullopt when the folder cannot be read.
    std::optional<std::string> Find(const std::string& folder, std::string_view name);

    // For tests and benchmarks: folder reads so far, bytes kept, and
    // forgetting everything.
    unsigned Reads() const { return m_nReads; }
    size_t Bytes() const { return m_nBytes; }
    void Clear();

    struct Folder {
        dev_t dev { 0 };
        ino_t ino { 0 };
        timespec timeModified {};
        // Read so soon after its last change that a change in the same tick
        // of the file system's clock would not show in its time: not trusted.
        bool bRacy { false };
        int64_t nReadAt { 0 };    // monotonic nanoseconds
        int64_t nReadNanos { 0 }; // how long reading it took
        CFolderNames names;
        size_t nBytes { 0 };
        std::list<std::string>::iterator lru;
    };

private:
    Folder* Lookup(const std::string& folder);
    static bool IsUsable(const Folder& kept, const struct stat& st);
    const CFolderNames* Store(const std::string& folder, Folder&& read);
    void Forget(const std::string& folder);
    void KeepWithinBudget();

    size_t m_nBudget;
    size_t m_nBytes { 0 };
    unsigned m_nReads { 0 };
    std::unordered_map<std::string, Folder> m_folders;
    std::list<std::string> m_lru; // most recently used first
    // One larger than the budget, until the next call; or, handed in by
    // Keep and not yet asked for, until the next Names of its folder.
    Folder m_oversize;
    std::string m_strOversize;
    bool m_bOversizeHandedIn { false };
};

// Gives the components of a full path below the root the letter case of the
// entries they name, folder by folder from the root down, wherever the exact
// name is missing. It stops at the first component that no entry matches or
// that is a file, and leaves the rest as it is (extra path after a program,
// or a miss). The path must lie below the root and hold no "." or ".."
// component (TranslatePath's result), so a match can only ever be an entry
// of a folder already on the path. A caller that knows that the first
// nFolderLength bytes of the path are an existing folder whose next
// component is missing as written says so, and the walk starts there. True
// when a component was changed.
//
// With pFolderToRead, the walk stops at a folder whose names are to be read
// elsewhere first (ShouldReadElsewhere): the folder goes there, the answer
// is false, and the path, perhaps changed in part, is to be matched again
// from the start once the names are kept.
bool MatchNamesNoCase(const std::string& root, std::string& path, CFolderNameCache& cache, size_t nFolderLength = 0,
    std::string* pFolderToRead = nullptr);
