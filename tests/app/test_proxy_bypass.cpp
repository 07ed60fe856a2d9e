/*
 * Checks that a host name gets onto the proxy exception lists of Internet Explorer and Netscape,
 * and that automatic dialling is switched off and back on. The first tests take the building
 * blocks alone: separated lists, the text of prefs.js and numbers in registry bytes. PrefsFileTest
 * then covers the replacement of a prefs.js on disk, and ProxyBypassTest runs SetProxyBypass as a
 * whole against a sandboxed registry. SetProxyBypass and RestoreAutodial work as a pair joined by
 * g_bAutodialChanged, so tests that loop over them reset the globals between cases.
 */
#include "app/proxy_bypass.h"
#include "app/settings.h"
#include "platform/registry_store.h"

#include "desktop_sandbox.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace desktop_test;

namespace {

const char* const g_szInternetSettings = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char* const g_szNetscapeProxy = "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Proxy Information";

// Gives the preference line exactly as the editor writes it, with one blank after the comma and a
// line end, because the tests compare whole files byte by byte.
std::string PrefsLine(const std::string& list)
{
    return "user_pref(\"network.proxy.no_proxies_on\", \"" + list + "\");\n";
}

// Entries are compared whole and with regard to case, so "*.web", "Web" and "webserver" do not
// stand for "web". Only the given separator parts entries: with ',' the list "a;web" is one entry,
// and the result is "a;web,web".
TEST(SeparatedList, NameMustBeAWholeEntry)
{
    struct {
        const char* szList;
        char separator;
        bool bChanged;
        const char* szAfter;
    } cases[] = {
        { "", ';', true, "web" },
        { "a;b", ';', true, "a;b;web" },
        { "a;web;b", ';', false, "a;web;b" },
        { "web", ';', false, "web" },
        { "b;web", ';', false, "b;web" },
        { "*.web;Web;webserver;my-web", ';', true, "*.web;Web;webserver;my-web;web" },
        { "a,web", ',', false, "a,web" },
        { "a;web", ',', true, "a;web,web" },
    };
    for (const auto& c : cases) {
        std::string list = c.szList;
        EXPECT_EQ(AddToSeparatedList(list, "web", c.separator), c.bChanged) << c.szList;
        EXPECT_EQ(list, c.szAfter);
    }
}

TEST(PrefsContent, PreferenceIsAddedOrExtended)
{
    const std::string other = "// Mozilla User Preferences\nuser_pref(\"browser.startup.page\", 1);\n";
    // The expected text stays empty where nothing is to be written, as it is compared only for
    // PREFS_CHANGED. An extended line is written anew in the standard form and gains a line end if
    // it had none, while the lines around it keep their place. A preference without a quoted text,
    // such as the number 5, is malformed and not replaced.
    struct {
        std::string strBefore;
        EPrefsEdit edit;
        std::string strAfter;
    } cases[] = {
        { other, PREFS_CHANGED, other + PrefsLine("web") },
        { "user_pref(\"a\", 1);", PREFS_CHANGED, "user_pref(\"a\", 1);\n" + PrefsLine("web") },
        { "", PREFS_CHANGED, PrefsLine("web") },
        { other + "user_pref(\"network.proxy.no_proxies_on\", \"a, b.org\");\n" + other, PREFS_CHANGED,
            other + PrefsLine("a, b.org,web") + other },
        { other + "user_pref(\"network.proxy.no_proxies_on\", \"\");", PREFS_CHANGED, other + PrefsLine("web") },
        { other + "user_pref(\"network.proxy.no_proxies_on\",\"a,web\");\n", PREFS_UNCHANGED, "" },
        { "user_pref(\"network.proxy.no_proxies_on\");\n", PREFS_MALFORMED, "" },
        { "user_pref(\"network.proxy.no_proxies_on\", 5);\n", PREFS_MALFORMED, "" },
    };
    for (const auto& c : cases) {
        std::string after;
        EXPECT_EQ(EditPrefsContent(c.strBefore, "web", after), c.edit) << c.strBefore;
        if (c.edit == PREFS_CHANGED) {
            EXPECT_EQ(after, c.strAfter) << c.strBefore;
        }
    }
}

// The line is over 2000 characters long, so an edit that went through a shorter fixed buffer would
// lose its end or the "tail" line after it.
TEST(PrefsContent, LongPreferenceLineIsWrittenWhole)
{
    std::string list(2000, 'x');
    std::string after;
    ASSERT_EQ(EditPrefsContent(PrefsLine(list) + "tail\n", "web", after), PREFS_CHANGED);
    EXPECT_EQ(after, PrefsLine(list + ",web") + "tail\n");
}

TEST(RegistryNumber, FirstFourBytesOnly)
{
    // The length is given because the data holds zero bytes, at which a plain literal would end.
    // The number is stored lowest byte first: 0x04030201 becomes 01 02 03 04, and the bytes AA BB
    // behind it stay.
    std::string data("\x01\x00\x00\x00\xAA\xBB", 6);
    EXPECT_TRUE(PutRegistryNumber(data, 0x04030201));
    EXPECT_EQ(data, std::string("\x01\x02\x03\x04\xAA\xBB", 6));
    std::string shortData("\x01\x00", 2);
    // Fewer than four bytes cannot hold the number, so the call fails and must leave the data as
    // it was, not half written.
    EXPECT_FALSE(PutRegistryNumber(shortData, 0));
    EXPECT_EQ(shortData, std::string("\x01\x00", 2));
}

class PrefsFileTest : public DesktopSandbox {
protected:
    void SetUp() override
    {
        DesktopSandbox::SetUp();
        m_prefs = m_folder / "prefs.js";
    }

