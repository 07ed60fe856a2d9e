#include "platform/registry_store.h"

#include "platform/file_system.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// What tells one state of the file from another without reading it. Every
// write renames a new file into place, so the inode changes with the content.
struct CFileIdentity {
    dev_t dev { 0 };
    ino_t ino { 0 };
    off_t size { 0 };
    // An edit in place keeps the inode, and may keep the size; the times then tell the two states
    // apart.
    long mtimeSec { 0 }, mtimeNsec { 0 }, ctimeSec { 0 }, ctimeNsec { 0 };
    bool operator==(const CFileIdentity&) const = default;
};

CFileIdentity IdentityOf(const struct stat& st)
{
    return CFileIdentity { st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
        st.st_ctim.tv_nsec };
}

enum class ELoad {
    Missing,
    Parsed,
    Broken,
    Failed
};

// One read of the store file.
struct CLoad {
    ELoad eResult { ELoad::Missing };
    int nErrno { 0 };
    CFileIdentity identity;
    // The default applies when there is no file yet, so a new store is private to the user;
    // otherwise the old file's permissions are carried over.
    mode_t mode { 0600 };
    // Stays empty unless the file was parsed. For a missing file this empty image is what the
    // first change is applied to.
    CRegistryImage image;
};

// The last state of the file this process has read or written, so that reads
// of an unchanged file skip the parse, and the state last reported as broken,
// so that a broken file is reported once and not at every read.
//
// The program itself reaches the store from one thread only: the window's and
// the server's code share the main thread (the libuv loop runs inside Qt's),
// and the helper threads that start programs and build listings never touch
// the registry. The mutex is there because the store promises what the
// registry it stands in for does, that any thread may read and write it: the
// file lock keeps two threads' writes apart, and the mutex keeps them from
// tearing this one process-wide cache (a shared_ptr and the strings beside
// it) while they do. It is taken for a few assignments only, never across a
// read or a parse of the file.
struct CStoreCache {
    // Guards the fields below. It is not held while a file is read or parsed, so two threads may
    // load the same state at once; the last one to finish then fills the cache.
    std::mutex mutex;
    std::string strPath;
    CFileIdentity identity;
    // Null until a first state is remembered, which TakeSnapshot tests before it compares anything
    // else.
    std::shared_ptr<const CRegistryImage> pImage;
    bool bBroken { false };
    std::string strReportedPath;
    CFileIdentity reportedIdentity;
};

CStoreCache& Cache()
{
    static CStoreCache cache;
    return cache;
}

const std::shared_ptr<const CRegistryImage>& EmptyImage()
{
    // Readers use the image of a snapshot without a null test, so a snapshot with nothing to show
    // carries this shared empty image.
    static const std::shared_ptr<const CRegistryImage> empty = std::make_shared<const CRegistryImage>();
    return empty;
}

uint32_t ErrorFromErrno(int error)
{
    // Missing permission and a read-only file system count as denied access; other codes become
    // the general I/O error.
    return (error == EACCES || error == EPERM || error == EROFS) ? ERROR_ACCESS_DENIED : ERROR_REGISTRY_IO_FAILED;
}

bool ReadDescriptor(int fd, std::string& content)
{
    char buffer[16384];
    for (;;) {
        // One call may return fewer bytes than asked for or be interrupted by a signal, so reading
        // goes on until it returns 0, the end of the file.
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        content.append(buffer, static_cast<size_t>(n));
    }
}

// A file that cannot be used is reported once per state of it, not at every
// read.
void ReportUnusable(const std::string& path, const CFileIdentity& identity, const std::string& why)
{
    CStoreCache& cache = Cache();
    {
        std::lock_guard<std::mutex> lock(cache.mutex);
        if (cache.strReportedPath == path && cache.reportedIdentity == identity)
            return;
        cache.strReportedPath = path;
        cache.reportedIdentity = identity;
    }
    fprintf(stderr, "Ostrelin: the registry store %s %s. It is left as it is; "
                    "the registry reads as empty and changes to it are refused until the file is mended.\n",
        path.c_str(), why.c_str());
}

// Reads and parses the file. A missing file is not an error: it is an empty
// registry. Only a regular file is read: the open does not wait (a FIFO in
// its place would otherwise hold the start-up until someone writes to it),
// and anything else is reported and left alone like a file that cannot be
// parsed.
CLoad LoadStore(const std::string& path)
{
    CLoad load;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        load.eResult = errno == ENOENT ? ELoad::Missing : ELoad::Failed;
        load.nErrno = errno;
        return load;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        load.eResult = ELoad::Failed;
        load.nErrno = errno;
        close(fd);
        return load;
    }
    load.identity = IdentityOf(st);
    load.mode = st.st_mode & 07777;
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        load.eResult = ELoad::Broken;
        ReportUnusable(path, load.identity, "is not a regular file");
        return load;
    }
    std::string content;
    if (!ReadDescriptor(fd, content)) {
        load.eResult = ELoad::Failed;
        load.nErrno = errno;
        close(fd);
        return load;
    }
    close(fd);
    CRegistryParseError error;
    std::optional<CRegistryImage> image = CRegistryImage::Parse(content, error);
    if (!image) {
        load.eResult = ELoad::Broken;
        ReportUnusable(path, load.identity,
            FormatString("cannot be read, line %zu: %s", error.nLine, error.strReason.c_str()));
        return load;
    }
    load.eResult = ELoad::Parsed;
    load.image = std::move(*image);
    return load;
}

