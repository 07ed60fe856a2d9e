/*
 * Tests the browser launch from the pure text steps to real processes. The first three tests feed
 * tables to functions that compose arguments, convert desktop entries and judge window titles. The
 * BrowserTest cases work in the sandbox: they write settings, a registry store and shell scripts
 * that stand in for browsers, then check return values, captured messages, the globals
 * g_strBrowser, g_browserProcess and g_hNetscapeWnd, and the arguments a script recorded. Those
 * globals survive from one table row to the next, so rows that depend on them set them first.
 */
#include "app/browser.h"
#include "platform/process.h"

#include "desktop_sandbox.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace desktop_test;

namespace {

using Words = std::vector<std::string>;

// Goes between "[" and a program's file name to form a REGEDIT4 section header; the doubled
// backslashes are single ones in the file.
const char* const g_szAppPaths = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// The messages are compared whole, so a change to their wording in the program must be made here
// too.
const char* const g_szNoBrowser = "There is no html browser configured on your system";
const char* const g_szInvalid = "Invalid browser option (valid: netscape, or ie";
const char* const g_szNotAvailable = "Selected browser not available...\nUsing default browser";

TEST(BrowserCommand, ComposesOneWordPerArgument)
{
    const std::string url = "http://web:81/";
    // A blank, quotes, a backslash and %1 inside the address itself: it has to stay one word,
    // unchanged, and its own %1 must not be replaced again.
    const std::string oddUrl = "http://web/a b\"c\\\"d/%1";
    struct {
        const char* szCommand;
        const char* szOptions;
        std::string strUrl;
        Words argv;
    } cases[] = {
        // Without "%1": command, options, URL.
        { "/usr/bin/b", "", url, { "/usr/bin/b", url } },
        { "/usr/bin/b", "-new", url, { "/usr/bin/b", "-new", url } },
        { "\"/opt/My B/b\" -x", "-p \"My Profile\"", url, { "/opt/My B/b", "-x", "-p", "My Profile", url } },
        { "/usr/bin/b", "", oddUrl, { "/usr/bin/b", oddUrl } },
        // With "%1" and a space: options right after the first word.
        { "/usr/bin/b \"%1\"", "", url, { "/usr/bin/b", url } },
        { "/usr/bin/b -remote openURL(%1)", "-x -y", url, { "/usr/bin/b", "-x", "-y", "-remote", "openURL(" + url + ")" } },
        { "\"/opt/My B/b\" \"%1\"", "-x", url, { "/opt/My B/b", "-x", url } },
        { "/usr/bin/b %1 --again=%1", "", url, { "/usr/bin/b", url, "--again=" + url } },
        { "/usr/bin/b \"%1\"", "", oddUrl, { "/usr/bin/b", oddUrl } },
        // A program started through env: the options go to the program.
        { "env A=1 B=x=y /snap/bin/b %1", "-x", url, { "env", "A=1", "B=x=y", "/snap/bin/b", "-x", url } },
        { "/usr/bin/env A=1 b --y %1", "-x", url, { "/usr/bin/env", "A=1", "b", "-x", "--y", url } },
        { "env b %1", "-x", url, { "env", "b", "-x", url } },
        // With "%1" and no space: the options are dropped.
        { "/usr/bin/open:%1", "-x", url, { "/usr/bin/open:" + url } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ComposeBrowserArgv(c.szCommand, c.szOptions, c.strUrl), c.argv) << c.szCommand << " | " << c.szOptions;
}

// %u and %U turn into %1, %% into a single percent sign, and the other codes in the table vanish
// while the blanks around them stay: five blanks remain between --name= and %1 in the third row. A
// command without a code gets no %1 added, and a lone percent sign at the end is kept.
TEST(BrowserCommand, DesktopFieldCodesBecomeTheUrlOrGo)
{
    struct {
        const char* szExec;
        const char* szCommand;
    } cases[] = {
        { "firefox %u", "firefox %1" },
        { "/usr/bin/chromium %U", "/usr/bin/chromium %1" },
        { "b --name=%c %i %k %f %F %u", "b --name=     %1" },
        { "b --rate=100%% %u", "b --rate=100% %1" },
        { "b", "b" },
        { "b %", "b %" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopExecToCommand(c.szExec), c.szCommand) << c.szExec;
}

// A title matches when it is exactly "Netscape" or ends in " - Netscape", with case and trailing
// blanks counting. A title that holds this ending twice is expected not to match.
TEST(NetscapeWindow, TitleRules)
{
    struct {
        const char* szTitle;
        bool bMatch;
    } cases[] = {
        { "Netscape", true },
        { "Welcome - Netscape", true },
        { " - Netscape", true },
        { "", false },
        { "Netscape Navigator", false },
        { "netscape", false },
        { "Welcome - Netscape - Netscape", false },
        { "Welcome - Netscape Communicator", false },
        { "Welcome - Netscape ", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNetscapeWindowTitle(c.szTitle), c.bMatch) << '"' << c.szTitle << '"';
}

class BrowserTest : public DesktopSandbox {
protected:
    // A browser script that writes its arguments, one a line, to argv.txt.
    fs::path WriteRecordingBrowser(const std::string& name, const std::string& extra = "")
    {
        // Quoting "$@" keeps an argument with blanks on one line, and the program's own name is
        // not written. The extra lines run before the recording.
        return WriteScript(name, extra + "printf '%s\\n' \"$@\" > '" + (m_folder / "argv.txt").string() + "'\n");
    }

    // Waits for the watched browser to end; the bound only keeps a broken
    // test from hanging.
    static bool WaitUntilGone()
    {
        // 2000 rounds of 5 ms allow about ten seconds. Tests read argv.txt only after this wait,
        // when the script has finished writing it.
        for (int i = 0; i < 2000; ++i) {
            if (!IsBrowserRunning(g_browserProcess))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    Words RecordedArgv() const
    {
        Words words;
        std::istringstream lines(ReadFile(m_folder / "argv.txt"));
        for (std::string line; std::getline(lines, line);)
            words.push_back(line);
        return words;
    }
};

TEST_F(BrowserTest, LaunchStartsTheBrowserPathAndReapsIt)
{
    // A descriptor that is not close-on-exec must still not reach the browser.
    int leaked = open("/dev/null", O_RDONLY);
    // 0 to 2 are the standard streams, which a program normally has anyway, so the probe would
    // prove nothing with one of them.
    ASSERT_GE(leaked, 3);
    fs::path fdProbe = m_folder / "fd-inherited";
    // The script looks in its own /proc folder for the descriptor's number and creates the probe
    // file only if it was inherited.
    fs::path browser = WriteRecordingBrowser(
        "browser", "[ -e /proc/$$/fd/" + std::to_string(leaked) + " ] && touch '" + fdProbe.string() + "'\n");
    // The options -a and "b c" are expected between the program and the address, while --tab keeps
    // its place after %1.
    WriteSettings("browserpath=" + browser.string() + " \"%1\" --tab\nbrowseroptions=-a \"b c\"\n");
    const std::string url = "http://web:81/a b\"c";

    EXPECT_EQ(LaunchBrowser(url), 0);
    close(leaked);
    pid_t pid = g_browserProcess.pid;
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitUntilGone());
    EXPECT_EQ(RecordedArgv(), (Words { "-a", "b c", url, "--tab" }));
    EXPECT_FALSE(fs::exists(fdProbe));
    EXPECT_TRUE(m_messages.empty());

    // Reaped: no zombie is left, and the ended browser is not asked about again.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(g_browserProcess.bEnded);
    // A browser that has ended is reported as gone, which differs from BROWSER_NOT_WATCHED, the
    // answer when none was started.
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

TEST_F(BrowserTest, BrowserThatWasOpenAlreadyKeepsTheServerWhileItRuns)
{
    // Started with an address, the program hands it to the browser that is
    // already open and ends at once; started with "stay", it is that browser.
    fs::path browser = WriteScript("handoffbrowser",
        "[ \"$1\" = stay ] || exit 0\ntrap 'exit 0' TERM\nwhile :; do sleep 0.05; done\n");
    pid_t open = 0;
    int error = 0;
    ASSERT_TRUE(SpawnProcess({ browser.string(), "stay" }, open, error));
    // The new process may not show under the script's name at once, so it gets about two seconds
    // to appear.
    for (int i = 0; i < 400 && FindProcessesNamed({ "handoffbrowser" }).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    WriteSettings("browserpath=" + browser.string() + "\n");

    EXPECT_EQ(LaunchBrowser("http://web/"), 0);
    ASSERT_TRUE(WaitUntilGone());
    // The launched process has ended, yet the answer is alive, because the copy started with
    // "stay" is still running.
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE) << "the open browser shows the site";
    kill(open, SIGTERM);
    // Collects the child before the last check, so that no zombie of that name is left in the
    // process list.
    waitpid(open, nullptr, 0);
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

// A result of 1 means that no browser could be chosen, and the messages say why. A missing
// netscape falls back to browserpath: with one set there is a single message and a start, without
// one a second message and result 1. An unknown choice does not fall back, even with browserpath
// set.
TEST_F(BrowserTest, ChoiceAndItsMessages)
{
    struct {
        const char* szCase;
        std::string strSettings;
        std::string strRegistry;
        const char* szPathProgram; // a script of that name on PATH, or null
        int nResult;
        Words messages;
        bool bStarted;
    } cases[] = {
        { "none", "browser=none\n", "", nullptr, 0, {}, false },
        { "nothing configured", "", "", nullptr, 1, { g_szNoBrowser }, false },
        { "unknown choice", "browser=opera\nbrowserpath=BROWSER\n", "", nullptr, 1, { g_szInvalid }, false },
        { "choice in capitals", "browser=Netscape\n", "", nullptr, 1, { g_szInvalid }, false },
        { "netscape missing, no default", "browser=netscape\n", "", nullptr, 1, { g_szNotAvailable, g_szNoBrowser }, false },
        { "netscape missing, default", "browser=netscape\nbrowserpath=BROWSER\n", "", nullptr, 0, { g_szNotAvailable }, true },
        { "netscape on PATH", "browser=netscape\n", "", "netscape", 0, {}, true },
        { "ie from App Paths", "browser=ie\n", std::string("[") + g_szAppPaths + "iexplore.exe]\n@=\"BROWSER\"\n", nullptr, 0, {}, true },
    };
    fs::path browser = WriteRecordingBrowser("browser");
    auto withBrowser = [&](std::string text) {
        // The loop ends because the script's path does not contain BROWSER in capitals; 7 is the
        // length of that word.
        for (size_t pos; (pos = text.find("BROWSER")) != std::string::npos;)
            text.replace(pos, 7, browser.string());
        return text;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        g_strBrowser.clear();
        g_browserProcess = CBrowserProcess {};
        m_messages.clear();
        fs::remove(m_folder / "argv.txt");
        WriteSettings(withBrowser(c.strSettings));
        // Written even when the row has no keys, so that those of the previous row no longer
        // apply.
        UseRegistry(withBrowser(c.strRegistry));
        if (c.szPathProgram != nullptr)
            WriteRecordingBrowser(c.szPathProgram);

        EXPECT_EQ(LaunchBrowser("http://web/"), c.nResult);
        EXPECT_EQ(m_messages, c.messages);
        EXPECT_EQ(g_browserProcess.pid != 0, c.bStarted);
        if (c.bStarted) {
            ASSERT_TRUE(WaitUntilGone());
            EXPECT_EQ(RecordedArgv(), Words { "http://web/" });
        } else {
            EXPECT_EQ(WatchBrowser(), BROWSER_NOT_WATCHED);
        }
        // Left in the bin folder, the script would still be found on PATH by later rows.
        if (c.szPathProgram != nullptr)
            fs::remove(m_folder / "bin" / c.szPathProgram);
    }
}

// The choice in g_strBrowser wins over browser=none in the settings; with none, no program would
// be looked up and "ie" would not become "iexplore". The result is 0 although the program does not
// exist, so the return value does not tell whether a browser started.
TEST_F(BrowserTest, SwitchChoiceIsKeptAndIeIsRewritten)
{
    WriteSettings("browser=none\n");
    UseRegistry(std::string("[") + g_szAppPaths + "iexplore.exe]\n@=\"/nonexistent/iexplore\"\n");
    g_strBrowser = "ie";
    EXPECT_EQ(LaunchBrowser("http://web/"), 0);
    EXPECT_EQ(g_strBrowser, "iexplore");
    // The program could not be started: nothing to watch, nothing reported.
    EXPECT_EQ(g_browserProcess.pid, 0);
    EXPECT_TRUE(m_messages.empty());
}

// The browserpath setting comes first. Otherwise two registry steps are needed: .htm names a
// class, here htmlfile, and that class holds the open command; with either half absent the command
// is empty. The expandable texts are stored as hex bytes with a closing zero, which must not show
// up in the result.
TEST_F(BrowserTest, DefaultCommandSources)
{
    const std::string htm = "[HKEY_CLASSES_ROOT\\.htm]\n@=\"htmlfile\"\n";
    const std::string open = "[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\n@=\"/usr/bin/b \\\"%1\\\"\"\n";
    struct {
        const char* szCase;
        std::string strSettings;
        std::string strRegistry;
        const char* szCommand;
    } cases[] = {
        { "setting first", "browserpath=/usr/bin/mine %1\n", htm + open, "/usr/bin/mine %1" },
        { "registry class", "", htm + open, "/usr/bin/b \"%1\"" },
        { "class without command", "", htm, "" },
        { "command without class", "", open, "" },
        { "expandable texts", "",
            "[HKEY_CLASSES_ROOT\\.htm]\n@=" + ExpandableText("htmlfile") + "\n"
                + "[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\n@=" + ExpandableText("/usr/bin/b %1") + "\n",
            "/usr/bin/b %1" },
    };
    for (const auto& c : cases) {
        WriteSettings(c.strSettings);
        UseRegistry(c.strRegistry);
        EXPECT_EQ(GetDefaultBrowserCommand(), c.szCommand) << c.szCase;
    }
}

// The App Paths entry is keyed by the name with .exe added and its value is returned as written,
// whether stored as plain or expandable text. Without an entry the folders of PATH are searched
// for the bare name.
TEST_F(BrowserTest, AppPathsThenPath)
{
    UseRegistry(std::string("[") + g_szAppPaths + "netscape.exe]\n@=\"/opt/nav/netscape\"\n");
    EXPECT_EQ(GetAppPathCommand("netscape"), "/opt/nav/netscape");
    EXPECT_EQ(GetAppPathCommand("iexplore"), "");
    UseRegistry(std::string("[") + g_szAppPaths + "netscape.exe]\n@=" + ExpandableText("/opt/nav/netscape") + "\n");
    EXPECT_EQ(GetAppPathCommand("netscape"), "/opt/nav/netscape");

    // A program found in a folder with a blank in its name comes back in quotes, so that it
    // remains one word when the command is split.
    fs::path spaced = m_folder / "my bin";
    fs::create_directories(spaced);
    WriteFile(spaced / "iexplore", "#!/bin/sh\n");
    fs::permissions(spaced / "iexplore", fs::perms::owner_all);
    // Folders usually carry the execute permission too, so this one checks that a folder on PATH
    // is not taken for a program.
    fs::create_directories(m_folder / "bin" / "dir-not-program");
    setenv("PATH", ((m_folder / "bin").string() + ":" + spaced.string()).c_str(), 1);
    EXPECT_EQ(GetAppPathCommand("iexplore"), "\"" + (spaced / "iexplore").string() + "\"");
    EXPECT_EQ(GetAppPathCommand("dir-not-program"), "");
}

// A choice in g_strBrowser decides alone: iexplore is not Netscape even when browserpath names
// netscape.exe. With no choice, the program in browserpath counts, either by its file name or by
// being the one in App Paths, both without regard to case: /opt/nav/run matches /opt/Nav/run,
// while /opt/navigator does not.
TEST_F(BrowserTest, NetscapeIsRecognised)
{
    const std::string appPath = std::string("[") + g_szAppPaths + "netscape.exe]\n@=\"/opt/Nav/run\"\n";
    struct {
        const char* szBrowser;
        std::string strBrowserPath;
        std::string strRegistry;
        bool bNetscape;
    } cases[] = {
        { "netscape", "", "", true },
        { "iexplore", "/opt/netscape/netscape.exe %1", "", false },
        { "", "/opt/netscape/netscape.exe %1", "", true },
        { "", "/usr/bin/firefox %1", "", false },
        { "", "\"/opt/Netscape Communicator/Program/NETSCAPE.EXE\" %1", "", true },
        { "", "/opt/nav/run -x %1", appPath, true },
        { "", "/opt/navigator %1", appPath, false },
    };
    for (const auto& c : cases) {
        g_strBrowser = c.szBrowser;
        WriteSettings(c.strBrowserPath.empty() ? "" : "browserpath=" + c.strBrowserPath + "\n");
        UseRegistry(c.strRegistry);
        EXPECT_EQ(IsNetscapeBrowser(), c.bNetscape) << c.szBrowser << " | " << c.strBrowserPath;
    }
}

TEST_F(BrowserTest, NetscapeWindowIsRecordedAndWatched)
{
    EXPECT_FALSE(FindNetscapeWindow());
    EXPECT_EQ(WatchBrowser(), BROWSER_NOT_WATCHED);

    // Two titles match; the first in the list, window 5, is the one to be recorded.
    m_windows = { { 1, "Mail" }, { 5, "Page - Netscape" }, { 9, "Netscape" } };
    EXPECT_TRUE(FindNetscapeWindow());
    EXPECT_EQ(g_hNetscapeWnd, 5u);
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE);

    // The windows take precedence over a process, even one that never ran.
    g_browserProcess.pid = 0;
    // With window 5 closed, the search fails but leaves the recorded 5 in place. That is why the
    // watch answers gone and not BROWSER_NOT_WATCHED, as it did before a window was found.
    m_windows = { { 1, "Mail" } };
    EXPECT_FALSE(FindNetscapeWindow());
    EXPECT_EQ(g_hNetscapeWnd, 5u);
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

// The made-up pid shows that a failed start clears the record; a stale number would otherwise be
// watched as if it were the browser. An empty argument list fails in the same way.
TEST_F(BrowserTest, ProgramThatCannotStartLeavesNothingToWatch)
{
    g_browserProcess.pid = 12345;
    EXPECT_FALSE(StartProcess({ (m_folder / "no-such-browser").string(), "http://web/" }, g_browserProcess));
    EXPECT_EQ(g_browserProcess.pid, 0);
    EXPECT_FALSE(StartProcess({}, g_browserProcess));
    EXPECT_EQ(WatchBrowser(), BROWSER_NOT_WATCHED);
}

} // namespace
