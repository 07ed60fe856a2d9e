// A Chromium- or Firefox-family browser started as an instance of its own:
// the names that make one, the profile kept per site, the profile's lock,
// and the start, watch and end of such an instance, with small scripts that
// behave as those browsers do (locking the profile, handing over through a
// wrapper, ignoring SIGTERM).

#include "app/browser.h"
#include "app/browser_instance.h"
#include "platform/file_system.h"
#include "platform/process.h"

#include "desktop_sandbox.h"

#include <gtest/gtest.h>

#include <chrono>
#include <pwd.h>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace desktop_test;

namespace {

using Words = std::vector<std::string>;

// The near misses matter as much as the hits: one more letter (chromiumx) or a capital (Firefox)
// puts a name in the OTHER family, while a suffix after a hyphen (firefox-esr, vivaldi-stable)
// leaves it in its own.
TEST(BrowserInstance, FamilyByProgramName)
{
    struct {
        const char* szName;
        EBrowserFamily eFamily;
    } cases[] = {
        { "chromium", BROWSER_FAMILY_CHROMIUM },
        { "chromium-browser", BROWSER_FAMILY_CHROMIUM },
        { "google-chrome", BROWSER_FAMILY_CHROMIUM },
        { "google-chrome-stable", BROWSER_FAMILY_CHROMIUM },
        { "chrome", BROWSER_FAMILY_CHROMIUM },
        { "brave-browser", BROWSER_FAMILY_CHROMIUM },
        { "microsoft-edge-beta", BROWSER_FAMILY_CHROMIUM },
        { "vivaldi-stable", BROWSER_FAMILY_CHROMIUM },
        { "opera", BROWSER_FAMILY_CHROMIUM },
        { "firefox", BROWSER_FAMILY_FIREFOX },
        { "firefox-esr", BROWSER_FAMILY_FIREFOX },
        { "librewolf", BROWSER_FAMILY_FIREFOX },
        { "waterfox", BROWSER_FAMILY_FIREFOX },
        { "chromiumx", BROWSER_FAMILY_OTHER },
        { "Firefox", BROWSER_FAMILY_OTHER },
        { "epiphany", BROWSER_FAMILY_OTHER },
        { "netscape", BROWSER_FAMILY_OTHER },
        { "browser.sh", BROWSER_FAMILY_OTHER },
        { "", BROWSER_FAMILY_OTHER },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserFamilyOf(c.szName), c.eFamily) << c.szName;
}

// A profile folder's name is a readable part taken from the last folder of the path, a hyphen, and
// 16 characters that tell equal names in different places apart.
TEST(BrowserInstance, ProfileNamedFromTheRootFolder)
{
    std::string site = ProfileFolderName("/home/ann/site");
    EXPECT_EQ(site.rfind("site-", 0), 0u) << site;
    // "site-" makes five characters, and the distinguishing part makes 16.
    EXPECT_EQ(site.size(), 5u + 16u);
    EXPECT_EQ(ProfileFolderName("/home/ann/site/"), site) << "a trailing slash is the same folder";
    EXPECT_NE(ProfileFolderName("/srv/site"), site) << "two sites of one name keep their own cookies";
    EXPECT_EQ(ProfileFolderName("/").rfind("root-", 0), 0u);
    // Characters are replaced byte by byte: after "My_Site" the colon, the space and the two UTF-8
    // bytes of the accented letter give four underscores.
    std::string odd = ProfileFolderName("/data/My Site: \xc3\xa9");
    EXPECT_EQ(odd.rfind("My_Site____-", 0), 0u) << odd;
    EXPECT_EQ(ProfileFolderName("/data/.site").rfind("_site-", 0), 0u) << "not hidden";
    // The readable part is cut to 40 characters, so even a name of 300 gives 40 + 1 + 16 = 57.
    EXPECT_EQ(ProfileFolderName("/x/" + std::string(300, 'a')).size(), 40u + 1u + 16u);
}

// Chromium's link reads host-pid and is split at the last hyphen, so "my-host-name-56" gives the
// host "my-host-name" and the pid 56. Firefox's reads address:+pid, split at the last colon, so
// that an IPv6 address works too, and the plus may be absent. In both, a pid that is missing or
// not a plain number makes the parse fail.
TEST(BrowserInstance, LockLinkTargets)
{
    struct {
        const char* szTarget;
        bool bOk;
        const char* szHost;
        pid_t pid;
    } chromium[] = {
        { "vm-1234", true, "vm", 1234 },
        { "my-host-name-56", true, "my-host-name", 56 },
        { "vm-", false, "", 0 },
        { "-12", false, "", 0 },
        { "vm-12a", false, "", 0 },
        { "vm-0", false, "", 0 },
        { "vm", false, "", 0 },
        { "", false, "", 0 },
    };
    for (const auto& c : chromium) {
        std::string host;
        pid_t pid = 0;
        EXPECT_EQ(ParseChromiumLock(c.szTarget, host, pid), c.bOk) << c.szTarget;
        // The outputs are compared only on success; what a failed parse leaves in them is not
        // fixed here.
        if (c.bOk) {
            EXPECT_EQ(host, c.szHost) << c.szTarget;
            EXPECT_EQ(pid, c.pid) << c.szTarget;
        }
    }
    struct {
        const char* szTarget;
        bool bOk;
        pid_t pid;
    } firefox[] = {
        { "127.0.0.1:+29", true, 29 },
        { "127.0.1.1:+123456", true, 123456 },
        { "fe80::1:+77", true, 77 },
        { "10.0.0.1:88", true, 88 },
        { "127.0.0.1:+", false, 0 },
        { "127.0.0.1:+-5", false, 0 },
        { "12345", false, 0 },
        { "", false, 0 },
    };
    for (const auto& c : firefox) {
        pid_t pid = 0;
        EXPECT_EQ(ParseFirefoxLock(c.szTarget, pid), c.bOk) << c.szTarget;
        if (c.bOk) {
            EXPECT_EQ(pid, c.pid) << c.szTarget;
        }
    }
}

// The buffer is zeroed and its last byte is kept out of the call, so the name is terminated even
// when it is cut short.
std::string HostName()
{
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

// The body of a browser that behaves as Chromium or Firefox do on a profile:
// it writes down its argv, locks the profile with a link naming its own pid,
// and runs until it is asked to end, when it removes the lock. IGNORE_TERM=1
// makes it deaf to SIGTERM; QUICK=1 makes it end by itself at once, as a
// window closed right after it opened.
std::string FakeBrowserBody(const fs::path& record)
{
    // clang-format off
    return "printf '%s\\n' \"$@\" > '" + record.string() + "'\n"
           "id -u > '" + record.string() + ".uid'\n"
           "printf '%s\\n' \"$HOME\" > '" + record.string() + ".home'\n"
           "lock=\n"
           "while [ $# -gt 0 ]; do case $1 in\n"
           "  --user-data-dir=*) lock=\"${1#--user-data-dir=}/SingletonLock\" target=\"$(uname -n)-$$\";;\n"
           "  --profile) lock=\"$2/lock\" target=\"127.0.0.1:+$$\"; shift;;\n"
           "esac; shift; done\n"
           "sleep 0.05\n"
           "[ -n \"$lock\" ] && ln -sfn \"$target\" \"$lock\"\n"
           "[ \"${QUICK:-}\" = 1 ] && { sleep 0.1; rm -f \"$lock\"; exit 0; }\n"
           "if [ \"${IGNORE_TERM:-}\" = 1 ]; then trap '' TERM; else trap 'rm -f \"$lock\"; exit 0' TERM; fi\n"
           "while :; do sleep 0.05; done\n";
    // clang-format on
}

// Adds a cache and a runtime folder inside the sandbox, so that the kept and the temporary
// profiles both land under m_folder. The tests launch through LaunchBrowser, which leaves its
// state in g_browserProcess, and then watch or end the browser through that global.
class BrowserInstanceTest : public DesktopSandbox {
protected:
    void SetUp() override
    {
        // Comes first, since it creates m_folder and makes it the working folder, from which
        // m_strRoot is read below.
        DesktopSandbox::SetUp();
        m_instanceEnvironment.Set("XDG_CACHE_HOME", (m_folder / "cache").string());
        m_instanceEnvironment.Set("XDG_RUNTIME_DIR", (m_folder / "run").string());
        // Cleared so that a test run started through sudo does not make the launches switch user;
        // the sudo test sets both itself.
        m_instanceEnvironment.Set("SUDO_UID", std::nullopt);
        m_instanceEnvironment.Set("SUDO_GID", std::nullopt);
        m_instanceEnvironment.Set("IGNORE_TERM", std::nullopt);
        m_instanceEnvironment.Set("QUICK", std::nullopt);
        fs::create_directories(m_folder / "run");
        fs::create_directories(m_folder / "out");
        m_strRoot = fs::current_path().string();
        m_strKept = (m_folder / "cache/ostrelin/browser" / ProfileFolderName(m_strRoot)).string();
    }

    void TearDown() override
    {
        // Must come before the base class's TearDown, which resets g_browserProcess: after that
        // nothing would know which browser to end.
        EndOwnBrowser(std::chrono::milliseconds(500));
        // Undone in the reverse order of setting: a test may change HOME here on top of the
        // sandbox's own HOME.
        m_instanceEnvironment.Restore();
        DesktopSandbox::TearDown();
    }

    // The desktop's default browser: the registry's .htm class opens it.
    void UseDefaultBrowser(const std::string& command)
    {
        // The tests pass a bare program name, which is found in the sandbox's bin folder because
        // that stands first on PATH. The %1 marks the place of the address.
        UseRegistry("[HKEY_CLASSES_ROOT\\.htm]\n@=\"htmlfile\"\n[HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command]\n@=\"" + command
            + " %1\"\n");
    }

    // The script writes its arguments to out/<record>, its user id to <record>.uid and its HOME to
    // <record>.home.
    fs::path WriteFakeBrowser(const std::string& name, const std::string& record = "argv")
    {
        return WriteScript(name, FakeBrowserBody(m_folder / "out" / record));
    }

    // One word per line, as the script prints them. A record that does not exist yet gives an
    // empty list.
    Words Recorded(const std::string& record = "argv") const
    {
        Words words;
        std::istringstream lines(ReadFile(m_folder / "out" / record));
        for (std::string line; std::getline(lines, line);)
            words.push_back(line);
        return words;
    }

    // Waits, within a bound that only keeps a broken test from hanging.
    template <typename Condition>
    static bool WaitFor(Condition condition)
    {
        // 1000 rounds of 10 ms make a bound of about ten seconds.
        for (int i = 0; i < 1000; ++i) {
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // The fake browser writes its records before it locks the profile, so once this returns true
    // Recorded can be read without another wait.
    bool WaitForLock(EBrowserFamily family, const std::string& profile)
    {
        return WaitFor([&] { return ProfileLockHolder(family, profile) != 0; });
    }

    // The switches in the order the launch is expected to give them. Chromium does not run as root
    // with its sandbox on, hence the extra word for a test run as root.
    static Words ChromiumWords(const std::string& profile)
    {
        Words words { "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check", "--new-window" };
        if (geteuid() == 0)
            words.push_back("--no-sandbox");
        return words;
    }

    // Holds the variables changed on top of the sandbox's own.
    ScopedEnvironment m_instanceEnvironment;
    // The site's root folder, which is the sandbox's working folder.
    std::string m_strRoot;
    // The site's folder of kept profiles. Each browser has its own below it, named after the
    // program, such as "/chromium".
    std::string m_strKept;
};

// A lock counts only when its host is this one, its pid is alive and that process was started on
// the profile. Each step breaks one of these conditions or meets them all. The old link is removed
// before each new one, because symlink fails on a name that exists.
TEST_F(BrowserInstanceTest, LockHolderIsALiveBrowserOnTheProfile)
{
    fs::path profile = m_folder / "profile";
    fs::create_directories(profile);
    std::string lock = (profile / "SingletonLock").string();
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), 0) << "no lock";

    // A browser that ran on the profile and has gone.
    pid_t gone = 0;
    int error = 0;
    ASSERT_TRUE(SpawnProcess({ "/bin/true" }, gone, error));
    // Reaping is needed for the case: until then the ended child would still hold its pid as a
    // zombie.
    waitpid(gone, nullptr, 0);
    symlink((HostName() + "-" + std::to_string(gone)).c_str(), lock.c_str());
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), 0) << "stale: its pid has ended";

