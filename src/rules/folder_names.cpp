#include "rules/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "rules/utf8.h"

namespace {

// File systems stamp a change with a clock that moves in ticks (a few
// milliseconds on ext4, two seconds on FAT). A folder read within a tick of
// its last change may change again without its time moving; it is read again
// until that can no longer happen.
constexpr time_t kRacySeconds = 2;

// A folder that takes long to read is not read again on every lookup while
// its time cannot be trusted, or a flood of misses in a folder of 100,000
// entries just copied would stall the loop: it is read again once ten times
// its reading time has passed, so that reading takes at most a tenth of the
// loop's time, and a change made within the tick of the last read shows
// that much later at most. A folder read in under a millisecond is read
// again every time.
constexpr int64_t kRereadFactor = 10;
constexpr int64_t kCheapReadNanos = 1000000;

int64_t MonotonicNanos()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// A folder whose names take long enough to read that handing the reading to
// another thread costs less. Its size tells: ext4, XFS, btrfs and tmpfs grow
// a folder with its entries, and at this size it holds some thousands of
// names, which take about a millisecond to read.
constexpr off_t kLargeFolderBytes = 64 * 1024;

// What keeping one folder costs besides its names and entries: the map node,
// the key, the list node.
constexpr size_t kFolderOverhead = 160;

size_t HashOf(std::string_view folded)
{
    return std::hash<std::string_view> {}(folded);
}

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool IsFolder(const std::string& path, struct stat& st)
{
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

std::string_view CFolderNames::Name(const Entry& entry) const
{
    return std::string_view(m_strNames).substr(entry.nOffset, entry.nLength);
}

std::string_view CFolderNames::Find(std::string_view name) const
{
    std::string folded;
    AppendFoldedName(folded, name);
    size_t hash = HashOf(folded);
    auto at = std::lower_bound(m_entries.begin(), m_entries.end(), hash,
        [](const Entry& entry, size_t value) { return entry.nHash < value; });
    // Entries of one hash come in byte order: the first whose folded form
    // matches is the first case variant. The exact name may come later.
    std::string_view first;
    std::string other;
    for (; at != m_entries.end() && at->nHash == hash; ++at) {
        std::string_view candidate = Name(*at);
        if (candidate == name)
            return candidate;
        if (!first.empty())
            continue;
        other.clear();
        AppendFoldedName(other, candidate);
        if (other == folded)
            first = candidate;
    }
    return first;
}

CFolderNameCache::CFolderNameCache(size_t nBudgetBytes)
    : m_nBudget(nBudgetBytes)
{
}

void CFolderNameCache::Clear()
{
    m_folders.clear();
    m_lru.clear();
    m_nBytes = 0;
}

bool CFolderNameCache::ReadFolder(const std::string& folder, Folder& kept)
{
    int64_t started = MonotonicNanos();
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // The time is taken before the entries: a change made while they are read
    // moves it past what is kept, and the next lookup reads again.
    struct stat st {};
    if (fstat(dirfd(dir), &st) != 0) {
        closedir(dir);
        return false;
    }
    kept.dev = st.st_dev;
    kept.ino = st.st_ino;
    kept.timeModified = st.st_mtim;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t age = now.tv_sec - st.st_mtim.tv_sec;
    kept.bRacy = age < kRacySeconds && age > -kRacySeconds;

    CFolderNames& names = kept.names;
    std::string folded;
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        folded.clear();
        AppendFoldedName(folded, name);
        names.m_entries.push_back({ HashOf(folded), static_cast<uint32_t>(names.m_strNames.size()), static_cast<uint32_t>(name.size()) });
        names.m_strNames.append(name);
    }
    closedir(dir);
    std::sort(names.m_entries.begin(), names.m_entries.end(), [&](const CFolderNames::Entry& a, const CFolderNames::Entry& b) {
        return a.nHash != b.nHash ? a.nHash < b.nHash : names.Name(a) < names.Name(b);
    });
    names.m_strNames.shrink_to_fit();
    names.m_entries.shrink_to_fit();
    kept.nReadAt = MonotonicNanos();
    kept.nReadNanos = kept.nReadAt - started;
    kept.nBytes = kFolderOverhead + folder.size() + names.m_strNames.size() + names.m_entries.size() * sizeof(CFolderNames::Entry);
    return true;
}

void CFolderNameCache::Forget(const std::string& folder)
{
    auto it = m_folders.find(folder);
    if (it == m_folders.end())
        return;
    m_nBytes -= it->second.nBytes;
    m_lru.erase(it->second.lru);
    m_folders.erase(it);
}

void CFolderNameCache::KeepWithinBudget()
{
    while (m_nBytes > m_nBudget && !m_lru.empty())
        Forget(m_lru.back());
}

// What is kept of the folder, usable or not.
CFolderNameCache::Folder* CFolderNameCache::Lookup(const std::string& folder)
{
    if (m_bOversizeHandedIn && m_strOversize == folder)
        return &m_oversize;
    auto it = m_folders.find(folder);
    if (it == m_folders.end())
        return nullptr;
    m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
    return &it->second;
}

bool CFolderNameCache::IsUsable(const Folder& kept, const struct stat& st)
{
    bool unchanged = kept.dev == st.st_dev && kept.ino == st.st_ino && SameTime(kept.timeModified, st.st_mtim);
    bool trusted = !kept.bRacy
        || (kept.nReadNanos >= kCheapReadNanos && MonotonicNanos() - kept.nReadAt < kRereadFactor * kept.nReadNanos);
    return unchanged && trusted;
}

// Keeps a fresh reading in place of what was kept of the folder.
const CFolderNames* CFolderNameCache::Store(const std::string& folder, Folder&& fresh)
{
    if (fresh.nBytes > m_nBudget) {
        // Too large to keep: searched this once, dropped after.
        Forget(folder);
        m_oversize = std::move(fresh);
        m_strOversize = folder;
        return &m_oversize.names;
    }
    auto it = m_folders.find(folder);
    if (it == m_folders.end()) {
        m_lru.push_front(folder);
        it = m_folders.emplace(folder, Folder()).first;
    } else {
        m_nBytes -= it->second.nBytes;
        m_lru.splice(m_lru.begin(), m_lru, it->second.lru);
    }
    fresh.lru = m_lru.begin();
    it->second = std::move(fresh);
    m_nBytes += it->second.nBytes;
    KeepWithinBudget();
    return &it->second.names;
}

const CFolderNames* CFolderNameCache::Names(const std::string& folder)
{
    struct stat st {};
    if (!IsFolder(folder, st)) {
        Forget(folder);
        m_oversize = Folder();
        m_bOversizeHandedIn = false;
        return nullptr;
    }
    if (Folder* kept = Lookup(folder); kept && IsUsable(*kept, st)) {
        if (kept == &m_oversize)
            m_bOversizeHandedIn = false; // used once, as if read now
        else
            m_oversize = Folder();
        return &kept->names;
    }
    m_oversize = Folder();
    m_bOversizeHandedIn = false;
    Folder fresh;
    if (!ReadFolder(folder, fresh)) {
        Forget(folder);
        return nullptr;
    }
    ++m_nReads;
    return Store(folder, std::move(fresh));
}

bool CFolderNameCache::NeedsRead(const std::string& folder)
{
    struct stat st {};
    if (!IsFolder(folder, st))
        return false;
    Folder* kept = Lookup(folder);
    return !kept || !IsUsable(*kept, st);
}

bool CFolderNameCache::ShouldReadElsewhere(const std::string& folder)
{
    struct stat st {};
    if (!IsFolder(folder, st) || st.st_size < kLargeFolderBytes)
        return false;
    Folder* kept = Lookup(folder);
    // One that took no time to read last time takes none now either.
    return !kept || (!IsUsable(*kept, st) && kept->nReadNanos >= kCheapReadNanos);
}

void CFolderNameCache::Keep(const std::string& folder, Folder&& read)
{
    ++m_nReads;
    bool oversize = read.nBytes > m_nBudget;
    Store(folder, std::move(read));
    // A reading too large to keep serves the next Names of its folder only.
    m_bOversizeHandedIn = oversize;
}

std::optional<std::string> CFolderNameCache::Find(const std::string& folder, std::string_view name)
{
    const CFolderNames* names = Names(folder);
    if (!names)
        return std::nullopt;
    return std::string(names->Find(name));
}

bool MatchNamesNoCase(const std::string& root, std::string& path, CFolderNameCache& cache, size_t nFolderLength,
    std::string* pFolderToRead)
{
    // The "/" before the first component below the root.
    size_t slash = !root.empty() && root.back() == '/' ? root.size() - 1 : root.size();
    if (path.size() < slash || path.compare(0, slash, root, 0, slash) != 0)
        return false;
    bool knownMissing = false;
    if (nFolderLength > slash && nFolderLength < path.size() && path[nFolderLength] == '/') {
        slash = nFolderLength;
        knownMissing = true;
    }
    bool changed = false;
    struct stat st {};
    while (slash < path.size() && path[slash] == '/') {
        size_t start = slash + 1;
        size_t end = std::min(path.find('/', start), path.size());
        if (end == start)
            break;
        if (knownMissing || stat(path.substr(0, end).c_str(), &st) != 0) {
            knownMissing = false;
            std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
            if (pFolderToRead && cache.ShouldReadElsewhere(folder)) {
                *pFolderToRead = std::move(folder);
                return false;
            }
            const CFolderNames* names = cache.Names(folder);
            std::string_view match = names ? names->Find(std::string_view(path).substr(start, end - start)) : std::string_view();
            if (match.empty())
                break;
            path.replace(start, end - start, match);
            end = start + match.size();
            changed = true;
            if (stat(path.substr(0, end).c_str(), &st) != 0)
                break;
        }
        if (!S_ISDIR(st.st_mode))
            break;
        slash = end;
    }
    return changed;
}
