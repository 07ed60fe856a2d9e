#include "app/root_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "platform/file_system.h"
#include "platform/text.h"
#include "res/formats.h"
#include "res/strings.h"

std::optional<std::string> FindRootSwitch(int argc, const char* const* argv)
{
    std::optional<std::string> path;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg(argv[i]);
        if (!arg.empty() && (arg[0] == '-' || arg[0] == '/'))
            arg.remove_prefix(1);
        if (arg.starts_with("root="))
            path = std::string(arg.substr(5));
    }
    return path;
}

bool EnterRootFolder(const std::string& path, std::string& error)
{
    struct stat st {};
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        error = res::FormatText(res::kRootNotFound, path.c_str(), path.empty() ? "no folder given" : std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = res::FormatText(res::kRootNotAFolder, path.c_str());
        return false;
    }
    if (chdir(path.c_str()) != 0) {
        error = res::FormatText(res::kRootNotFound, path.c_str(), std::strerror(errno));
        return false;
    }
    return true;
}

bool WorkingFolderResolves(std::string& error)
{
    std::string full;
    if (GetFullPathName(".", full))
        return true;
    error = res::FormatText(res::kWorkingFolderGone, std::strerror(errno));
    return false;
}
