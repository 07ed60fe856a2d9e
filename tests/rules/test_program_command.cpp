// The command line of a program and the argument words of its query, which
// the server and the SSI program both start programs with.

#include "rules/program_command.h"

#include <gtest/gtest.h>

using Words = std::vector<std::string>;

TEST(CgiCommand, InterpreterByExtension)
{
    EXPECT_EQ(CgiCommandLine("/s/cgi-bin/a.pl", "/usr"), (Words { "/usr/bin/perl", "/s/cgi-bin/a.pl" }));
    EXPECT_EQ(CgiCommandLine("/s/cgi-bin/a.PL", "/p"), (Words { "/p/bin/perl", "/s/cgi-bin/a.PL" }));
    EXPECT_EQ(CgiCommandLine("/s/cgi-bin/a.Cgi", "/p"), (Words { "/p/bin/perl", "/s/cgi-bin/a.Cgi" }));
    EXPECT_EQ(CgiCommandLine("/s/cgi-bin/a.bat", "/p"), (Words { "/bin/sh", "/s/cgi-bin/a.bat" }));
    EXPECT_EQ(CgiCommandLine("/s/ssi.exe", "/p"), (Words { "/s/ssi.exe" }));
    EXPECT_EQ(CgiCommandLine("/s/v1.pl/prog", "/p"), (Words { "/s/v1.pl/prog" }));
}

TEST(CgiCommand, ArgumentWordsFromQuery)
{
    struct Row {
        const char* query;
        Words words;
    };
    const Row rows[] = {
        { "", {} },
        { "a+b%21", { "a", "b!" } },
        { "++a++b+", { "a", "b" } },
        { "x=1&y=2", { "x=1&y=2" } },
        { "%22a%20b%22", { "\"a", "b\"" } },
        { "a;rm+-rf+%2F", { "a;rm", "-rf", "/" } },
        { "%24(id)%60id%60%0Anext", { "$(id)`id`\nnext" } },
        { "/docs/page.shtml", { "/docs/page.shtml" } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(CgiArguments(row.query), row.words) << row.query;
}

// The fallback of an unset setting is shown through the server's reading of
// it, beside the settings file (tests/cgi).
TEST(CgiCommand, PerlFolderFromTheSetting)
{
    EXPECT_EQ(PerlFolder("/site", "tools/perl"), "/site/tools/perl");
    EXPECT_EQ(PerlFolder("/site", "/opt/perl"), "/opt/perl");
}
