/*
 * Checks the hosts file code at two levels: text functions that work on a string, and entry
 * functions that read and rewrite a real file. The fixture points OSTRELIN_HOSTS_FILE into the
 * sandbox before each of its tests, so GetHostsFilePath leads adding and removing there and not to
 * the system's file. The file tests set up a starting content or leave the file out, call
 * AddHostsEntry or RemoveHostsEntry, then compare the return code and the bytes on disk.
 */
#include "app/hosts_file.h"

#include "desktop_sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace desktop_test;

namespace {

// A hosts file, not there yet, alone in a folder of its own.
class HostsFileTest : public DesktopSandbox {
protected:
    // The base set-up has to run first, because the paths below are built on m_folder.
    void SetUp() override
    {
        DesktopSandbox::SetUp();
        // Just the folder is made, so a test begins without a hosts file unless it writes one.
        fs::create_directories(m_folder / "hosts-folder");
        m_hosts = m_folder / "hosts-folder" / "hosts";
        // The last argument 1 replaces a value that is already in the environment.
        setenv("OSTRELIN_HOSTS_FILE", m_hosts.c_str(), 1);
    }

    fs::path m_hosts;
};

TEST_F(HostsFileTest, PathComesFromTheEnvironmentElseEtcHosts)
{
    EXPECT_EQ(GetHostsFilePath(), m_hosts.string());
    // From here on the path is the system's own file, so this test may ask for the path but must
    // not add or remove an entry.
    unsetenv("OSTRELIN_HOSTS_FILE");
    EXPECT_EQ(GetHostsFilePath(), "/etc/hosts");
}

TEST(HostsFileText, PresenceIsAWholeFieldOutsideComments)
{
    struct {
        const char* szContent;
        const char* szName;
        bool bPresent;
    } cases[] = {
        { "127.0.0.1 web\n", "web", true },
        { "127.0.0.1 localhost web other\n", "web", true },
        { "127.0.0.1\tlocalhost\tweb\r\n", "web", true },
        { "127.0.0.1 webserver my-web web.lan\n", "web", false }, // parts of other names do not count
        { "10.0.0.1 host\n127.0.0.1 web", "web", true },          // last line without line end
        { "# 127.0.0.1 web\n", "web", false },
        { "127.0.0.1 localhost # web\n", "web", false },
        { "127.0.0.1 Web\n", "web", false }, // case-sensitive
        { "", "web", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsHostNamePresent(c.szContent, c.szName), c.bPresent) << c.szContent;
}

TEST(HostsFileText, RemovalDropsOnlyExactRegistrationLines)
{
    const std::string content = "# 127.0.0.1 web\r\n"
                                "127.0.0.1 web\n"
                                "127.0.0.1 web other\n"
                                "127.0.0.1  web\n"
                                "127.0.0.1 web \n"
                                "127.0.0.1 webserver\n"
                                "\n"
                                "127.0.0.1 web\n"
                                "::1 localhost\n"
                                "127.0.0.1 web";
    const std::string kept = "# 127.0.0.1 web\r\n"
                             "127.0.0.1 web other\n"
                             "127.0.0.1  web\n"
                             "127.0.0.1 web \n"
                             "127.0.0.1 webserver\n"
                             "\n"
                             "::1 localhost\n";
    EXPECT_EQ(RemoveHostsLines(content, "web"), kept);
    EXPECT_EQ(RemoveHostsLines(kept, "web"), kept);
}

TEST_F(HostsFileTest, MissingFileIsCreatedWithTheLine)
{
    EXPECT_EQ(AddHostsEntry("Ostrelin"), HOSTS_ENTRY_ADDED);
    EXPECT_EQ(ReadFile(m_hosts), "127.0.0.1 Ostrelin\n");
    // A second run finds the name and writes nothing.
    EXPECT_EQ(AddHostsEntry("Ostrelin"), HOSTS_ENTRY_PRESENT);
    EXPECT_EQ(ReadFile(m_hosts), "127.0.0.1 Ostrelin\n");
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(HostsFileTest, AppendsOnALineOfItsOwnUnlessPresent)
{
    struct {
        const char* szBefore;
        bool bWritten;
        const char* szAfter;
    } cases[] = {
        { "127.0.0.1 localhost", true, "127.0.0.1 localhost\n127.0.0.1 web\n" },
        { "127.0.0.1 localhost\n", true, "127.0.0.1 localhost\n127.0.0.1 web\n" },
        { "# 127.0.0.1 web\n", true, "# 127.0.0.1 web\n127.0.0.1 web\n" },
        { "", true, "127.0.0.1 web\n" },
        { "127.0.0.1 localhost web\n", false, "127.0.0.1 localhost web\n" },
        { "192.168.1.2 webserver", true, "192.168.1.2 webserver\n127.0.0.1 web\n" },
        { "192.168.1.2 web", false, "192.168.1.2 web" },
    };
    for (const auto& c : cases) {
        WriteFile(m_hosts, c.szBefore);
        EXPECT_EQ(AddHostsEntry("web"), c.bWritten ? HOSTS_ENTRY_ADDED : HOSTS_ENTRY_PRESENT) << c.szBefore;
        EXPECT_EQ(ReadFile(m_hosts), c.szAfter) << c.szBefore;
    }
    EXPECT_TRUE(m_messages.empty());
}

// The caller is told, and decides what to say: the start-up then serves under
// a name that needs no hosts line.
TEST_F(HostsFileTest, UnwritableFileIsReportedToTheCaller)
{
    // The parent folder does not exist, so the file cannot be created even by a user whom
    // permission bits would not stop.
    setenv("OSTRELIN_HOSTS_FILE", (m_folder / "missing-folder" / "hosts").c_str(), 1);
    EXPECT_EQ(AddHostsEntry("web"), HOSTS_ENTRY_NOT_WRITTEN);
    EXPECT_TRUE(m_messages.empty());
}

// Both exact lines go, while the CR LF, the empty line and the unterminated last line stay as they
// were. The final count of one directory entry would reveal a temporary file left behind.
TEST_F(HostsFileTest, RemovalKeepsOtherBytesAndPermissions)
{
    const std::string others = "# hosts\r\n127.0.0.1 localhost\n\n127.0.0.1 web other";
    WriteFile(m_hosts, "# hosts\r\n127.0.0.1 web\n127.0.0.1 localhost\n127.0.0.1 web\n\n127.0.0.1 web other");
    // Mode 0640 differs from the usual 0644 of a new file, so a rewrite that lost the old
    // permissions would show.
    ASSERT_EQ(chmod(m_hosts.c_str(), 0640), 0);
    EXPECT_EQ(RemoveHostsEntry("web"), 0);
    EXPECT_EQ(ReadFile(m_hosts), others);
    EXPECT_EQ(fs::status(m_hosts).permissions(), fs::perms(0640));
    // Nothing but the hosts file is left in its folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_hosts.parent_path()), fs::directory_iterator()), 1);
}

// The starting text ends with a line end on purpose: adding to an unterminated file also writes
// the missing line end, which removal does not take back.
TEST_F(HostsFileTest, AddThenRemoveRestoresTheFile)
{
    const std::string before = "127.0.0.1 localhost\n::1 localhost\n";
    WriteFile(m_hosts, before);
    EXPECT_EQ(AddHostsEntry("myname"), HOSTS_ENTRY_ADDED);
    // Without this check the test would also pass if neither call touched the file.
    EXPECT_NE(ReadFile(m_hosts), before);
    EXPECT_EQ(RemoveHostsEntry("myname"), 0);
    EXPECT_EQ(ReadFile(m_hosts), before);
}

// Putting a new file in place of the link's own path would turn the link into a plain file and
// leave the target unchanged. Both are checked.
TEST_F(HostsFileTest, RemovalThroughALinkRewritesTheTarget)
{
    fs::path target = m_hosts.parent_path() / "real-hosts";
    WriteFile(target, "127.0.0.1 localhost\n127.0.0.1 web\n");
    fs::create_symlink(target, m_hosts);
    EXPECT_EQ(RemoveHostsEntry("web"), 0);
    EXPECT_TRUE(fs::is_symlink(m_hosts));
    EXPECT_EQ(ReadFile(target), "127.0.0.1 localhost\n");
}

// Here 1 means failure and 0 success. Unlike adding, removal does not create the file.
TEST_F(HostsFileTest, RemovalFromAMissingFileFailsQuietly)
{
    EXPECT_EQ(RemoveHostsEntry("web"), 1);
    EXPECT_FALSE(fs::exists(m_hosts));
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
