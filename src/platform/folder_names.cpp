#include "platform/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "platform/utf8.h"

namespace {

// File systems stamp a change with a clock that moves in ticks (a few
// milliseconds on ext4, two seconds on FAT). A folder read within a tick of
// its last change may change again without its time moving; it is read again
// until that can no longer happen.
constexpr time_t kRacySeconds = 2;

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

std::string_view CFolderNameCache::Name(const Folder& folder, const Entry& entry) const
{
    return std::string_view(folder.strNames).substr(entry.nOffset, entry.nLength);
}

bool CFolderNameCache::Read(const std::string& folder, Folder& names)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    ++m_nReads;
    // The time is taken before the entries: a change made while they are read
    // moves it past what is kept, and the next lookup reads again.
    struct stat st {};
    if (fstat(dirfd(dir), &st) != 0) {
        closedir(dir);
        return false;
    }
    names.dev = st.st_dev;
    names.ino = st.st_ino;
    names.timeModified = st.st_mtim;
    timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    time_t age = now.tv_sec - st.st_mtim.tv_sec;
    names.bRacy = age < kRacySeconds && age > -kRacySeconds;

    std::string folded;
    while (dirent* entry = readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        folded.clear();
        AppendFoldedName(folded, name);
        names.entries.push_back({ HashOf(folded), static_cast<uint32_t>(names.strNames.size()), static_cast<uint32_t>(name.size()) });
        names.strNames.append(name);
    }
    closedir(dir);
    std::sort(names.entries.begin(), names.entries.end(), [&](const Entry& a, const Entry& b) {
        return a.nHash != b.nHash ? a.nHash < b.nHash : Name(names, a) < Name(names, b);
    });
    names.strNames.shrink_to_fit();
    names.entries.shrink_to_fit();
    names.nBytes = kFolderOverhead + folder.size() + names.strNames.size() + names.entries.size() * sizeof(Entry);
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

CFolderNameCache::Folder* CFolderNameCache::Current(const std::string& folder)
{
    struct stat st {};
    if (!IsFolder(folder, st)) {
        Forget(folder);
        return nullptr;
    }
    auto it = m_folders.find(folder);
    if (it != m_folders.end()) {
        Folder& kept = it->second;
        m_lru.splice(m_lru.begin(), m_lru, kept.lru);
        if (!kept.bRacy && kept.dev == st.st_dev && kept.ino == st.st_ino && SameTime(kept.timeModified, st.st_mtim))
            return &kept;
    }
    Folder fresh;
    if (!Read(folder, fresh)) {
        Forget(folder);
        return nullptr;
    }
    if (fresh.nBytes > m_nBudget) {
        // Too large to keep: searched this once, dropped after.
        Forget(folder);
        m_oversize = std::move(fresh);
        return &m_oversize;
    }
    if (it == m_folders.end()) {
        m_lru.push_front(folder);
        it = m_folders.emplace(folder, Folder()).first;
    } else {
        m_nBytes -= it->second.nBytes;
    }
    fresh.lru = m_lru.begin();
    it->second = std::move(fresh);
    m_nBytes += it->second.nBytes;
    KeepWithinBudget();
    return &it->second;
}

std::optional<std::string> CFolderNameCache::Find(const std::string& folder, std::string_view name)
{
    Folder* names = Current(folder);
    if (!names)
        return std::nullopt;
    std::string folded;
    AppendFoldedName(folded, name);
    size_t hash = HashOf(folded);
    auto at = std::lower_bound(names->entries.begin(), names->entries.end(), hash,
        [](const Entry& entry, size_t value) { return entry.nHash < value; });
    // Entries of one hash come in byte order: the first whose folded form
    // matches is the first case variant. The exact name may come later.
    std::string_view first;
    std::string other;
    for (; at != names->entries.end() && at->nHash == hash; ++at) {
        std::string_view candidate = Name(*names, *at);
        if (candidate == name)
            return std::string(name);
        if (!first.empty())
            continue;
        other.clear();
        AppendFoldedName(other, candidate);
        if (other == folded)
            first = candidate;
    }
    std::string result(first);
    if (names == &m_oversize)
        m_oversize = Folder();
    return result;
}

CFolderNameCache& SiteFolderNames()
{
    static CFolderNameCache cache;
    return cache;
}

bool MatchNamesNoCase(const std::string& root, std::string& path, CFolderNameCache& cache)
{
    // The "/" before the first component below the root.
    size_t slash = !root.empty() && root.back() == '/' ? root.size() - 1 : root.size();
    if (path.size() < slash || path.compare(0, slash, root, 0, slash) != 0)
        return false;
    bool changed = false;
    struct stat st {};
    while (slash < path.size() && path[slash] == '/') {
        size_t start = slash + 1;
        size_t end = std::min(path.find('/', start), path.size());
        if (end == start)
            break;
        if (stat(path.substr(0, end).c_str(), &st) != 0) {
            std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
            std::optional<std::string> match = cache.Find(folder, std::string_view(path).substr(start, end - start));
            if (!match || match->empty())
                break;
            path.replace(start, end - start, *match);
            end = start + match->size();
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