    // Lists prefs.js and whatever shares its beginning, such as .bak and .NEW files, and passes
    // over everything else in the sandbox. Sorting is needed because a directory iterator gives no
    // fixed order.
    std::vector<std::string> FolderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_folder))
            if (entry.path().filename().string().rfind("prefs.js", 0) == 0)
                names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path m_prefs;
};

TEST_F(PrefsFileTest, ChangeKeepsTheOldFileAsBak)
{
    const std::string before = "user_pref(\"a\", 1);\n";
    WriteFile(m_prefs, before);
    ASSERT_EQ(chmod(m_prefs.c_str(), 0640), 0);
    // A server run by root edits other users' profiles: they stay theirs.
    const bool bRoot = geteuid() == 0;
    // Only root may give a file to another user, so the owner is set and checked only then; other
    // accounts still run the rest of the test.
    if (bRoot) {
        ASSERT_EQ(chown(m_prefs.c_str(), 4321, 4322), 0);
    }
    // An older backup must give way: afterwards prefs.js.bak holds the content from just before
    // this edit.
    WriteFile(m_folder / "prefs.js.bak", "an older backup");

    EXPECT_EQ(AddPrefsBypass(m_prefs.string(), "web"), 0);
    EXPECT_EQ(ReadFile(m_prefs), before + PrefsLine("web"));
    EXPECT_EQ(ReadFile(m_folder / "prefs.js.bak"), before);
    EXPECT_EQ(fs::status(m_prefs).permissions(), fs::perms(0640));
    struct stat st {};
    ASSERT_EQ(stat(m_prefs.c_str(), &st), 0);
    if (bRoot) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    // Exactly two names may remain, so the working copy prefs.js.NEW must be gone.
    EXPECT_EQ(FolderEntries(), (std::vector<std::string> { "prefs.js", "prefs.js.bak" }));
}

TEST_F(PrefsFileTest, UnchangedOrMalformedFileIsLeftAlone)
{
    struct {
        std::string strContent;
        int nResult;
    } cases[] = {
        { "x\n" + PrefsLine("a,web,b"), 0 },
        { "user_pref(\"network.proxy.no_proxies_on\");\n", 1 },
    };
    for (const auto& c : cases) {
        WriteFile(m_prefs, c.strContent);
        // A stale working copy has to disappear even when the edit ends without a change. The
        // folder check below also shows that no .bak is made in that case.
        WriteFile(m_folder / "prefs.js.NEW", "left from an earlier edit");
        EXPECT_EQ(AddPrefsBypass(m_prefs.string(), "web"), c.nResult) << c.strContent;
        EXPECT_EQ(ReadFile(m_prefs), c.strContent);
        EXPECT_EQ(FolderEntries(), std::vector<std::string> { "prefs.js" });
    }
}

TEST_F(PrefsFileTest, MissingFileIsNotProcessed)
{
    // A missing prefs.js gives 1 and is not created, in contrast to an empty one, which gets the
    // preference line.
    EXPECT_EQ(AddPrefsBypass(m_prefs.string(), "web"), 1);
    EXPECT_TRUE(FolderEntries().empty());
}

class ProxyBypassTest : public DesktopSandbox {
protected:
    void SetUp() override
    {
        DesktopSandbox::SetUp();
        g_strBrowser = "iexplore"; // Internet Explorer: no Netscape window search.
    }

    static std::string Value(const char* location, const char* name) { return ReadRegistryValue(location, name); }
};