    // The pid lives on in a process that is no browser of this profile, as
    // after a restart.
    fs::remove(lock);
    // The test program's own pid is certain to be alive, but its arguments do not name the
    // profile.
    symlink((HostName() + "-" + std::to_string(getpid())).c_str(), lock.c_str());
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), 0) << "stale: the pid is another program's";

    // A browser running on the profile holds it, for Chromium on this host only.
    fs::path browser = WriteScript("holder", "while :; do sleep 0.05; done\n");
    pid_t live = 0;
    // The system runs the script through its #! line, so the arguments are /bin/sh, the script and
    // the switch: three words. The Firefox start below has four, as --profile and the folder are
    // separate words.
    ASSERT_TRUE(SpawnProcess({ browser.string(), "--user-data-dir=" + profile.string() }, live, error));
    // The new program's arguments show a moment after the start returns; a
    // real browser locks its profile long after that.
    ASSERT_TRUE(WaitFor([&] { return RunningProcessArguments(live).size() == 3; }));
    fs::remove(lock);
    symlink((HostName() + "-" + std::to_string(live)).c_str(), lock.c_str());
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), live);
    fs::remove(lock);
    // The pid is still the live browser's, so the host name alone decides this case.
    symlink(("elsewhere-" + std::to_string(live)).c_str(), lock.c_str());
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), 0) << "another host's pid means nothing here";
    kill(live, SIGTERM);
    waitpid(live, nullptr, 0);

    // Firefox keeps its link after a clean exit: only a live pid counts.
    pid_t firefox = 0;
    ASSERT_TRUE(SpawnProcess({ browser.string(), "--profile", profile.string() }, firefox, error));
    ASSERT_TRUE(WaitFor([&] { return RunningProcessArguments(firefox).size() == 4; }));
    std::string ffLock = (profile / "lock").string();
    symlink(("127.0.0.1:+" + std::to_string(firefox)).c_str(), ffLock.c_str());
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_FIREFOX, profile.string()), firefox);
    // The SingletonLock beside it still names the other host, and Firefox's link must not stand in
    // for it.
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, profile.string()), 0) << "the other family's lock";
    kill(firefox, SIGTERM);
    waitpid(firefox, nullptr, 0);
    // The link is still there; only the process behind it has ended.
    EXPECT_EQ(ProfileLockHolder(BROWSER_FAMILY_FIREFOX, profile.string()), 0);
}

