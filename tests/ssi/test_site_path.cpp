/*
 * Checks how page paths and the paths in include directives become paths below the site root, and
 * how URLs are classed by extension. The tables hold strings only and no site is created. A
 * refused path comes back as an empty optional, which the tests turn into a marker text so that
 * one table can hold both outcomes.
 */
#include "site_path.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Accepted paths in the tables start with a slash, so the marker cannot be taken for one.
constexpr const char* kUnsafe = "(unsafe)";

std::string Show(const std::optional<std::string>& path) { return path ? *path : kUnsafe; }

struct CCase {
    std::string strInput;
    std::string strExpected;
};

TEST(SsiSitePath, NormalizesUrlPaths)
{
    // Climbing above the root is refused, not stopped at the root: in "/a/../../b" the second ".."
    // has nothing left to remove. Names are judged after the dots are resolved, and "..." counts
    // as a name that starts with a dot.
    const CCase cases[] = {
        { "/", "/" },
        { "/a/b.shtml", "/a/b.shtml" },
        { "/a//b/./c", "/a/b/c" },
        { "/a/../b", "/b" },
        { "/a/", "/a/" },
        { "/a/..", "/" },
        { "/a/.hidden/../b", "/a/b" }, // the hidden name is not on the resolved path
        { "/..", kUnsafe },
        { "/a/../../b", kUnsafe },
        { "a/b", kUnsafe },
        { "", kUnsafe },
        { "/.git/config", kUnsafe },
        { "/a/.ht", kUnsafe },
        { "/a/...", kUnsafe },
        { "/a\0b"s, kUnsafe },
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Show(ssi::NormalizeUrlPath(c.strInput)), c.strExpected) << c.strInput;
}

TEST(SsiSitePath, ResolvesIncludeVirtualFromThePagesFolder)
{
    // The path is judged in its decoded form, so "%2e%2e" is refused like "..". The query is cut
    // off and kept as written: "b=%41" does not become "b=A".
    const CCase cases[] = {
        { "inc.html", "/docs/inc.html" },
        { "/top.html", "/top.html" },
        { "../top.html", "/top.html" },
        { "sub/../inc.html", "/docs/inc.html" },
        { "my%20file.html", "/docs/my file.html" },
        { "/cgi-bin/x.pl?a=1&b=%41", "/cgi-bin/x.pl ? a=1&b=%41" },
        { "../../x", kUnsafe },
        { "%2e%2e/%2e%2e/x", kUnsafe },
        { "..%2f..%2fx", kUnsafe },
        { "/.hidden/x.html", kUnsafe },
        { "x%00.html", kUnsafe },
        { "", kUnsafe },
        { "?q", kUnsafe },
    };
    for (const CCase& c : cases) {
        std::optional<ssi::CResolvedUrl> resolved = ssi::ResolveVirtual("/docs/page.shtml", c.strInput);
        std::string strShown = !resolved   ? kUnsafe
            : resolved->m_strQuery.empty() ? resolved->m_strPath
                                           : resolved->m_strPath + " ? " + resolved->m_strQuery;
        EXPECT_EQ(strShown, c.strExpected) << c.strInput;
    }
}

TEST(SsiSitePath, ResolvesIncludeFileBelowTheCurrentFolder)
{
    // Stricter than the virtual form: "sub/../inc.html" would end in the page's own folder, yet
    // any ".." is refused.
    const CCase cases[] = {
        { "inc.html", "/docs/inc.html" },
        { "sub/./inc.html", "/docs/sub/inc.html" },
        { "a%20b.html", "/docs/a%20b.html" }, // a file name, not a URL
        { "../top.html", kUnsafe },
        { "sub/../inc.html", kUnsafe },
        { "/top.html", kUnsafe },
        { ".htaccess", kUnsafe },
        { "", kUnsafe },
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Show(ssi::ResolveFile("/docs/page.shtml", c.strInput)), c.strExpected) << c.strInput;
}

TEST(SsiSitePath, KnowsProgramsAndPagesByExtension)
{
    EXPECT_TRUE(ssi::IsProgramUrl("/cgi-bin/a.PL"));
    EXPECT_TRUE(ssi::IsProgramUrl("/a.cgi"));
    EXPECT_TRUE(ssi::IsProgramUrl("/scripts/a.exe"));
    EXPECT_TRUE(ssi::IsProgramUrl("/a.Bat"));
    // The extension must end the path and the folder does not matter, so neither "/a.pl/x" nor a
    // plain file in /cgi-bin is a program.
    EXPECT_FALSE(ssi::IsProgramUrl("/a.shtml"));
    EXPECT_FALSE(ssi::IsProgramUrl("/cgi-bin/readme"));
    EXPECT_FALSE(ssi::IsProgramUrl("/a.pl/x"));
    EXPECT_TRUE(ssi::IsSsiPageUrl("/x/Index.SHTML"));
    EXPECT_FALSE(ssi::IsSsiPageUrl("/x/index.html"));
}

} // namespace