// Replaces the cached state as a whole, so that path, identity and image belong together. A broken
// state is remembered too, with the empty image, and so is not parsed again until the file
// changes.
void Remember(const std::string& path, const CFileIdentity& identity, std::shared_ptr<const CRegistryImage> pImage,
    bool bBroken)
{
    CStoreCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    cache.strPath = path;
    cache.identity = identity;
    cache.pImage = std::move(pImage);
    cache.bBroken = bBroken;
}

// The shared pointer keeps the image alive for its reader even after the cache has moved on to a
// newer one.
struct CSnapshot {
    std::shared_ptr<const CRegistryImage> pImage;
    bool bBroken { false };
};

CSnapshot TakeSnapshot()
{
    std::string path = RegistryStorePath();
    struct stat st {};
    // Reading has no error result: with no path, or with a file that cannot be examined, the
    // registry is simply empty.
    if (path.empty() || stat(path.c_str(), &st) != 0)
        return CSnapshot { EmptyImage(), false };
    {
        CStoreCache& cache = Cache();
        std::lock_guard<std::mutex> lock(cache.mutex);
        // The path is compared as well, because it is worked out from the environment at each call
        // and may differ from the cached one.
        if (cache.pImage && cache.strPath == path && cache.identity == IdentityOf(st))
            return CSnapshot { cache.pImage, cache.bBroken };
    }
    // The identity that is remembered is the one of the bytes actually read,
    // which may be newer than the stat above.
    CLoad load = LoadStore(path);
    if (load.eResult == ELoad::Missing || load.eResult == ELoad::Failed)
        return CSnapshot { EmptyImage(), false };
    bool bBroken = load.eResult == ELoad::Broken;
    auto pImage = bBroken ? EmptyImage() : std::make_shared<const CRegistryImage>(std::move(load.image));
    Remember(path, load.identity, pImage, bBroken);
    return CSnapshot { pImage, bBroken };
}

// Creates the folders of a path that are missing, as private folders.
void CreateParentFolders(const std::string& path)
{
    // The search starts at 1 to step over the root slash: "/a/b/c.reg" creates "/a" and then
    // "/a/b". Results are ignored, since a folder that exists also makes mkdir fail, and a folder
    // that is really missing shows when the lock file is opened.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0700);
}

void SyncFolderOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "."
        : slash == 0                                ? "/"
                                                    : path.substr(0, slash);
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// Puts the text in place of the store file in one step, with the old file's
// permissions, and makes the rename itself durable.
uint32_t ReplaceStoreFile(const std::string& path, std::string_view text, mode_t mode)
{
    if (ReplaceFile(path, text, mode) != EReplace::Done)
        return ErrorFromErrno(errno);
    SyncFolderOf(path);
    return ERROR_SUCCESS;
}

// Holds the store's exclusive lock for as long as it lives. Every holder opens
// the lock file afresh, so threads of one process exclude each other as well.
class CStoreLock {
public:
    explicit CStoreLock(const std::string& storePath)
    {
        // The folders come first because the lock file lies beside the store, and neither may
        // exist yet.
        CreateParentFolders(storePath);
        // The lock needs a file of its own: each write puts a new file in place of the store, so a
        // lock on the store file would stay with the old one and not stop the next writer.
        std::string lockPath = storePath + ".lock";
        m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_nError = ErrorFromErrno(errno);
            return;
        }
        // Waits until the present holder lets go; a wait cut short by a signal is started again.
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_nError = ErrorFromErrno(errno);
                return;
            }
        }
    }
    ~CStoreLock()
    {
        // Closing the descriptor releases the lock. The lock file is left in place, since removing
        // it would let two holders lock two different files.
        if (m_fd >= 0)
            close(m_fd);
    }
    CStoreLock(const CStoreLock&) = delete;
    CStoreLock& operator=(const CStoreLock&) = delete;

    // The constructor cannot return a failure, so the holder must check this before relying on the
    // lock.
    uint32_t Error() const { return m_nError; }

private:
    int m_fd { -1 };
    uint32_t m_nError { ERROR_SUCCESS };
};

// A change can be refused before taking the lock when the key is plainly
// missing; a broken file is left to UpdateRegistryStore, which reports it.
bool KeyPlainlyMissing(const std::string& path)
{
    CSnapshot snapshot = TakeSnapshot();
    return !snapshot.bBroken && !snapshot.pImage->KeyExists(path);
}

} // namespace

