#include "platform/file_system.h"

#include <dirent.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

std::string_view BaseName(std::string_view path)
{
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

uint32_t AttributesFromStat(const struct stat& st, std::string_view name)
{
    uint32_t attr = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (!name.empty() && name[0] == '.' && name != "." && name != "..")
        attr |= FILE_ATTRIBUTE_HIDDEN;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        attr |= FILE_ATTRIBUTE_READONLY;
    return attr;
}

CFileStatus StatusFromStat(const struct stat& st)
{
    CFileStatus status;
    status.nDevice = static_cast<uint64_t>(st.st_dev);
    status.nInode = static_cast<uint64_t>(st.st_ino);
    status.nSize = static_cast<uint64_t>(st.st_size);
    status.nLastWriteNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.nStatusChangeNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    status.timeLastWrite = st.st_mtime;
    status.bRegular = S_ISREG(st.st_mode);
    return status;
}

// The last path GetFileAttributes found on this thread and what it found,
// until GetFileStatus takes it.
thread_local std::string t_strLookedAt;
thread_local CFileStatus t_lookedAt;

} // namespace

bool CFileStatus::SameContentAs(const CFileStatus& other) const
{
    return nDevice == other.nDevice && nInode == other.nInode && nSize == other.nSize
        && nLastWriteNs == other.nLastWriteNs && nStatusChangeNs == other.nStatusChangeNs;
}

uint32_t GetFileAttributes(const std::string& path)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        t_strLookedAt.clear();
        return INVALID_FILE_ATTRIBUTES;
    }
    t_strLookedAt = path;
    t_lookedAt = StatusFromStat(st);
    return AttributesFromStat(st, BaseName(path));
}

bool GetFileStatus(const std::string& path, CFileStatus& status)
{
    if (!path.empty() && path == t_strLookedAt) {
        t_strLookedAt.clear();
        status = t_lookedAt;
        return true;
    }
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return false;
    status = StatusFromStat(st);
    return true;
}

bool GetFullPathName(std::string_view path, std::string& fullPath)
{
    std::string joined;
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return false;
        joined = cwd;
        joined += '/';
    }
    joined.append(path);

    // Resolve the components on the text alone; ".." at the top stays there.
    // The result is built in place: ".." cuts its last component off again.
    std::string result;
    result.reserve(joined.size() + 1);
    std::string_view rest(joined);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (size_t cut = result.rfind('/'); cut != std::string::npos)
                result.resize(cut);
            continue;
        }
        result += '/';
        result.append(part);
    }
    bool trailing = joined.back() == '/' || BaseName(joined) == "." || BaseName(joined) == "..";
    if (result.empty() || trailing)
        result += '/';
    if (result.size() + 1 > MAX_PATH)
        return false;
    fullPath = std::move(result);
    return true;
}

namespace {

unsigned char AsciiUpper(char c)
{
    auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// Names in the order of their upper-case forms, then of their bytes.
bool NameBefore(const std::string& a, const std::string& b)
{
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = AsciiUpper(a[i]);
        unsigned char cb = AsciiUpper(b[i]);
        if (ca != cb)
            return ca < cb;
    }
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

} // namespace

bool EnumerateFolder(const std::string& folder, const std::function<void(const CFindData&)>& visitor)
{
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return false;
    // A Linux folder gives its entries in hash order, which would leave a
    // listing jumbled; they come sorted by name without regard to case, the
    // order in which desktop disks and CDs keep them.
    std::vector<CFindData> entries;
    int dfd = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        struct stat st {};
        if (fstatat(dfd, entry->d_name, &st, 0) != 0) {
            // A dangling link: shown as what it is, an entry without content.
            if (fstatat(dfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
        }
        CFindData& data = entries.emplace_back();
        data.strName = entry->d_name;
        data.dwAttributes = AttributesFromStat(st, data.strName);
        data.nSize = static_cast<uint64_t>(st.st_size);
        data.timeLastWrite = st.st_mtime;
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
        [](const CFindData& a, const CFindData& b) { return NameBefore(a.strName, b.strName); });
    for (const CFindData& data : entries)
        visitor(data);
    return true;
}

int OpenForSequentialRead(const std::string& path, CFileStatus& status)
{
    // O_NONBLOCK keeps a named pipe or a device in the site from blocking the
    // server in open(); only regular files are served.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    // The read-ahead hint pays only for files that take more than a few reads.
    if (st.st_size > 64 * 1024)
        posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    status = StatusFromStat(st);
    return fd;
}

int OpenForSequentialRead(const std::string& path, uint64_t* size, time_t* lastWrite)
{
    CFileStatus status;
    int fd = OpenForSequentialRead(path, status);
    if (fd >= 0 && size)
        *size = status.nSize;
    if (fd >= 0 && lastWrite)
        *lastWrite = status.timeLastWrite;
    return fd;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        ssize_t n = write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

EReplace ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, const struct stat* pOwner)
{
    std::string temporary = path + ".new-XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return EReplace::NotCreated;
    if (pOwner && fchown(fd, pOwner->st_uid, pOwner->st_gid) != 0) {
        // Giving the file to another user needs privileges the process may
        // not have; the mode, which is what matters to readers, is kept.
    }
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 07777)) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    EReplace result = EReplace::NotWritten;
    if (ok) {
        if (rename(temporary.c_str(), path.c_str()) == 0)
            return EReplace::Done;
        error = errno;
        result = EReplace::NotRenamed;
    }
    unlink(temporary.c_str());
    errno = error;
    return result;
}

int OpenUnlinkedTempFile()
{
    const char* folder = getenv("TMPDIR");
    std::string dir = folder && *folder ? folder : "/tmp";
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // Some file systems cannot make a file without a name: make one with a
    // name of its own and remove the name at once.
    std::string path = dir + "/ostrelin-XXXXXX";
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
        unlink(path.c_str());
    return fd;
}
