/*
 * Checks how settings are read from ostrelin.ini in the working folder and how values are read,
 * written and enumerated in a file-backed registry store. The fixture moves the process into a
 * temporary folder and points the store and the home variables there, so the tests neither see nor
 * change the user's own settings. Ini tests write a file and read it back with a default that
 * shows when a key was not found. Registry tests must create a key before they set values in it,
 * then compare bytes, types and error codes.
 */
#include "app/settings.h"

#include "platform/registry_store.h"
#include "platform/settings_files.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace {

// The root name comes first and is part of the path. The fixture does not create this key.
const char kInternet[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";

// Runs each test in a folder of its own, which is also where the registry
// store, HOME and XDG_CONFIG_HOME point; everything is put back afterwards.
class Settings : public ::testing::Test {
protected:
    // The old working folder is saved before the change, since TearDown needs it to go back. The
    // ini file is found relative to the working folder, so without the chdir the tests would read
    // whatever file lies where the program was started.
    void SetUp() override
    {
        m_strDir = m_dir.Path();
        ASSERT_FALSE(m_strDir.empty());
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        m_strOldCwd = cwd;
        ASSERT_EQ(chdir(m_strDir.c_str()), 0);
        // Only the name is set here; the store file does not exist until a test creates a key.
        m_strStore = m_strDir + "/registry.reg";
        m_environment.Set("OSTRELIN_REGISTRY", m_strStore);
        m_environment.Set("HOME", m_strDir);
        m_environment.Set("XDG_CONFIG_HOME", m_strDir);
    }
    void TearDown() override
    {
        // EXPECT and not ASSERT: a failed chdir is reported, but the environment is still
        // restored. Going back here also means that the process has left the temporary folder
        // before m_dir is destroyed.
        EXPECT_EQ(chdir(m_strOldCwd.c_str()), 0);
        m_environment.Restore();
    }

    // The stream is a temporary, closed at the end of the statement, so the content is on disk
    // before the next read. Binary mode keeps CR LF as given.
    void WriteIni(const std::string& content) { std::ofstream("ostrelin.ini", std::ios::binary) << content; }

    TempDir m_dir;
    ScopedEnvironment m_environment;
    std::string m_strDir;
    std::string m_strOldCwd;
    std::string m_strStore;
};

TEST_F(Settings, WithoutIniFileEverySettingHasItsDefault)
{
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "Ostrelin");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "disableAutodial", "1"), "1");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "browser", ""), "");
}

// Section and key names match in any letter case. A key with nothing after "=" is set to the empty
// text, so hostName gives "" and not its default, while the absent perlDirectory does give the
// default. Spaces around "=" and the enclosing quotes are not part of the value.
TEST_F(Settings, ReadsTheWorkingFolderFile)
{
    std::string longOptions(300, 'o');
    // clang-format off
    WriteIni("[options]\r\n"
             "HOSTNAME=\r\n"
             "browseroptions=" + longOptions + "\r\n"
             "browserpath = \"/usr/bin/firefox %1\"\r\n");
    // clang-format on
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "");
    // A value is cut to 255 characters: of the 300 written here the last 45 are lost.
    EXPECT_EQ(ReadIniSetting("OPTIONS", "browseroptions", ""), longOptions.substr(0, 255));
    EXPECT_EQ(ReadIniSetting("OPTIONS", "browserpath", ""), "/usr/bin/firefox %1");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", "/site/perl"), "/site/perl");

    // The folder is the one of the moment of the call.
    std::filesystem::create_directory("other");
    ASSERT_EQ(chdir("other"), 0);
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "Ostrelin");
}

// A site made on Windows may name its file "OSTRELIN.INI": it is found when
// the folder has no "ostrelin.ini", which wins when there are both.
TEST_F(Settings, WorkingFolderFileInAnotherLetterCase)
{
    // The value tells which of the files was read.
    auto write = [](const std::string& name, const std::string& value) {
        std::ofstream(name, std::ios::binary) << "[OPTIONS]\nperlDirectory=" << value << "\n";
    };
    write("OSTRELIN.INI", "/upper");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/upper");
    write("ostrelin.ini", "/exact");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/exact");
    std::filesystem::remove("ostrelin.ini");
    // Only the name changes, so "/upper" is still the right content under the new spelling.
    std::filesystem::rename("OSTRELIN.INI", "Ostrelin.ini");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/upper") << "the folder's change is seen";
    std::filesystem::remove("Ostrelin.ini");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", "gone"), "gone");
}

