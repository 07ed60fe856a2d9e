// The pieces of a launch that need no program: the environment's order and
// block, header names, the working folder, the Perl folder and the status of
// an answer.

#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "cgi/cgi_answer.h"
#include "cgi/cgi_command.h"
#include "cgi/cgi_environment.h"
#include "site/request.h"
#include "site/site_settings.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

using Words = std::vector<std::string>;

TEST(CgiEnvironment, SortsWithoutRegardToCaseAndKeepsEqualEntriesInOrder)
{
    // Each entry sorted in as it comes, or all appended and sorted at once:
    // the same order, the same bytes, and a NUL keeps an entry out either way.
    for (bool atOnce : { false, true }) {
        SCOPED_TRACE(atOnce ? "appended, then sorted" : "added");
        CCgiEnvironment env;
        auto add = [&](std::string_view name, std::string_view value) {
            atOnce ? env.Append(name, value) : env.Add(name, value);
        };
        add("PATH_INFO", "/x");
        add("b", "2");
        add("PATH", "/bin");
        add("HTTP_XA", "2");
        add("HTTP_X_A", "1"); // "_" sorts before letters once they are lower case
        add("A", "1");
        add("SCRIPT_NAME", std::string("/x\0PATH=/evil", 13));
        add("a", "1");
        add("A", "1");
        if (atOnce)
            env.Sort();
        EXPECT_EQ(env.Entries(), (Words { "A=1", "a=1", "A=1", "b=2", "HTTP_X_A=1", "HTTP_XA=2", "PATH=/bin", "PATH_INFO=/x" }));
        EXPECT_EQ(env.ByteCount(), 2u + 3 * 4 + 4 + 11 + 10 + 10 + 13); // each entry and its NUL
    }
}

TEST(CgiEnvironment, BlockHoldsEntriesWithTerminatorsAndTwoMoreNuls)
{
    CCgiEnvironment env;
    EXPECT_EQ(env.MakeBlock(), std::string(2, '\0'));
    env.Add("b", "2");
    env.Add("A", "");
    // Two closing NULs, 4 bytes for "b=2" and 3 for "A=", each with its terminator, make 9. The
    // count must match the block's real size, and an empty environment still has the two NULs.
    EXPECT_EQ(env.ByteCount(), 2u + 4 + 3);
    EXPECT_EQ(env.MakeBlock(), std::string("A=\0b=2\0\0\0", 9));
}

// NUL ends an entry in the block, so a value with one inside would turn into two entries, here a
// second PATH. Such an entry is left out whole, whether the NUL is in the name or in the value.
TEST(CgiEnvironment, EntryWithNulIsNotAdded)
{
    CCgiEnvironment env;
    env.Add("SCRIPT_NAME", std::string("/x\0PATH=/evil", 13));
    env.Add(std::string("X\0Y", 3), "1");
    EXPECT_TRUE(env.Entries().empty());
    EXPECT_EQ(env.ByteCount(), 2u);
}

// Letters, digits, "-" and "_" may make up a name; a blank, "=", "." or tab rules it out, as does
// an empty name. "proxy" is held back in either spelling because HTTP_PROXY is a variable that
// many client programs take as their own proxy setting, while "proxy-connection" leads to a
// different name and passes.
TEST(CgiEnvironment, HeaderNames)
{
    struct Row {
        const char* header;
        bool passed;
        const char* variable;
    };
    const Row rows[] = {
        { "user-agent", true, "HTTP_USER_AGENT" },
        { "accept", true, "HTTP_ACCEPT" },
        { "x_custom-2", true, "HTTP_X_CUSTOM_2" },
        { "content-length", true, "HTTP_CONTENT_LENGTH" },
        { "proxy", false, nullptr },
        { "Proxy", false, nullptr },
        { "proxy-connection", true, "HTTP_PROXY_CONNECTION" },
        { "content-length ", false, nullptr },
        { "x=y", false, nullptr },
        { "x.y", false, nullptr },
        { "a\tb", false, nullptr },
        { "", false, nullptr },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsPassedHeader(row.header), row.passed) << row.header;
        if (row.variable) {
            EXPECT_EQ(HeaderToEnvName(row.header), row.variable);
        }
    }
}

TEST(CgiCommand, WorkingFolderIsTheProgramsOwn)
{
    EXPECT_EQ(CgiWorkingFolder("/site/cgi-bin/a.pl"), "/site/cgi-bin");
    // A program directly below the root gives "/" and not an empty path, which could not be
    // entered.
    EXPECT_EQ(CgiWorkingFolder("/a.pl"), "/");
}