// Follows one browser through its whole life: start on the kept profile, watch, and end by the
// server.
TEST_F(BrowserInstanceTest, DefaultChromiumRunsOnTheSitesKeptProfileAndEndsWithTheServer)
{
    WriteFakeBrowser("chromium");
    UseDefaultBrowser("chromium");
    WriteSettings("browseroptions=--incognito\n");
    std::string kept = m_strKept + "/chromium";
    // A stale lock of an earlier run does not make the kept profile busy.
    fs::create_directories(kept);
    // The number is above the highest pid Linux gives out, so no process can have it.
    symlink((HostName() + "-999999999").c_str(), (kept + "/SingletonLock").c_str());

    ASSERT_EQ(LaunchBrowser("http://web:81/"), 0);
    ASSERT_GT(g_browserProcess.pid, 0);
    // The fake browser puts its own pid in the lock. Nothing stands between it and the launch
    // here, so the lock's holder is the started process itself.
    ASSERT_TRUE(WaitFor([&] { return ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, kept) == g_browserProcess.pid; }));
    Words expected = ChromiumWords(kept);
    // The words from the settings come after the launch's own switches, and the address is last.
    expected.insert(expected.end(), { "--incognito", "http://web:81/" });
    EXPECT_EQ(Recorded(), expected);
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE);
    EXPECT_TRUE(g_browserProcess.own.bStartedIsBrowser);

    pid_t pid = g_browserProcess.pid;
    EndOwnBrowser(std::chrono::seconds(5));
    EXPECT_FALSE(IsProcessRunning(pid));
    // With WNOHANG, an ended child not yet collected would give its pid; -1 means that no such
    // child is left, so EndOwnBrowser has waited for it.
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "reaped";
    EXPECT_TRUE(fs::exists(kept)) << "the kept profile stays";
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