// A file's copy is kept while its identity, size and modification time stay
// the same; a change of any of them (here the time alone) reads it again, and
// so does a file written a moment ago, whose time may not have moved.
TEST_F(Settings, FileIsReadAgainOnlyWhenItHasChanged)
{
    // Rewrites the same file in place and sets its access and modification times to a whole second
    // in the past. The values used below are equally long, so the size stays the same and the time
    // alone can show a change.
    auto writeDated = [](const std::string& content, time_t secondsAgo) {
        std::ofstream("ostrelin.ini", std::ios::binary) << content;
        timespec times[2] = { { time(nullptr) - secondsAgo, 0 }, { time(nullptr) - secondsAgo, 0 } };
        ASSERT_EQ(utimensat(AT_FDCWD, "ostrelin.ini", times, 0), 0);
    };
    WriteIni("[OPTIONS]\nperlDirectory=/first\n");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/first");
    WriteIni("[OPTIONS]\nperlDirectory=/other\n");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/other") << "written a moment ago";

    // A hundred seconds is old enough for the copy to be relied on, unlike the two fresh writes
    // above.
    writeDated("[OPTIONS]\nperlDirectory=/older\n", 100);
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/older");
    writeDated("[OPTIONS]\nperlDirectory=/newer\n", 100);
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/older") << "the same stamp: the copy";
    // The content is that of the previous write; only the newer time makes it visible.
    writeDated("[OPTIONS]\nperlDirectory=/newer\n", 50);
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", ""), "/newer");
    std::filesystem::remove("ostrelin.ini");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "perlDirectory", "gone"), "gone");
}

// A settings file over 1 MiB is not read: its keys count as unset, and the
// refusal is said once, not at every read.
TEST_F(Settings, FileOverOneMebibyteIsRefused)
{
    // The comment line alone has 1,048,576 characters, so the file is over the limit. The key
    // stands before it, so a reader that merely cut the file short would return "huge" and fail
    // the test.
    WriteIni("[OPTIONS]\nhostName=huge\n;" + std::string(1 << 20, 'x') + "\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "Ostrelin");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "Ostrelin");
    std::string said = testing::internal::GetCapturedStderr();
    size_t at = said.find("larger than 1 MiB");
    EXPECT_NE(at, std::string::npos) << said;
    // The search resumes one character after the first hit, so a second message from the second
    // read would be found.
    EXPECT_EQ(said.find("larger than 1 MiB", at + 1), std::string::npos) << said;
    // The refusal belongs to that content, not to the path: a smaller file is read again.
    WriteIni("[OPTIONS]\nhostName=small\n");
    EXPECT_EQ(ReadIniSetting("OPTIONS", "hostName", "Ostrelin"), "small");
}

// A REG_SZ value ends at its first zero byte, so the nine bytes of "a;b\0junk\0" read as "a;b".
// REG_DWORD and REG_EXPAND_SZ come back whole, the latter with its terminating zero and without
// expanding %HOME%, though HOME is set. An empty value name means the key's default value.
TEST_F(Settings, RegistryReadsGiveTheValuesBytes)
{
    ASSERT_EQ(CreateRegistryKey(kInternet), ERROR_SUCCESS);
    // The explicit length is needed because a plain literal would end at the first zero byte.
    ASSERT_EQ(SetRegistryValue(kInternet, "EnableAutodial", REG_DWORD, std::string("\x01\0\0\0", 4)), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "ProxyOverride", REG_SZ, std::string("a;b\0junk\0", 9)), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "Expand", REG_EXPAND_SZ, std::string("%HOME%\0", 7)), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "", REG_SZ, std::string("default\0", 8)), ERROR_SUCCESS);

    EXPECT_EQ(ReadRegistryValue(kInternet, "EnableAutodial"), std::string("\x01\0\0\0", 4));
    EXPECT_EQ(ReadRegistryValue(kInternet, "proxyoverride"), "a;b");
    EXPECT_EQ(ReadRegistryValue(kInternet, "Expand"), std::string("%HOME%\0", 7));
    EXPECT_EQ(ReadRegistryValue(kInternet, ""), "default");
    // A missing value, a missing key, a root that is not available and a path without a root all
    // read as the empty string, so a caller cannot tell them apart.
    EXPECT_EQ(ReadRegistryValue(kInternet, "Missing"), "");
    EXPECT_EQ(ReadRegistryValue(std::string(kInternet) + "\\Missing", "EnableAutodial"), "");
    EXPECT_EQ(ReadRegistryValue("HKEY_CURRENT_CONFIG\\Software", "EnableAutodial"), "");
    EXPECT_EQ(ReadRegistryValue("EnableAutodial", ""), "");
}

