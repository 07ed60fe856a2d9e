#include "bench_site.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

CBenchSite::CBenchSite()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrelin-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place; on failure m_strRoot stays empty and the destructor
    // removes nothing.
    if (char* made = mkdtemp(pattern.data()))
        m_strRoot = made;
}

CBenchSite::~CBenchSite()
{
    std::error_code ignored;
    if (!m_strRoot.empty())
        std::filesystem::remove_all(m_strRoot, ignored);
}

void CBenchSite::Write(const std::string& relative, const std::string& content) const
{
    std::filesystem::path path = std::filesystem::path(m_strRoot) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

void CBenchSite::AgeFolders() const
{
    time_t hourAgo = time(nullptr) - 3600;
    timespec times[2] = { { hourAgo, 0 }, { hourAgo, 0 } };
    utimensat(AT_FDCWD, m_strRoot.c_str(), times, 0);
    std::error_code ignored;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_strRoot, ignored))
        if (entry.is_directory(ignored))
            utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
}