// ---- Locations and the store file --------------------------------------------

std::optional<std::string> SplitRegistryLocation(std::string_view location)
{
    size_t slash = location.find('\\');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view hive = location.substr(0, slash);
    if (!IsRegistryHive(hive))
        return std::nullopt;
    if (slash + 1 == location.size())
        return std::string(hive);
    return std::string(location);
}

std::string RegistryStorePath()
{
    // The first setting that is present and not empty decides. With none the path is empty, which
    // reads as an empty registry and makes changes fail.
    const char* explicitPath = getenv("OSTRELIN_REGISTRY");
    if (explicitPath && *explicitPath)
        return explicitPath;
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/')
        return std::string(config) + "/ostrelin/registry.reg";
    const char* home = getenv("HOME");
    if (home && *home)
        return std::string(home) + "/.config/ostrelin/registry.reg";
    return "";
}

std::shared_ptr<const CRegistryImage> ReadRegistryStore()
{
    return TakeSnapshot().pImage;
}

uint32_t UpdateRegistryStore(const std::function<uint32_t(CRegistryImage&)>& change)
{
    std::string path = RegistryStorePath();
    if (path.empty())
        return ERROR_REGISTRY_IO_FAILED;
    CStoreLock lock(path);
    if (lock.Error() != ERROR_SUCCESS)
        return lock.Error();
    // Read afresh under the lock: the cache may be older than another
    // writer's change.
    CLoad load = LoadStore(path);
    if (load.eResult == ELoad::Failed)
        return ErrorFromErrno(load.nErrno);
    // Writing now would replace the content that could not be parsed, so the change is refused.
    if (load.eResult == ELoad::Broken)
        return ERROR_BADDB;
    // Runs with the store lock held. The change must not call a function that updates the store,
    // since that would open the lock file again and wait for this very lock. An error from it
    // leaves the file untouched, because only the loaded copy was edited.
    uint32_t result = change(load.image);
    if (result != ERROR_SUCCESS)
        return result;
    result = ReplaceStoreFile(path, load.image.Format(), load.mode);
    // The replacement file has an identity of its own, so it is examined again, still under the
    // lock. Should that fail, the cache keeps the older state, and the next read finds a different
    // identity and loads the file.
    struct stat st {};
    if (result == ERROR_SUCCESS && stat(path.c_str(), &st) == 0)
        Remember(path, IdentityOf(st), std::make_shared<const CRegistryImage>(std::move(load.image)), false);
    return result;
}

uint32_t QueryRegistryValue(std::string_view location, std::string_view name, CRegistryValue& value)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const CRegistryImage> pImage = ReadRegistryStore();
    const CRegistryValue* pValue = pImage->FindValue(*path, name);
    if (!pValue)
        return ERROR_FILE_NOT_FOUND;
    // Copied out, because the image may be freed once this function lets go of it.
    value = *pValue;
    return ERROR_SUCCESS;
}

uint32_t UpdateRegistryKey(std::string_view location,
    const std::function<uint32_t(CRegistryImage&, const std::string& path)>& change)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path || KeyPlainlyMissing(*path))
        return ERROR_FILE_NOT_FOUND;
    return UpdateRegistryStore([&](CRegistryImage& image) {
        // Asked again under the lock: another writer may have changed the store since the
        // snapshot.
        if (!image.KeyExists(*path))
            return static_cast<uint32_t>(ERROR_FILE_NOT_FOUND);
        return change(image, *path);
    });
}

uint32_t SetRegistryValue(std::string_view location, std::string_view name, uint32_t type, std::string_view data)
{
    return UpdateRegistryKey(location,
        [&](CRegistryImage& image, const std::string& path) { return image.SetValue(path, name, type, data); });
}

uint32_t DeleteRegistryValue(std::string_view location, std::string_view name)
{
    return UpdateRegistryKey(location,
        [&](CRegistryImage& image, const std::string& path) { return image.DeleteValue(path, name); });
}

uint32_t CreateRegistryKey(std::string_view location)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    // A key that exists needs neither the lock nor a write. A broken store goes on to
    // UpdateRegistryStore, which answers with ERROR_BADDB.
    CSnapshot snapshot = TakeSnapshot();
    if (!snapshot.bBroken && snapshot.pImage->KeyExists(*path))
        return ERROR_SUCCESS;
    return UpdateRegistryStore([&](CRegistryImage& image) { return image.CreateKey(*path); });
}

uint32_t ListRegistrySubkeys(std::string_view location, std::vector<std::string>& names)
{
    std::optional<std::string> path = SplitRegistryLocation(location);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const CRegistryImage> pImage = ReadRegistryStore();
    // Tells a missing key from one without subkeys: the first is an error and leaves the names as
    // they were, the second succeeds with an empty list.
    if (!pImage->KeyExists(*path))
        return ERROR_FILE_NOT_FOUND;
    names = pImage->Subkeys(*path);
    return ERROR_SUCCESS;
}
