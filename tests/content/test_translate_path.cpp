// The full-path operation and the confinement of a URL path to the root, as
// flat tables worked out on the text alone: no disk is touched, so the
// roots need not exist. "unsafe" rows are paths that must not be mapped.

#include <string>

#include <gtest/gtest.h>

#include "content/url_mapping.h"
#include "platform/file_system.h"

namespace {

struct FullPathCase {
    const char* input;
    const char* expected; // nullptr: refused (too long)
};

TEST(FullPath, Table)
{
    // The slash makes the text MAX_PATH + 1 characters long, and it holds no dots or doubled
    // slashes that collapsing could shorten. The string must outlive the table, whose last row
    // keeps a pointer into it.
    const std::string tooLong = "/" + std::string(MAX_PATH, 'a');
    const FullPathCase cases[] = {
        { .input = "/", .expected = "/" },
        { .input = "/a/b", .expected = "/a/b" },
        { .input = "/a/b/", .expected = "/a/b/" },
        { .input = "//a///b", .expected = "/a/b" },
        { .input = "/a/./b/.", .expected = "/a/b/" },
        { .input = "/a/b/..", .expected = "/a/" },
        { .input = "/a/../../..", .expected = "/" },
        { .input = "/../etc", .expected = "/etc" },
        { .input = "/a/..b/c", .expected = "/a/..b/c" },
        { .input = "/a/.../c", .expected = "/a/.../c" },
        { .input = tooLong.c_str(), .expected = nullptr },
    };
    for (const FullPathCase& c : cases) {
        SCOPED_TRACE(c.input);
        // The marker text shows that a refused call leaves the caller's string as it was.
        std::string full = "unchanged";
        bool ok = GetFullPathName(c.input, full);
        if (!c.expected) {
            EXPECT_FALSE(ok);
            EXPECT_EQ(full, "unchanged");
            continue;
        }
        // A failed ASSERT leaves the whole test, so the rows after it do not run; a failed EXPECT
        // lets the loop go on.
        ASSERT_TRUE(ok);
        EXPECT_EQ(full, c.expected);
    }
}

struct TranslateCase {
    const char* root;
    const char* url;
    const char* expected; // nullptr: unsafe, refused
};

TEST(TranslatePath, Table)
{
    // Confinement is judged on the collapsed result, not on whether ".." occurs.
    // "/../site/index.html" climbs to /srv and comes back inside, so it is mapped.
    // "/../site2/secret" becomes /srv/site2/secret, which begins with the letters of /srv/site but
    // lies beside it, so comparing the prefix without a separator would let it through. Under the
    // root "/" there is nothing above to climb to, so ".." is simply dropped.
    const TranslateCase cases[] = {
        { .root = "/srv/site", .url = "/", .expected = "/srv/site/" },
        { .root = "/srv/site", .url = "/index.html", .expected = "/srv/site/index.html" },
        { .root = "/srv/site", .url = "/a/../b.html", .expected = "/srv/site/b.html" },
        { .root = "/srv/site", .url = "//etc/passwd", .expected = "/srv/site/etc/passwd" },
        { .root = "/srv/site", .url = "/./x/./y", .expected = "/srv/site/x/y" },
        { .root = "/srv/site", .url = "/x/..", .expected = "/srv/site/" },
        { .root = "/srv/site", .url = "/..", .expected = nullptr },
        { .root = "/srv/site", .url = "/../site/index.html", .expected = "/srv/site/index.html" },
        { .root = "/srv/site", .url = "/../site2/secret", .expected = nullptr }, // a sibling sharing the prefix
        { .root = "/srv/site", .url = "/a/../../etc/passwd", .expected = nullptr },
        { .root = "/srv/site", .url = "/../../../../etc/passwd", .expected = nullptr },
        { .root = "/srv/site/", .url = "/index.html", .expected = "/srv/site/index.html" },
        { .root = "/srv/site/", .url = "/../site2/x", .expected = nullptr },
        { .root = "/", .url = "/etc/hostname", .expected = "/etc/hostname" },
        { .root = "/", .url = "/../etc/hostname", .expected = "/etc/hostname" },
        { .root = "/srv/site", .url = "/C:/Windows/win.ini", .expected = "/srv/site/C:/Windows/win.ini" },
    };
    for (const TranslateCase& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.url);
        // The same string carries the URL in and the mapped path out, so each row works on its own
        // copy.
        std::string path = c.url;
        bool ok = TranslatePath(c.root, path);
        if (!c.expected) {
            // The return value alone is checked here; what a refused call leaves in the string is
            // not part of this test.
            EXPECT_FALSE(ok);
            continue;
        }
        ASSERT_TRUE(ok);
        EXPECT_EQ(path, c.expected);
    }
}

} // namespace
