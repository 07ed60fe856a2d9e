// The name the server is reached under: the hostName setting checked as a host
// name, its hosts line, and NAME.localhost when the hosts file cannot be
// written.

#include "app/server_name.h"

#include "desktop_sandbox.h"

#include <gtest/gtest.h>

using namespace desktop_test;

namespace {

// The length limit is inclusive: 253 characters pass and 254 do not. A dotted address passes
// because digits and dots are allowed. The names are std::string with an explicit length where
// needed, so that the zero byte in the eight-byte "nul\0name" reaches the check instead of ending
// the text before it.
TEST(ServerName, HostNamesAreLettersDigitsHyphensAndDots)
{
    struct {
        std::string name;
        bool bValid;
    } cases[] = {
        { "Ostrelin", true },
        { "my-host.lan", true },
        { "127.0.0.1", true },
        { std::string(253, 'a'), true },
        { std::string(254, 'a'), false },
        { "", false },
        { "two names", false },
        { "tab\tname", false },
        { "line\nend", false },
        { std::string("nul\0name", 8), false },
        { "under_score", false },
        { "caf\xC3\xA9", false },
        { "a#comment", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidHostName(c.name), c.bValid) << c.name;
}

// The ending is recognised in any letter case and not added twice: "Site.LocalHost" becomes
// "site.localhost", and a bare "LOCALHOST" is only lowered.
TEST(ServerName, LocalhostNameIsTheLowerCaseNameUnderLocalhost)
{
    EXPECT_EQ(LocalhostName("Ostrelin"), "ostrelin.localhost");
    EXPECT_EQ(LocalhostName("My-Site.lan"), "my-site.lan.localhost");
    EXPECT_EQ(LocalhostName("Site.LocalHost"), "site.localhost");
    EXPECT_EQ(LocalhostName("LOCALHOST"), "localhost");
}

// This class sets no hosts path itself, so Hosts() has to agree with the one the base fixture
// arranges.
class ServerNameTest : public DesktopSandbox {
protected:
    fs::path Hosts() const { return m_folder / "hosts"; }
};

TEST_F(ServerNameTest, DefaultEmptyAndInvalidSettingsKeepTheMachinesName)
{
    // The first two settings mean that no name was chosen and give no complaint; the other three
    // are rejected as host names.
    const std::string settings[] = { "default", "", "two names", std::string("bad\0name", 8), std::string(254, 'x') };
    for (const std::string& setting : settings) {
        CServerNameChoice choice = ChooseServerName(setting, "machine");
        EXPECT_EQ(choice.strName, "machine") << setting;
        EXPECT_FALSE(choice.bRegistered) << setting;
        EXPECT_FALSE(choice.bEntryAdded) << setting;
        bool invalid = setting != "default" && !setting.empty();
        // Comparing the search result with the flag checks both directions: a notice for a bad
        // name, and none for "default" or an empty setting.
        EXPECT_EQ(choice.strNotice.find("is not a host name") != std::string::npos, invalid) << choice.strNotice;
        if (invalid) {
            EXPECT_NE(choice.strNotice.find("the machine's name machine"), std::string::npos) << choice.strNotice;
        }
    }
    EXPECT_FALSE(fs::exists(Hosts())) << "nothing is written for any of them";
}

// bRegistered says that the name is in the hosts file, bEntryAdded that this very call wrote it.
// The second call depends on the line left by the first, so the two must stay in this order.
TEST_F(ServerNameTest, NameIsRegisteredOrFoundInTheHostsFile)
{
    CServerNameChoice first = ChooseServerName("Ostrelin", "machine");
    EXPECT_EQ(first.strName, "Ostrelin");
    EXPECT_TRUE(first.bRegistered);
    EXPECT_TRUE(first.bEntryAdded);
    EXPECT_EQ(first.strNotice, "");
    EXPECT_EQ(ReadFile(Hosts()), "127.0.0.1 Ostrelin\n");

    CServerNameChoice second = ChooseServerName("Ostrelin", "machine");
    EXPECT_EQ(second.strName, "Ostrelin");
    EXPECT_TRUE(second.bRegistered);
    EXPECT_FALSE(second.bEntryAdded) << "the line was there before this run";
}

TEST_F(ServerNameTest, UnwritableHostsFileGivesALocalhostName)
{
    std::string path = (m_folder / "missing-folder" / "hosts").string();
    // A path in a folder that does not exist makes the write fail; it replaces the fixture's path
    // for this test.
    setenv("OSTRELIN_HOSTS_FILE", path.c_str(), 1);
    CServerNameChoice choice = ChooseServerName("Ostrelin", "machine");
    EXPECT_EQ(choice.strName, "ostrelin.localhost");
    EXPECT_FALSE(choice.bEntryAdded) << "no line of this run to take out at exit";
    // The whole sentence is compared, so the notice must name the exact path and the lower-case
    // name that is really used, not the configured "Ostrelin".
    EXPECT_EQ(choice.strNotice,
        "The hosts file " + path + " cannot be written: the server is reached as ostrelin.localhost instead.");
    EXPECT_TRUE(m_messages.empty()) << "a notice, not a message box";
}

} // namespace