// WriteRegistryValue takes no type: it keeps the one already stored, and for a name not there yet
// it stores a REG_SZ.
TEST_F(Settings, WritesKeepTheTypeAValueHas)
{
    ASSERT_EQ(CreateRegistryKey(kInternet), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "EnableAutodial", REG_DWORD, std::string("\x01\0\0\0", 4)), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "Blob", REG_BINARY, "\x01\x02"), ERROR_SUCCESS);
    ASSERT_EQ(SetRegistryValue(kInternet, "Expand", REG_EXPAND_SZ, std::string("x\0", 2)), ERROR_SUCCESS);

    EXPECT_EQ(WriteRegistryValue(kInternet, "EnableAutodial", std::string("\0\0\0\0", 4)), ERROR_SUCCESS);
    // The name matches in any letter case, so this replaces "Blob" and adds no second value.
    EXPECT_EQ(WriteRegistryValue(kInternet, "blob", "\x03\x04"), ERROR_SUCCESS);
    EXPECT_EQ(WriteRegistryValue(kInternet, "Expand", std::string("%TEMP%\0", 7)), ERROR_SUCCESS);
    // This value does not exist yet. Its 16 characters are stored as 17 bytes, with the
    // terminating zero added.
    EXPECT_EQ(WriteRegistryValue(kInternet, "ProxyOverride", "<local>;ostrelin"), ERROR_SUCCESS);

    const struct {
        const char* pszName;
        uint32_t nType;
        std::string strData;
    } expected[] = {
        { "EnableAutodial", REG_DWORD, std::string("\0\0\0\0", 4) },
        { "Blob", REG_BINARY, "\x03\x04" },
        { "Expand", REG_EXPAND_SZ, std::string("%TEMP%\0", 7) },
        // A new value is a text whose stored size counts its terminating zero.
        { "ProxyOverride", REG_SZ, std::string("<local>;ostrelin\0", 17) },
    };
    for (const auto& e : expected) {
        CRegistryValue value;
        // The query gives the type and the stored bytes, including the terminating zero that
        // ReadRegistryValue leaves out for a REG_SZ.
        ASSERT_EQ(QueryRegistryValue(kInternet, e.pszName, value), ERROR_SUCCESS) << e.pszName;
        EXPECT_EQ(value.nType, e.nType) << e.pszName;
        EXPECT_EQ(value.strData, e.strData) << e.pszName;
    }
    EXPECT_EQ(ReadRegistryValue(kInternet, "ProxyOverride"), "<local>;ostrelin");
    EXPECT_EQ(RegistryValueToNumber(ReadRegistryValue(kInternet, "EnableAutodial")), 0u);
}

TEST_F(Settings, WritesNeverCreateKeys)
{
    // Creating a key first gives the store a content to compare, so the last check shows that the
    // failed writes left the file byte for byte the same.
    ASSERT_EQ(CreateRegistryKey(kInternet), ERROR_SUCCESS);
    std::string before = ReadFile(m_strStore);
    EXPECT_EQ(WriteRegistryValue("HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Proxy Information", "No_Proxy", "x"),
        ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WriteRegistryValue("HKEY_CURRENT_CONFIG\\Software", "No_Proxy", "x"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(WriteRegistryValue("No_Proxy", "No_Proxy", "x"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadFile(m_strStore), before);
}

// Creating "bob\\Settings" also creates bob, and "BOB" is the same key, which keeps its first
// spelling. So there are two subkeys, listed in the order of creation and not by the alphabet.
TEST_F(Settings, EnumeratesDirectSubkeys)
{
    const char* users = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users";
    ASSERT_EQ(CreateRegistryKey(std::string(users) + "\\bob\\Settings"), ERROR_SUCCESS);
    ASSERT_EQ(CreateRegistryKey(std::string(users) + "\\alice"), ERROR_SUCCESS);
    ASSERT_EQ(CreateRegistryKey(std::string(users) + "\\BOB"), ERROR_SUCCESS);

    EXPECT_EQ(EnumRegistrySubkey(users, 0), "bob");
    EXPECT_EQ(EnumRegistrySubkey(users, 1), "alice");
    // The empty string marks the end of the list. A key without subkeys and a key that does not
    // exist give the same answer at index 0.
    EXPECT_EQ(EnumRegistrySubkey(users, 2), "");
    EXPECT_EQ(EnumRegistrySubkey(std::string(users) + "\\alice", 0), "");
    EXPECT_EQ(EnumRegistrySubkey(std::string(users) + "\\nobody", 0), "");
    EXPECT_EQ(EnumRegistrySubkey("HKEY_CURRENT_CONFIG\\SOFTWARE", 0), "");
    // A root followed by just a backslash stands for the root itself.
    EXPECT_EQ(EnumRegistrySubkey("HKEY_LOCAL_MACHINE\\", 0), "SOFTWARE");
}

// The lowest byte comes first: 0x90 and 0x1F give 0x1F90, which is 8080. Missing bytes count as
// zero, those after the fourth are ignored, and bytes from 0x80 up must be taken as unsigned, or
// the sign would spill into the higher ones.
TEST(RegistryValueToNumber, TakesTheFirstFourBytesLittleEndian)
{
    const struct {
        std::string strData;
        uint32_t nNumber;
    } cases[] = {
        { "", 0 },
        { std::string("\x01\0\0\0", 4), 1 },
        { "\x90\x1f", 8080 },
        { "\x78\x56\x34\x12\xff\xff", 0x12345678 },
        { "\xff\xff\xff\xff", 0xFFFFFFFF },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegistryValueToNumber(c.strData), c.nNumber);
}

} // namespace