// Plays two servers on one site by saving and resetting g_browserProcess between the launches. The
// second finds the kept profile locked and gets a temporary one in the runtime folder.
TEST_F(BrowserInstanceTest, ProfileInUseGivesATemporaryOneRemovedAfterwards)
{
    WriteFakeBrowser("chromium");
    UseDefaultBrowser("chromium");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    // Without this wait the second launch could come before the lock exists and take the same
    // profile.
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, m_strKept + "/chromium"));
    CBrowserProcess first = g_browserProcess;

    g_browserProcess = CBrowserProcess {};
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    std::string temporary = g_browserProcess.own.strProfile;
    EXPECT_TRUE(g_browserProcess.own.bTemporaryProfile);
    EXPECT_EQ(temporary.rfind((m_folder / "run/ostrelin-browser-").string(), 0), 0u) << temporary;
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, temporary));
    // Both browsers write the same record. The second has locked its profile by now, so the record
    // holds its words.
    EXPECT_EQ(Recorded()[0], "--user-data-dir=" + temporary);

    // The browser's window is closed: the watch sees it gone and the
    // temporary profile goes with it.
    kill(g_browserProcess.pid, SIGTERM);
    // Polled, since the script acts on the signal only after its current short sleep. The call
    // that answers BROWSER_GONE has also removed the profile.
    ASSERT_TRUE(WaitFor([] { return WatchBrowser() == BROWSER_GONE; }));
    EXPECT_FALSE(fs::exists(temporary));

    // The first server's browser was not touched, and ends with that server.
    g_browserProcess = first;
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE);
}

