/*
 * Checks two functions of the CGI runner: one splits a program's raw output into body and redirect
 * target, the other starts a program and gathers what it writes. The split is tried on fixed
 * strings alone. The run tests write shell scripts into a temporary site and start them through
 * /bin/sh.
 */
#include "cgi_runner.h"

#include <gtest/gtest.h>

#include "temp_site.h"

namespace {

TEST(SsiCgiOutput, DropsTheHeaderBlock)
{
    // A line that is no header ends the block even without an empty line before it, and is itself
    // kept as body.
    struct {
        const char* pszOutput;
        const char* pszBody;
        const char* pszLocation;
    } cases[] = {
        { "Content-type: text/html\r\n\r\n<p>x</p>", "<p>x</p>", "" },
        { "Content-type: text/html\nX-Other: 1\n\nbody\n\nmore", "body\n\nmore", "" },
        { "Location: /moved.html\n\n", "", "/moved.html" },
        { "location:   http://h/x?a=1 \r\nStatus: 302\r\n\r\nignored", "ignored", "http://h/x?a=1" },
        { "hello world\n", "hello world\n", "" },                       // no header block
        { "Content-type: text/plain\n", "", "" },                       // headers only
        { "Content-type: text/plain\nno header\n", "no header\n", "" }, // no empty line
        { "", "", "" },
    };
    for (const auto& c : cases) {
        ssi::CCgiAnswer answer = ssi::SplitCgiOutput(c.pszOutput);
        EXPECT_EQ(answer.m_strBody, c.pszBody) << c.pszOutput;
        EXPECT_EQ(answer.m_strLocation, c.pszLocation) << c.pszOutput;
    }
}

TEST(SsiCgiOutput, RunsAProgramWithOnlyItsStandardDescriptors)
{
    CTempSite site;
    // The script shows its arguments, environment and folder, then its open descriptors; "oops"
    // goes to standard error and must stay out of the output.
    site.Write("p.bat", "echo \"$1|$2|$V|$(pwd)\"; ls /proc/self/fd; echo oops >&2\n");
    ssi::CCgiLaunch launch;
    launch.m_args = { "/bin/sh", site.Root() + "/p.bat", "a b", "c;d" };
    launch.m_env = { "V=v", "PATH=/usr/bin:/bin" };
    launch.m_strWorkDir = site.Root();
    ssi::CCgiRun run = ssi::RunCgi(launch);
    ASSERT_TRUE(run.m_bStarted);
    // ls itself holds one more descriptor while it lists the folder.
    EXPECT_EQ(run.m_strOutput, "a b|c;d|v|" + site.Root() + "\n0\n1\n2\n3\n");

    launch.m_args = { site.Root() + "/missing.exe" };
    EXPECT_FALSE(ssi::RunCgi(launch).m_bStarted);
}

TEST(SsiCgiOutput, StopsAProgramThatWritesWithoutEnd)
{
    CTempSite site;
    site.Write("loop.bat", "while :; do echo yyyyyyyy; done\n");
    ssi::CCgiLaunch launch;
    launch.m_args = { "/bin/sh", site.Root() + "/loop.bat" };
    launch.m_strWorkDir = site.Root();
    launch.m_nMaxOutputBytes = 100000;
    ssi::CCgiRun run = ssi::RunCgi(launch);
    EXPECT_TRUE(run.m_bTruncated);
    // A line is 9 bytes, so the cap falls one byte after 11111 whole lines: output is cut at the
    // exact byte.
    EXPECT_EQ(run.m_strOutput.size(), 100000u);
}

} // namespace
