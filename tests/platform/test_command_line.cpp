#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* szLine;
    std::vector<std::string> words;
};

const SplitCase g_splitCases[] = {
    { "", {} },
    { "   \t ", {} },
    { "a b\tc", { "a", "b", "c" } },
    { "  lead   trail  ", { "lead", "trail" } },
    // Quotes group words and disappear, also in the middle of a word.
    { "\"/opt/My Browser/run\" -x", { "/opt/My Browser/run", "-x" } },
    { "pre\"fix suf\"fix", { "prefix suffix" } },
    { "\"%1\"", { "%1" } },
    { "a \"\" b", { "a", "", "b" } },
    { "\"unterminated quote", { "unterminated quote" } },
    // "" inside quotes is one literal quote.
    { "\"say \"\"hi\"\"\"", { "say \"hi\"" } },
    // Backslashes are literal unless a quote follows them.
    { "C:\\dir\\file", { "C:\\dir\\file" } },
    { "\"a\\\\\" b", { "a\\", "b" } },    // 2 backslashes, quote: one backslash, quote ends.
    { "a\\\"b", { "a\"b" } },             // 1 backslash, quote: a literal quote.
    { "a\\\\\\\"b", { "a\\\"b" } },       // 3 backslashes, quote: one backslash and a quote.
    { "\"a\\\\\\\" b\"", { "a\\\" b" } }, // the same inside quotes keeps them open.
    { "end\\\\", { "end\\\\" } },
};

TEST(SplitCommandLine, FollowsTheWindowsRules)
{
    for (const SplitCase& c : g_splitCases)
        EXPECT_EQ(SplitCommandLine(c.szLine), c.words) << "line: " << c.szLine;
}

} // namespace
