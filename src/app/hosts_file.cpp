#include "app/hosts_file.h"

#include "platform/file_system.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const g_szRegistrationPrefix = "127.0.0.1 ";

// Calls f with each line of the content, its line end included.
template <typename F>
void ForEachLine(std::string_view content, F&& f)
{
    size_t start = 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        size_t end = (nl == std::string_view::npos) ? content.size() : nl + 1;
        f(content.substr(start, end - start));
        start = end;
    }
}

std::string_view WithoutLineEnd(std::string_view line)
{
    if (!line.empty() && line.back() == '\n')
        line.remove_suffix(1);
    return line;
}

// The file the path names, with links resolved, so that a hosts file that is
// a link keeps being one: the new content goes next to the file it points at.
std::string ResolvedPath(const std::string& path)
{
    char resolved[PATH_MAX];
    if (realpath(path.c_str(), resolved) == nullptr)
        return path;
    return resolved;
}

// Overwrites the file where it is. Used only where a rename cannot replace it
// (a bind-mounted file): the content is complete in memory before the first
// byte is written, and the file is cut to its new length afterwards.
bool RewriteInPlace(const std::string& path, std::string_view content)
{
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool bOk = WriteAll(fd, content) && ftruncate(fd, static_cast<off_t>(content.size())) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && bOk;
}

// Writes the content to a new file beside the old one, with the old one's
// mode and owner, and renames it into place, so that a reader sees either the
// old or the new file, never a part of one.
bool ReplaceFileContent(const std::string& givenPath, std::string_view content)
{
    std::string path = ResolvedPath(givenPath);
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return false;

    switch (ReplaceFile(path, content, st.st_mode, &st)) {
    case EReplace::Done:
        return true;
    case EReplace::NotCreated:
        return RewriteInPlace(path, content); // The folder is not ours to write in.
    case EReplace::NotRenamed:
        // A file mounted in its place cannot be renamed over.
        if (errno == EBUSY || errno == EXDEV || errno == EPERM)
            return RewriteInPlace(path, content);
        return false;
    case EReplace::NotWritten:
        break;
    }
    return false;
}

bool AppendToFile(const std::string& path, std::string_view text)
{
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    bool bOk = WriteAll(fd, text);
    return close(fd) == 0 && bOk;
}

} // namespace

std::string GetHostsFilePath()
{
    const char* path = std::getenv("OSTRELIN_HOSTS_FILE");
    if (path != nullptr && *path != '\0')
        return path;
    return "/etc/hosts";
}

bool IsHostNamePresent(std::string_view content, std::string_view name)
{
    // Only a whole field names the host: a line for "webserver" does not make
    // "web" resolve, so it must not keep the line for "web" out.
    static const char* const szBlanks = " \t\r\n";
    bool bPresent = false;
    ForEachLine(content, [&](std::string_view line) {
        std::string_view active = line.substr(0, line.find('#'));
        size_t start = active.find_first_not_of(szBlanks);
        while (start != std::string_view::npos) {
            size_t end = active.find_first_of(szBlanks, start);
            std::string_view field = active.substr(start, end == std::string_view::npos ? end : end - start);
            if (field == name)
                bPresent = true;
            start = end == std::string_view::npos ? end : active.find_first_not_of(szBlanks, end);
        }
    });
    return bPresent;
}

std::string RemoveHostsLines(std::string_view content, std::string_view name)
{
    std::string registration = std::string(g_szRegistrationPrefix) + std::string(name);
    std::string kept;
    kept.reserve(content.size());
    ForEachLine(content, [&](std::string_view line) {
        if (WithoutLineEnd(line) != registration)
            kept += line;
    });
    return kept;
}

EHostsEntry AddHostsEntry(const std::string& strName)
{
    std::string path = GetHostsFilePath();
    std::string content;
    // A hosts file that cannot be read counts as one without the name.
    if (ReadWholeFile(path, content) && IsHostNamePresent(content, strName))
        return HOSTS_ENTRY_PRESENT;

    std::string text;
    if (!content.empty() && content.back() != '\n')
        text += '\n';
    text += g_szRegistrationPrefix + strName + "\n";
    return AppendToFile(path, text) ? HOSTS_ENTRY_ADDED : HOSTS_ENTRY_NOT_WRITTEN;
}

int RemoveHostsEntry(const std::string& strName)
{
    std::string path = GetHostsFilePath();
    std::string content;
    if (!ReadWholeFile(path, content))
        return 1;
    std::string kept = RemoveHostsLines(content, strName);
    if (kept == content)
        return 0;
    return ReplaceFileContent(path, kept) ? 0 : 1;
}