// The other way for a temporary profile to go: here EndOwnBrowser removes it, with no watch in
// between.
TEST_F(BrowserInstanceTest, ServerEndingFirstRemovesTheTemporaryProfile)
{
    WriteFakeBrowser("chromium");
    UseDefaultBrowser("chromium");
    m_instanceEnvironment.Set("XDG_CACHE_HOME", std::nullopt);
    m_instanceEnvironment.Set("HOME", std::nullopt);
    m_instanceEnvironment.Set("XDG_RUNTIME_DIR", std::nullopt);
    m_instanceEnvironment.Set("TMPDIR", (m_folder / "run").string());
    // With nowhere to keep a profile, a temporary one in the temporary folder.
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    std::string temporary = g_browserProcess.own.strProfile;
    EXPECT_EQ(temporary.rfind((m_folder / "run/ostrelin-browser-").string(), 0), 0u) << temporary;
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, temporary));
    EndOwnBrowser(std::chrono::seconds(5));
    EXPECT_FALSE(fs::exists(temporary));
    // Nothing else may be left beside the profile either.
    EXPECT_TRUE(fs::is_empty(m_folder / "run"));
}

// The started process and the browser are two processes here, and only the lock on the profile
// links them.
TEST_F(BrowserInstanceTest, WrapperThatEndsAtOnceIsFollowedThroughTheLock)
{
    // As google-chrome or a snap command: the browser runs under another
    // program, started in the background, and the started process ends.
    fs::path body = WriteScript("chrome-body", FakeBrowserBody(m_folder / "out" / "argv"));
    // The wrapper passes its arguments on unchanged, so the browser behind it locks the profile
    // the launch chose.
    WriteScript("google-chrome", "'" + body.string() + "' \"$@\" &\nexit 0\n");
    UseDefaultBrowser("google-chrome");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    std::string kept = m_strKept + "/google-chrome";
    EXPECT_EQ(g_browserProcess.own.strProfile, kept);
    // First the wrapper has to be gone and then the lock has to be there; only then does
    // BROWSER_ALIVE show that the watch followed the lock and not the started process.
    ASSERT_TRUE(WaitFor([] { return !IsBrowserRunning(g_browserProcess); }));
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, kept));
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE);
    pid_t browser = g_browserProcess.own.browserPid;
    ASSERT_NE(browser, 0);
    EXPECT_EQ(browser, ProfileLockHolder(BROWSER_FAMILY_CHROMIUM, kept));

    kill(browser, SIGTERM);
    // Polled by pid because waitpid would not work: the browser is the wrapper's child, not the
    // test's.
    ASSERT_TRUE(WaitFor([&] { return !IsProcessRunning(browser); }));
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

