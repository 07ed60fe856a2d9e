/*
 * Tries the folders of PATH from left to right; the first whose file passes IsExecutableFile gives
 * the answer.
 */
#include "rules/program_search.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

bool IsExecutableFile(const std::string& path)
{
    struct stat st;
    // Folders usually carry execute permission as well, so access alone would accept a folder of
    // the program's name.
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string FindProgramOnPath(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos)
        return "";
    const char* path = std::getenv("PATH");
    if (path == nullptr)
        return "";
    std::string folders(path);
    size_t start = 0;
    for (;;) {
        size_t colon = folders.find(':', start);
        std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // An empty entry of PATH means the current folder.
        std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        // Tested after the candidate, so that the last folder, which no colon follows, is tried
        // too.
        if (colon == std::string::npos)
            return "";
        start = colon + 1;
    }
}
