/*
 * Makes a uniquely named folder below the system's temporary folder, fills it with files for a
 * test and deletes the whole tree in the destructor.
 */
#include "support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrelin-test-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so it needs the string's own buffer. On failure
    // the path stays empty, and the destructor then removes nothing.
    char* made = mkdtemp(pattern.data());
    m_strPath = made ? made : "";
}

TempDir::~TempDir()
{
    // With an error code remove_all reports a failed removal without throwing out of the
    // destructor.
    std::error_code ignored;
    if (!m_strPath.empty())
        std::filesystem::remove_all(m_strPath, ignored);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const
{
    std::filesystem::path path = std::filesystem::path(m_strPath) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    return path.string();
}

std::string TempDir::MakeDir(const std::string& relative) const
{
    std::filesystem::path path = std::filesystem::path(m_strPath) / relative;
    std::filesystem::create_directories(path);
    return path.string();
}

void TempDir::Touch(const std::string& relative, time_t moment) const
{
    std::string path = m_strPath + "/" + relative;
    // The access time and the last-write time both get this moment, with zero nanoseconds.
    timespec times[2] = { { moment, 0 }, { moment, 0 } };
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}
