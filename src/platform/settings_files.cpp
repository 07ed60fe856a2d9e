#include "platform/settings_files.h"

#include <sys/stat.h>

#include <ctime>
#include <map>
#include <mutex>
#include <optional>

#include "platform/file_system.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "rules/folder_names.h"
#include "rules/private_profile.h"
#include "rules/settings_file.h"

namespace {

// What one stat tells of a file: enough to see that it is another file or
// has been written since.
struct CFileStamp {
    dev_t dev { 0 };
    ino_t ino { 0 };
    off_t size { -1 };
    timespec mtime {};

    bool operator==(const CFileStamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec
            && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

CFileStamp StampOf(const struct stat& st)
{
    return { st.st_dev, st.st_ino, st.st_size, st.st_mtim };
}

struct CCachedFile {
    CFileStamp stamp;
    std::shared_ptr<const std::string> content;
};

std::mutex g_lock;
std::map<std::string, CCachedFile> g_files;

// A file written within the last two seconds may be written again within the
// same tick of the file system's clock, with no change of its stamp: such a
// copy is not trusted, and the file is read again at the next use.
bool RecentlyWritten(const CFileStamp& stamp)
{
    return std::time(nullptr) - stamp.mtime.tv_sec < 2;
}

std::shared_ptr<const std::string> ReadSettingsFile(const std::string& path, const struct stat& st)
{
    if (st.st_size > kLargestSettingsFile) {
        AfxNotice(path + " is larger than 1 MiB and is not read as a settings file");
        return nullptr;
    }
    auto content = std::make_shared<std::string>();
    if (!ReadWholeFile(path, *content, nullptr, kLargestSettingsFile))
        return nullptr;
    return content;
}

// The working folder's names, for a settings file in another letter case; a
// cache of its own, since the settings are read from any thread.
std::mutex g_namesLock;

CFolderNameCache& WorkingFolderNames()
{
    static CFolderNameCache* names = new CFolderNameCache;
    return *names;
}

// The working folder's settings file: ostrelin.ini, or the same name in
// another letter case when that is missing (a site made on Windows).
std::shared_ptr<const std::string> WorkingFolderSettings()
{
    const std::string folder = ".";
    if (std::shared_ptr<const std::string> content = SettingsFileContent(folder + "/" + kSettingsFileName))
        return content;
    std::string other;
    {
        std::lock_guard<std::mutex> lock(g_namesLock);
        other = SettingsFileInOtherCase(folder, WorkingFolderNames());
    }
    return other.empty() ? nullptr : SettingsFileContent(other);
}

} // namespace

std::shared_ptr<const std::string> SettingsFileContent(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::lock_guard<std::mutex> lock(g_lock);
        g_files.erase(path);
        return nullptr;
    }
    CFileStamp stamp = StampOf(st);
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = g_files.find(path);
    if (it != g_files.end() && it->second.stamp == stamp && !RecentlyWritten(stamp))
        return it->second.content;
    // Refused (too large) is remembered like a content, so that the notice
    // is given once for each version of the file.
    if (it != g_files.end() && it->second.stamp == stamp && st.st_size > kLargestSettingsFile)
        return nullptr;
    CCachedFile& entry = g_files[path];
    entry.stamp = stamp;
    entry.content = ReadSettingsFile(path, st);
    return entry.content;
}

std::string ReadIniSetting(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    return std::move(ReadIniSettings(section, { { key, defaultValue } }).front());
}

std::vector<std::string> ReadIniSettings(
    const std::string& section, const std::vector<std::pair<std::string, std::string>>& keysAndDefaults)
{
    // The working folder is taken at every call: it is the file of the folder
    // the program runs in now that counts.
    // Each file comes from the copy kept of it, read again only once the
    // file has changed.
    std::vector<std::optional<std::string>> found(keysAndDefaults.size());
    size_t missing = found.size();
    std::string besideProgram = ProgramFolder().empty() ? std::string() : ProgramFolder() + kSettingsFileName;
    for (const std::string& path : { std::string("."), besideProgram }) {
        if (path.empty() || missing == 0)
            continue;
        std::shared_ptr<const std::string> content = path == "." ? WorkingFolderSettings() : SettingsFileContent(path);
        if (!content)
            continue;
        for (size_t i = 0; i < found.size(); ++i) {
            if (found[i])
                continue;
            found[i] = FindIniValue(*content, section, keysAndDefaults[i].first);
            if (found[i])
                --missing;
        }
    }
    std::vector<std::string> values;
    values.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        values.push_back(found[i] ? std::move(*found[i]) : keysAndDefaults[i].second);
    return values;
}
