#include "fuzz_check.h"

#include <filesystem>
#include <fstream>

namespace {

std::string g_strRoot;

void RemoveSite()
{
    std::error_code ignored;
    std::filesystem::remove_all(g_strRoot, ignored);
}

void Write(const std::string& relative, const std::string& content)
{
    std::filesystem::path path = std::filesystem::path(g_strRoot) / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

} // namespace

const std::string& FuzzSiteRoot()
{
    if (g_strRoot.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrelin-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        g_strRoot = pattern;
        std::atexit(RemoveSite);
        Write("index.html", "<html>home</html>\n");
        Write("docs/index.htm", "docs\n");
        Write("docs/a b.txt", "text\n");
        Write(".hidden/secret.txt", "secret\n");
        // A plain file in a script folder; no program and no include page,
        // so that no input makes the fuzzer start a process.
        Write("cgi-bin/readme.txt", "read me\n");
        std::filesystem::create_directories(g_strRoot + "/empty");
    }
    return g_strRoot;
}