// The wrapper ends without starting anything, so no lock ever appears and only the time limit can
// end the watch.
TEST_F(BrowserInstanceTest, WrapperWhoseBrowserNeverComesEndsTheWatchAfterTheWait)
{
    WriteScript("chromium", "exit 0\n");
    UseDefaultBrowser("chromium");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    // Shortened after the launch to keep the test brief. The sleep of 350 ms below goes just past
    // it.
    g_browserProcess.own.lockWait = std::chrono::milliseconds(300);
    ASSERT_TRUE(WaitFor([] { return !IsBrowserRunning(g_browserProcess); }));
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE) << "the browser may still be starting";
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

TEST_F(BrowserInstanceTest, BrowserThatEndedBetweenTwoTicksHasGone)
{
    // The watch never saw its lock: the change it made to the profile tells
    // that it ran, and the watch does not wait for a browser to come.
    WriteFakeBrowser("chromium");
    UseDefaultBrowser("chromium");
    // The script locks the profile after about 50 ms, removes the lock about 100 ms later and
    // ends. The test does not call the watch during that time.
    m_instanceEnvironment.Set("QUICK", "1");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    ASSERT_TRUE(WaitFor([] { return !IsProcessRunning(g_browserProcess.pid); }));
    EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE) << "one tick's grace, as a browser locks its profile a moment after it "
                                                "first writes there";
    // The second call comes at once, with lockWait left as the launch set it, so it is not the end
    // of the wait that gives this answer.
    EXPECT_EQ(WatchBrowser(), BROWSER_GONE);
}

TEST_F(BrowserInstanceTest, FirefoxGetsANewInstanceAndAUserJsOnce)
{
    WriteFakeBrowser("firefox-esr");
    UseDefaultBrowser("firefox-esr");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    std::string kept = m_strKept + "/firefox-esr";
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_FIREFOX, kept));
    // Firefox takes the profile as a word of its own after --profile, where Chromium has it joined
    // to the switch with "=".
    EXPECT_EQ(Recorded(), (Words { "--new-instance", "--profile", kept, "http://web/" }));
    // owner_all is mode 0700. The folders above the profile are held to it as well as the profile
    // itself.
    for (const std::string& folder : { m_folder.string() + "/cache/ostrelin", m_strKept, kept })
        EXPECT_EQ(fs::status(folder).permissions(), fs::perms::owner_all) << folder << ": a site's cookies are private";
    std::string userJs = ReadFile(fs::path(kept) / "user.js");
    for (const char* pref : { "\"browser.shell.checkDefaultBrowser\", false", "\"browser.aboutwelcome.enabled\", false",
             "\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true",
             "\"datareporting.healthreport.uploadEnabled\", false", "\"toolkit.telemetry.enabled\", false" })
        EXPECT_NE(userJs.find(pref), std::string::npos) << pref;
    // Ended before the second launch, which would otherwise find the profile locked and use a
    // temporary one.
    EndOwnBrowser(std::chrono::seconds(5));

    // The user's own changes to it stay.
    WriteFile(fs::path(kept) / "user.js", "// mine\n");
    g_browserProcess = CBrowserProcess {};
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_FIREFOX, kept));
    // A user.js that exists is left alone; the preferences are written only into a profile without
    // one.
    EXPECT_EQ(ReadFile(fs::path(kept) / "user.js"), "// mine\n");
}

// EndOwnBrowser asks with SIGTERM first and must use force once the given time, here 200 ms, has
// passed.
TEST_F(BrowserInstanceTest, BrowserThatIgnoresSigtermIsKilled)
{
    WriteFakeBrowser("chromium");
    UseDefaultBrowser("chromium");
    // Reaches the script through the environment it inherits, so it has to be set before the
    // launch.
    m_instanceEnvironment.Set("IGNORE_TERM", "1");
    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    pid_t pid = g_browserProcess.pid;
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, m_strKept + "/chromium"));
    EndOwnBrowser(std::chrono::milliseconds(200));
    EXPECT_FALSE(IsProcessRunning(pid));
}

