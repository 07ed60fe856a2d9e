/*
 * Creates a uniquely named folder on construction, fills it through Write and deletes the tree on
 * destruction.
 */
#include "bench_site.h"

#include <cstdlib>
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
