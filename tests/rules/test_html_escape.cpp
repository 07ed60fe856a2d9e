/*
 * Runs a table of texts through EscapeHtml: markup characters and double quotes become entities,
 * while apostrophes, control bytes, UTF-8 and an embedded NUL pass through unchanged.
 */
#include "rules/html_escape.h"

#include <gtest/gtest.h>

TEST(EscapeHtml, Table)
{
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        { "plain text", "plain text" },
        { "<a href=\"x\">&amp;</a>", "&lt;a href=&quot;x&quot;&gt;&amp;amp;&lt;/a&gt;" },
        { "it's", "it's" },
        { "caf\xc3\xa9 \x01", "caf\xc3\xa9 \x01" },
        { std::string("a\0b", 3), std::string("a\0b", 3) },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeHtml(c.in), c.out) << c.in;
}
