/*
 * Checks that the content type follows from the last extension of a path, using small tables named
 * by an environment variable and a fixed clock that the test moves on by hand.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "content/content_type.h"
#include "platform/clock.h"
#include "support/temp_dir.h"

TEST(ContentType, ByTheLastExtensionIgnoringCase)
{
    TempDir dir;
    std::string table = dir.Write("mime.types", "# comment\ntext/html html htm\napplication/gzip gz\nimage/gif GIF\nnoext\n");
    std::string user = dir.Write("user.types", "text/x-mine html\n");
    setenv("OSTRELIN_MIME_TYPES", table.c_str(), 1);
    SetFixedTime(1000);
    // GIF in the table matches p.gif, so case is ignored on both sides. A dot in a folder's name
    // is no extension: /my.site/readme has no type.
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        { "/site/a.html", "text/html" },
        { "/site/A.HTM", "text/html" },
        { "/site/archive.tar.gz", "application/gzip" },
        { "/site/p.gif", "image/gif" },
        { "/site/readme", "" },
        { "/site/a.xyz", "" },
        { "/my.site/readme", "" },
        { "/site/.html", "text/html" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(LookupContentType(c.path), c.type) << c.path;

    // A later table wins, and a changed table applies within a second.
    setenv("OSTRELIN_MIME_TYPES", (table + ":" + user).c_str(), 1);
    SetFixedTime(1001);
    EXPECT_EQ(LookupContentType("/x.html"), "text/x-mine");
    SetFixedTime(0);
    unsetenv("OSTRELIN_MIME_TYPES");
}
