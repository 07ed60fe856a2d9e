/*
 * Checks the reading of INI settings at two levels: a search in one text, and a search through a
 * list of files. The first reports a missing key as nullopt and a key without a value as the empty
 * string. The second builds on that difference: an empty value ends the search, while a missing
 * key or an unreadable file passes it on to the next file and in the end to the caller's default.
 */
#include "rules/private_profile.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

// The rows are filled by position, so the order of the fields matters. The first one only names
// the row when a check fails.
struct CIniCase {
    const char* pszWhat;
    std::string strContent;
    const char* pszSection;
    const char* pszKey;
    std::optional<std::string> expected;
};

TEST(IniFile, FindsValuesAsTheWindowsReaderDoes)
{
    // Blanks are trimmed before quotes are removed, so blanks inside quotes survive. Just one
    // matching pair goes: ""a"" becomes "a" with its inner quotes. Of repeated keys or sections
    // the first counts, so a key found only in a second [OPTIONS] is missing.
    const CIniCase cases[] = {
        { "plain", "[OPTIONS]\nhostName=myhost\n", "OPTIONS", "hostName", "myhost" },
        { "names ignore case", "[options]\nHOSTNAME=x\n", "OPTIONS", "hostName", "x" },
        { "blanks around key and value", "[OPTIONS]\n \t hostName \t=\t my host \t\n", "OPTIONS", "hostName", "my host" },
        { "blanks around the header", "  [ OPTIONS ]  \nhostName=x\n", "OPTIONS", "hostName", "x" },
        { "double quotes removed", "[OPTIONS]\nk=\" a b \"\n", "OPTIONS", "k", " a b " },
        { "single quotes removed", "[OPTIONS]\nk='a'\n", "OPTIONS", "k", "a" },
        { "one pair only", "[OPTIONS]\nk=\"\"a\"\"\n", "OPTIONS", "k", "\"a\"" },
        { "mismatched quotes kept", "[OPTIONS]\nk=\"a'\n", "OPTIONS", "k", "\"a'" },
        { "a lone quote kept", "[OPTIONS]\nk=\"\n", "OPTIONS", "k", "\"" },
        { "quotes inside kept", "[OPTIONS]\nk=a \"b\" c\n", "OPTIONS", "k", "a \"b\" c" },
        { "empty value is the empty text", "[OPTIONS]\nhostName=\n", "OPTIONS", "hostName", "" },
        { "empty quoted value", "[OPTIONS]\nk=\"\"\n", "OPTIONS", "k", "" },
        { "value keeps later equals signs", "[OPTIONS]\nk=a=b\n", "OPTIONS", "k", "a=b" },
        { "CR LF line ends", "[OPTIONS]\r\nk=v\r\nj=w\r\n", "OPTIONS", "j", "w" },
        { "no final line end", "[OPTIONS]\nk=v", "OPTIONS", "k", "v" },
        { "comment line skipped", "[OPTIONS]\n;k=commented\n  ; k=also\nk=real\n", "OPTIONS", "k", "real" },
        { "line without equals skipped", "[OPTIONS]\nk\nk=v\n", "OPTIONS", "k", "v" },
        { "first key wins", "[OPTIONS]\nk=first\nK=second\n", "OPTIONS", "k", "first" },
        { "only the first section counts", "[OPTIONS]\na=1\n[OPTIONS]\nk=v\n", "OPTIONS", "k", std::nullopt },
        { "key of another section", "[OTHER]\nk=v\n[OPTIONS]\nj=w\n", "OPTIONS", "k", std::nullopt },
        { "key before any section", "k=v\n[OPTIONS]\n", "OPTIONS", "k", std::nullopt },
        { "section ends at the next header", "[OPTIONS]\n[NEXT]\nk=v\n", "OPTIONS", "k", std::nullopt },
        { "unclosed header starts a section", "[OPTIONS]\n[NEXT\nk=v\n", "OPTIONS", "k", std::nullopt },
        { "missing section", "[OTHER]\nk=v\n", "OPTIONS", "k", std::nullopt },
        { "missing key", "[OPTIONS]\nj=v\n", "OPTIONS", "k", std::nullopt },
        { "empty content", "", "OPTIONS", "k", std::nullopt },
        { "key is not a prefix match", "[OPTIONS]\nbrowserpath=p\nbrowser=b\n", "OPTIONS", "browser", "b" },
    };
    for (const CIniCase& c : cases)
        EXPECT_EQ(FindIniValue(c.strContent, c.pszSection, c.pszKey), c.expected) << c.pszWhat;
}

TEST(IniFile, CutsLongValuesTo255Characters)
{
    std::string longValue(300, 'x');
    // Index 254 is the 255th character, the last one kept. The different letter there shows a cut
    // one place too early as well as one too late.
    longValue[254] = 'y';
    std::optional<std::string> value = FindIniValue("[OPTIONS]\nbrowseroptions=" + longValue + "\n", "OPTIONS", "browseroptions");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value, longValue.substr(0, 255));
}

// Files of a test live in a folder of their own, removed afterwards.
class IniFiles : public ::testing::Test {
protected:
    // With an empty folder name the paths built below would start at the file system's root, so
    // the test stops here.
    void SetUp() override { ASSERT_FALSE(m_strDir.empty()); }

    std::string Write(const std::string& name, const std::string& content) { return m_dir.Write(name, content); }

    TempDir m_dir;
    // Must stay below m_dir, because members are initialised in the order they are declared.
    const std::string m_strDir = m_dir.Path();
};

TEST_F(IniFiles, FirstFileWithTheKeyDecides)
{
    std::string working = Write("working.ini", "[OPTIONS]\nhostName=\nbrowser=ie\n");
    std::string program = Write("program.ini", "[OPTIONS]\nhostName=fromProgram\nbrowser=netscape\nperlDirectory=/usr\n");
    // The order of the list is the order of precedence.
    std::vector<std::string> files { working, program };

    // The working file's empty value decides: it has the key.
    EXPECT_EQ(ReadPrivateProfileString("OPTIONS", "hostName", "Ostrelin", files), "");
    // Both files have this key, and the earlier one wins.
    EXPECT_EQ(ReadPrivateProfileString("OPTIONS", "browser", "", files), "ie");
    // A key the working file lacks comes from the program's file.
    EXPECT_EQ(ReadPrivateProfileString("OPTIONS", "perlDirectory", "/root/perl", files), "/usr");
    // Neither file has this key, so the default comes back.
    EXPECT_EQ(ReadPrivateProfileString("OPTIONS", "disableAutodial", "1", files), "1");
}

TEST_F(IniFiles, MissingFilesGiveTheDefaultUncut)
{
    // The default is the caller's own text (for instance a long Perl folder)
    // and comes back whole.
    std::string longDefault(400, 'p');
    // The second entry is the folder itself: it exists but holds no text to read, and counts like
    // an absent file.
    std::vector<std::string> files { m_strDir + "/absent.ini", m_strDir };
    // At 400 characters the default is longer than the 255 kept of a value from a file, which
    // shows that the limit does not apply to it.
    EXPECT_EQ(ReadPrivateProfileString("OPTIONS", "perlDirectory", longDefault, files), longDefault);
    // Reading a single file takes no default, so the absence itself is reported.
    EXPECT_EQ(ReadIniFileValue(m_strDir + "/absent.ini", "OPTIONS", "k"), std::nullopt);
}

} // namespace