TEST_F(ProxyBypassTest, ProxyOverrideIsCreatedOrExtended)
{
    // The lengths count the terminating zero: "*.local;<local>;web" has 19 characters and is
    // stored as 20 bytes. A list that already holds the name keeps its bytes, and an existing
    // value keeps its type.
    struct {
        const char* szSection;
        std::string strStored; // the value's bytes afterwards, terminator included
        uint32_t nType;
    } cases[] = {
        { "", std::string("web", 4), REG_SZ },
        { "\"ProxyOverride\"=\"*.local;<local>\"\n", std::string("*.local;<local>;web", 20), REG_SZ },
        { "\"ProxyOverride\"=\"a;web;b\"\n", std::string("a;web;b", 8), REG_SZ },
        { "\"ProxyOverride\"=\"*.web;Web\"\n", std::string("*.web;Web;web", 14), REG_SZ },
        // An expandable text: the name goes before its terminating zero byte.
        { "\"ProxyOverride\"=hex(2):61,3b,62,00\n", std::string("a;b;web", 8), REG_EXPAND_SZ },
        { "\"ProxyOverride\"=hex(2):61,3b,77,65,62,00\n", std::string("a;web", 6), REG_EXPAND_SZ },
    };
    for (const auto& c : cases) {
        UseRegistry(std::string("[") + g_szInternetSettings + "]\n" + c.szSection);
        EXPECT_EQ(SetProxyBypass("web"), 0);
        // The raw value is queried because ReadRegistryValue cuts a REG_SZ at its first zero byte
        // and would hide a missing or doubled terminator.
        CRegistryValue value;
        ASSERT_EQ(QueryRegistryValue(g_szInternetSettings, "ProxyOverride", value), ERROR_SUCCESS);
        EXPECT_EQ(value.strData, c.strStored) << c.szSection;
        EXPECT_EQ(value.nType, c.nType) << c.szSection;
    }
}

// Netscape's list takes a comma where ProxyOverride takes a semicolon. Where the key is missing it
// must not come into being, under either root.
TEST_F(ProxyBypassTest, NetscapeNoProxyIsExtendedWhereTheKeyExists)
{
    UseRegistry(std::string("[") + g_szNetscapeProxy + "]\n\"No_Proxy\"=\"intra\"\n");
    SetProxyBypass("web");
    EXPECT_EQ(Value(g_szNetscapeProxy, "No_Proxy"), "intra,web");

    UseRegistry(std::string("[") + g_szInternetSettings + "]\n");
    SetProxyBypass("web");
    EXPECT_FALSE(ReadRegistryStore()->KeyExists("HKEY_CURRENT_USER\\Software\\Netscape"));
    EXPECT_FALSE(ReadRegistryStore()->KeyExists("HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape"));
}

TEST_F(ProxyBypassTest, EveryNetscapeProfileIsEdited)
{
    fs::create_directories(m_folder / "alice");
    fs::create_directories(m_folder / "bob");
    fs::create_directories(m_folder / "carol");
    WriteFile(m_folder / "alice" / "prefs.js", "");
    WriteFile(m_folder / "bob" / "prefs.js", PrefsLine("intra"));
    WriteFile(m_folder / "carol" / "prefs.js", "");
    // The profile "nobody" has an empty folder and stands between the others, so the walk over the
    // subkeys has to skip it and go on to bob. The folder of carol is stored as expandable text,
    // which must lead to the file just as a plain text does.
    const std::string users = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users\\";
    UseRegistry("[" + users + "alice]\n\"DirRoot\"=\"" + (m_folder / "alice").string() + "\"\n"
        + "[" + users + "nobody]\n\"DirRoot\"=\"\"\n"
        + "[" + users + "bob]\n\"DirRoot\"=\"" + (m_folder / "bob").string() + "\"\n"
        + "[" + users + "carol]\n\"DirRoot\"=" + ExpandableText((m_folder / "carol").string()) + "\n");
    SetProxyBypass("web");
    EXPECT_EQ(ReadFile(m_folder / "alice" / "prefs.js"), PrefsLine("web"));
    EXPECT_EQ(ReadFile(m_folder / "bob" / "prefs.js"), PrefsLine("intra,web"));
    EXPECT_EQ(ReadFile(m_folder / "carol" / "prefs.js"), PrefsLine("web"));
}