// The setting is read at every launch, from the working folder's ostrelin.ini.
// Unset, the site's own Perl comes first, then the system's on PATH; a
// setting is used as it is, even when nothing is there.
TEST(CgiCommand, PerlDirectoryFromSettings)
{
    TempDir work;
    TempDir site;
    TempDir system;
    system.Write("bin/perl", "");
    ASSERT_EQ(chmod((system.Path() + "/bin/perl").c_str(), 0755), 0);
    ScopedEnvironment environment;
    environment.Set("PATH", "/nonexistent:" + system.Path() + "/bin");
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);

    EXPECT_EQ(CgiPerlDirectory(site.Path()), system.Path()) << "no Perl in the site: the system's";
    work.Write("ostrelin.ini", "[OPTIONS]\nperlDirectory=\n");
    EXPECT_EQ(CgiPerlDirectory(site.Path()), system.Path()) << "an empty value is no setting";
    site.Write("perl/bin/perl", "");
    EXPECT_EQ(CgiPerlDirectory(site.Path()), site.Path() + "/perl") << "the site's own Perl wins";
    environment.Set("PATH", "/nonexistent");
    EXPECT_EQ(CgiPerlDirectory("/site"), "/site/perl") << "no Perl anywhere: the default, which fails";

    environment.Set("PATH", system.Path() + "/bin");
    work.Write("ostrelin.ini", "[OPTIONS]\nperlDirectory=tools/perl\n");
    EXPECT_EQ(CgiPerlDirectory("/site"), "/site/tools/perl");
    work.Write("ostrelin.ini", "[OPTIONS]\nperlDirectory=/opt/perl\n");
    EXPECT_EQ(CgiPerlDirectory("/site"), "/opt/perl");

    EXPECT_EQ(chdir(old), 0);
}

// What a program learns of the server comes from the site's settings: the
// port the client reached, or the configured one while nothing listens; the
// Perl folder from the settings file at the launch.
TEST(CgiCommand, LaunchFromSiteSettings)
{
    TempDir work;
    work.Write("ostrelin.ini", "[OPTIONS]\nperlDirectory=/opt/perl\n");
    char old[PATH_MAX];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(work.Path().c_str()), 0);
    CRequest* pRequest = new CRequest;
    pRequest->m_strMethod = "GET";
    pRequest->m_strUrl = "/cgi-bin/a.pl";
    pRequest->m_strFilePath = "/site/cgi-bin/a.pl";
    pRequest->m_strQuery = "one+two";

    struct Row {
        unsigned listening;
        int configured;
        const char* port;
    };
    for (const Row& row : { Row { 8080, 0, "SERVER_PORT=8080" }, Row { 0, 81, "SERVER_PORT=81" } }) {
        CSiteSettings site { "/site", "testhost", row.listening, row.configured };
        CCgiLaunch launch = MakeCgiLaunch(*pRequest, site);
        std::vector<std::string> argv { "/opt/perl/bin/perl", "/site/cgi-bin/a.pl", "one", "two" };
        EXPECT_EQ(launch.argv, argv);
        EXPECT_EQ(launch.strFolder, "/site/cgi-bin");
        for (const char* entry : { row.port, "SERVER_NAME=testhost", "DOCUMENT_ROOT=/site" })
            EXPECT_NE(std::find(launch.env.begin(), launch.env.end(), entry), launch.env.end()) << entry;
    }
    pRequest->DecRef();
    EXPECT_EQ(chdir(old), 0);
}

TEST(CgiAnswer, StatusFromFirstPiece)
{
    struct Row {
        const char* piece;
        bool debug;
        int status;
    };
    // Only a piece that begins with exactly "Location: ", blank included, gives 302; the address
    // after it need not have arrived yet. Another case, a missing blank or a header in front gives
    // 200, and a program's own "Status:" line is not evaluated. In debug mode the answer stays 200
    // even for a redirect.
    const Row rows[] = {
        { "Location: /x\r\n\r\n", false, 302 },
        { "Location: ", false, 302 },
        { "Location: /x\r\n\r\n", true, 200 },
        { "location: /x\r\n\r\n", false, 200 },
        { "Location:/x\r\n\r\n", false, 200 },
        { "Location:", false, 200 },
        { " Location: /x", false, 200 },
        { "Status: 302\r\nLocation: /x\r\n\r\n", false, 200 },
        { "", false, 200 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(CgiAnswerStatus(row.piece, row.debug), row.status) << row.piece;
}

// The SSI program of a site without one: beside the server's program first,
// then the installed copy; only a file that can be run counts.
TEST(CgiCommand, InstalledIncludeProgram)
{
    TempDir prefix;
    std::string bin = prefix.MakeDir("bin") + "/";
    EXPECT_EQ(InstalledIncludeProgram(bin), "");
    EXPECT_EQ(InstalledIncludeProgram(""), "");
    std::string installed = prefix.Write("libexec/ostrelin/ssi.exe", "#!/bin/sh\n");
    EXPECT_EQ(InstalledIncludeProgram(bin), "") << "not executable";
    ASSERT_EQ(chmod(installed.c_str(), 0755), 0);
    EXPECT_EQ(InstalledIncludeProgram(bin), installed);
    std::string beside = prefix.Write("bin/ssi.exe", "#!/bin/sh\n");
    ASSERT_EQ(chmod(beside.c_str(), 0755), 0);
    EXPECT_EQ(InstalledIncludeProgram(bin), beside);
}