// Two settings turn the separate instance off: a browserpath of the user's own, and
// browserinstance=shared. In both cases the browser gets the address and nothing else, and no
// profile is made for it.
TEST_F(BrowserInstanceTest, GivenPathAndSharedSettingKeepTheUsersProfile)
{
    fs::path browser = WriteFakeBrowser("chromium");
    struct {
        const char* szCase;
        std::string strSettings;
    } cases[] = {
        { "browserpath runs as given", "browserpath=" + browser.string() + " %1\n" },
        { "shared instance", "browserinstance=shared\n" },
    };
    UseDefaultBrowser("chromium");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        g_browserProcess = CBrowserProcess {};
        // Removed so that the wait below sees this round's record and not the one of the round
        // before.
        fs::remove(m_folder / "out" / "argv");
        WriteSettings(c.strSettings);
        ASSERT_EQ(LaunchBrowser("http://web/"), 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(m_folder / "out" / "argv"); }));
        // The program is named chromium, yet the family is OTHER: that marks a browser which is
        // not the server's own, and EndOwnBrowser then leaves it running.
        EXPECT_EQ(g_browserProcess.own.eFamily, BROWSER_FAMILY_OTHER);
        EXPECT_EQ(WatchBrowser(), BROWSER_ALIVE);
        // Nothing of the user's browser is ended with the server.
        pid_t pid = g_browserProcess.pid;
        EndOwnBrowser(std::chrono::milliseconds(100));
        EXPECT_TRUE(IsProcessRunning(pid));
        // As EndOwnBrowser left the process alone, the test has to end and reap it itself.
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Recorded(), (Words { "http://web/" }));
    }
    // Neither launch may have created even the top folder for profiles.
    EXPECT_FALSE(fs::exists(m_folder / "cache"));
}

// Root starts the browser as the user named by SUDO_UID and SUDO_GID, with "nobody" in that part.
// The process, its HOME and its profile folders must all be that user's.
TEST_F(BrowserInstanceTest, UnderSudoTheBrowserRunsAsTheCallingUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "only root may start a program as another user";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    // The calling user reaches the scripts and writes down what it saw.
    fs::permissions(m_folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    // Execute permission alone lets the other user pass through a folder to a file whose name it
    // knows. The out folder needs write permission too, since the script creates its records
    // there.
    fs::permissions(m_folder / "bin", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(m_folder / "out", fs::perms::all);
    fs::path browser = WriteFakeBrowser("chromium");
    fs::permissions(browser, fs::perms::all);
    UseDefaultBrowser("chromium");
    m_instanceEnvironment.Set("SUDO_UID", std::to_string(nobody->pw_uid));
    m_instanceEnvironment.Set("SUDO_GID", std::to_string(nobody->pw_gid));

    ASSERT_EQ(LaunchBrowser("http://web/"), 0);
    std::string kept = m_strKept + "/chromium";
    ASSERT_TRUE(WaitForLock(BROWSER_FAMILY_CHROMIUM, kept)) << ReadFile(m_folder / "out" / "argv");
    // Written out instead of taken from ChromiumWords, which would add --no-sandbox because the
    // test itself runs as root.
    EXPECT_EQ(Recorded(), (Words { "--user-data-dir=" + kept, "--no-first-run", "--no-default-browser-check", "--new-window", "http://web/" }))
        << "its own sandbox: no --no-sandbox";
    EXPECT_EQ(Recorded("argv.uid"), (Words { std::to_string(nobody->pw_uid) }));
    // HOME comes from the user's passwd entry and not from the sandbox, whose HOME is root's here.
    EXPECT_EQ(Recorded("argv.home"), (Words { nobody->pw_dir }));
    struct stat st {};
    ASSERT_EQ(stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid) << "the profile is the user's";
    // The folder above is checked too: if it stayed root's with mode 0700, the user could not
    // reach the profile inside it.
    ASSERT_EQ(stat((m_folder / "cache/ostrelin").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, nobody->pw_uid);

    pid_t pid = g_browserProcess.pid;
    EndOwnBrowser(std::chrono::seconds(5));
    // Ending works across users, as root may signal a process of another user.
    EXPECT_FALSE(IsProcessRunning(pid));
}

} // namespace