TEST_F(ProxyBypassTest, AutodialIsSwitchedOffOnlyWhenAllowed)
{
    const std::string dword1 = "\"EnableAutodial\"=dword:00000001\n";
    // A change needs all of these: disableAutodial being 1 or left out, a stored number of at
    // least four bytes other than 0, and no open Netscape window when that browser is chosen. A
    // setting such as "yes" counts as not allowed.
    struct {
        const char* szCase;
        std::string strSettings;
        std::string strValue;
        const char* szBrowser;
        bool bNetscapeWindow;
        bool bChanged;
    } cases[] = {
        { "defaults, Internet Explorer", "", dword1, "iexplore", false, true },
        { "other number", "", "\"EnableAutodial\"=dword:00000005\n", "iexplore", false, true },
        { "netscape, no window open", "", dword1, "netscape", false, true },
        { "setting 0", "disableAutodial=0\n", dword1, "iexplore", false, false },
        { "setting other than 1", "disableAutodial=yes\n", dword1, "iexplore", false, false },
        { "autodial off", "", "\"EnableAutodial\"=dword:00000000\n", "iexplore", false, false },
        { "no value", "", "", "iexplore", false, false },
        { "netscape window open", "", dword1, "netscape", true, false },
        { "value too short", "", "\"EnableAutodial\"=hex:01,00\n", "iexplore", false, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.szCase);
        WriteSettings(c.strSettings);
        UseRegistry(std::string("[") + g_szInternetSettings + "]\n" + c.strValue);
        // The value is read as raw bytes, so a dword comes back as four of them, lowest first, and
        // a missing value as an empty text.
        std::string before = Value(g_szInternetSettings, "EnableAutodial");
        g_strBrowser = c.szBrowser;
        // The flag and the window list outlive a case. Without the reset, a case that changes
        // nothing could still look changed and RestoreAutodial would act on it.
        g_bAutodialChanged = false;
        m_windows.clear();
        if (c.bNetscapeWindow)
            m_windows.push_back({ 77, "Home - Netscape" });

        SetProxyBypass("web");
        EXPECT_EQ(g_bAutodialChanged, c.bChanged);
        std::string during = Value(g_szInternetSettings, "EnableAutodial");
        // Switched off means four zero bytes; in the other cases the value must be the one read
        // before.
        EXPECT_EQ(during, c.bChanged ? std::string(4, '\0') : before);
        EXPECT_EQ(g_hNetscapeWnd, c.bNetscapeWindow ? 77u : 0u);

        RestoreAutodial();
        std::string after = Value(g_szInternetSettings, "EnableAutodial");
        // Switching back on writes 1 and not the earlier number: a stored 5 becomes 0 and then 1.
        // Where nothing was changed, RestoreAutodial must not touch the value.
        EXPECT_EQ(after, c.bChanged ? std::string("\x01\x00\x00\x00", 4) : before);
        // The window found in this case would otherwise still be set in the next one, where 0 is
        // expected.
        g_hNetscapeWnd = 0;
    }
}

TEST_F(ProxyBypassTest, AutodialKeepsTypeAndLengthOfTheValue)
{
    // Six bytes of binary type: only the first four carry the number, going from 7 to 0 and then
    // to 1, while AA BB, the length and REG_BINARY must outlast both writes.
    UseRegistry(std::string("[") + g_szInternetSettings + "]\n\"EnableAutodial\"=hex:07,00,00,00,aa,bb\n");
    SetProxyBypass("web");
    EXPECT_EQ(Value(g_szInternetSettings, "EnableAutodial"), std::string("\0\0\0\0\xAA\xBB", 6));
    RestoreAutodial();
    CRegistryValue value;
    ASSERT_EQ(QueryRegistryValue(g_szInternetSettings, "EnableAutodial", value), ERROR_SUCCESS);
    EXPECT_EQ(value.nType, REG_BINARY);
    EXPECT_EQ(value.strData, std::string("\x01\0\0\0\xAA\xBB", 6));
}

TEST_F(ProxyBypassTest, RestoreLeavesAValueDeletedMeanwhile)
{
    UseRegistry(std::string("[") + g_szInternetSettings + "]\n\"EnableAutodial\"=dword:00000001\n");
    SetProxyBypass("web");
    ASSERT_TRUE(g_bAutodialChanged);
    // The value goes away between the two calls. RestoreAutodial still has its flag set, but may
    // only write to a value that exists, so the query must not find a new one.
    ASSERT_EQ(DeleteRegistryValue(g_szInternetSettings, "EnableAutodial"), ERROR_SUCCESS);
    RestoreAutodial();
    CRegistryValue value;
    EXPECT_EQ(QueryRegistryValue(g_szInternetSettings, "EnableAutodial", value), ERROR_FILE_NOT_FOUND);
}

} // namespace
