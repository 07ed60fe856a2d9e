/*
 * Checks ParseRegistryText and FormatRegistryText, which turn REGEDIT4 text into a list of keys
 * and back, without a file. The first test starts from texts, compares what is written byte for
 * byte, then reads and writes once more to show that the written form is stable. The second starts
 * from keys built in memory out of awkward bytes and goes to text and back. Both compare through
 * ExpectSameKeys, which is strict about order and letter case.
 */
#include "platform/registry_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// After a failed parse the caller gets an empty list and goes on; the text is printed with the
// reason, so the case can be found from the output.
std::vector<CRegistryKey> ParseOk(std::string_view text)
{
    CRegistryParseError error;
    std::optional<CRegistryKeys> keys = ParseRegistryText(text, error);
    EXPECT_TRUE(keys) << "line " << error.nLine << ": " << error.strReason << "\n"
                      << text;
    return keys ? std::move(keys->keys) : std::vector<CRegistryKey>();
}

// Keys and values are compared by position, so a changed order fails as well. The sizes are
// asserted first because the loops index both lists by the expected length; that ends this
// function only, not the calling test.
void ExpectSameKeys(const std::vector<CRegistryKey>& actual, const std::vector<CRegistryKey>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(actual[k].strPath, expected[k].strPath);
        ASSERT_EQ(actual[k].values.size(), expected[k].values.size()) << expected[k].strPath;
        for (size_t v = 0; v < expected[k].values.size(); ++v) {
            const CRegistryValue& a = actual[k].values[v];
            const CRegistryValue& e = expected[k].values[v];
            EXPECT_EQ(a.strName, e.strName);
            EXPECT_EQ(a.nType, e.nType) << e.strName;
            EXPECT_EQ(a.strData, e.strData) << e.strName;
        }
    }
}

// A text as read, and the text the same keys are written as. Files that are
// already in the written form (every earlier version wrote them so) must come
// out byte for byte as they went in.
TEST(RegistryText, ReadsAndWritesEveryForm)
{
    // The first line has 11 characters up to the colon and 22 bytes of 3 characters each, 77 in
    // all, and 78 with the backslash. One more byte would make 81, so the break comes after 15.
    const std::string wrapped = "REGEDIT4\n\n[HKEY_USERS\\x]\n\"Blob\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,"
                                "11,12,13,14,15,\\\n  16,17,18\n";
    // In a merge the later value replaces type and data, but the place and spelling of the first
    // stay: "ONE" turns "One" into a dword. A section's name runs to the last bracket of its line.
    // Text holding a carriage return or an inner zero stays in hex.
    const struct {
        const char* pszWhat;
        std::string strInput;
        std::string strWritten;
    } cases[] = {
        { "the written form is kept",
            "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n@=\"default\"\n\"Text\"=\"a\\\\b \\\"c\\\"\"\n"
            "\"Count\"=dword:0000002a\n\"Bin\"=hex:01,ff\n\"Expand\"=hex(2):25,00\n\"None\"=hex:\n\n"
            "[HKEY_CURRENT_USER\\Software\\A\\Empty]\n",
            "" },
        { "long hex data wraps within 80 columns", wrapped, "" },
        { "no text at all", "", "REGEDIT4\n" },
        { "a header alone, without its line end", "REGEDIT4", "REGEDIT4\n" },
        { "CR LF, comments, blank lines and blanks around the parts",
            "REGEDIT4\r\n\r\n; a comment\r\n  [HKEY_USERS\\x]  \r\n\t\"a\" = \"b\" \r\n@= dword:7\r\n",
            "REGEDIT4\n\n[HKEY_USERS\\x]\n\"a\"=\"b\"\n@=dword:00000007\n" },
        { "sections and values of one name merge into the first, in place",
            "REGEDIT4\n[HKEY_USERS\\Key]\n\"One\"=\"1\"\n\"Two\"=\"2\"\n[HKEY_USERS\\Other]\n[hkey_users\\KEY]\n\"ONE\"=dword:1\n\"Three\"=\"3\"\n",
            "REGEDIT4\n\n[HKEY_USERS\\Key]\n\"One\"=dword:00000001\n\"Two\"=\"2\"\n\"Three\"=\"3\"\n\n[HKEY_USERS\\Other]\n" },
        { "hex digits in either case, spaced and continued, are written one way",
            "REGEDIT4\n[HKEY_USERS\\x]\n\"d\"=dword:ABCdef\n\"h\"=hex(A):1, 2 ,\\\n   FF\n",
            "REGEDIT4\n\n[HKEY_USERS\\x]\n\"d\"=dword:00abcdef\n\"h\"=hex(a):01,02,ff\n" },
        { "a text or dword given as hex is written in its own form when its bytes allow",
            "REGEDIT4\n[HKEY_USERS\\x]\n\"s\"=hex(1):61,00\n\"d\"=hex(4):01,00,00,00\n\"cr\"=hex(1):61,0d,00\n"
            "\"short\"=hex(4):01\n\"zero\"=hex(1):61,00,62,00\n",
            "REGEDIT4\n\n[HKEY_USERS\\x]\n\"s\"=\"a\"\n\"d\"=dword:00000001\n\"cr\"=hex(1):61,0d,00\n"
            "\"short\"=hex(4):01\n\"zero\"=hex(1):61,00,62,00\n" },
        { "brackets, semicolons and equals signs inside quotes are text",
            "REGEDIT4\n[HKEY_USERS\\a]b]\n\"[x];=\"=\"; not a comment = ]\"\n",
            "REGEDIT4\n\n[HKEY_USERS\\a]b]\n\"[x];=\"=\"; not a comment = ]\"\n" },
        { "bytes that are not ASCII pass through",
            "REGEDIT4\n[HKEY_USERS\\caf\xc3\xa9]\n\"\xff\"=\"\x80\xfe\"\n",
            "REGEDIT4\n\n[HKEY_USERS\\caf\xc3\xa9]\n\"\xff\"=\"\x80\xfe\"\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        // An empty strWritten means that the text comes out as it went in, so a case whose output
        // differs has to spell it out, as the one with no text does.
        std::string expected = c.strWritten.empty() ? c.strInput : c.strWritten;
        std::vector<CRegistryKey> keys = ParseOk(c.strInput);
        std::string written = FormatRegistryText(keys);
        EXPECT_EQ(written, expected);
        // What is written reads back as the same keys, and is written again
        // the same.
        std::vector<CRegistryKey> again = ParseOk(written);
        ExpectSameKeys(again, keys);
        EXPECT_EQ(FormatRegistryText(again), written);
    }
}

// Any bytes of a name (but a line end) and of the data, of any type, come back
// from the text unchanged.
TEST(RegistryText, AnyBytesComeBack)
{
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    std::string nameBytes;
    for (char c : allBytes) {
        // The line ends are left out because a name has to stay on its line; in data they may
        // appear, as those can be written as hex.
        if (c != '\r' && c != '\n')
            nameBytes += c;
    }
    // Skips the zero byte and takes the next 90, which are 1 to 92 without 10 and 13. The path so
    // holds control characters, a quote, an opening bracket and, last, a backslash.
    CRegistryKey key { "HKEY_USERS\\" + nameBytes.substr(1).substr(0, 90), {} };
    for (uint32_t type : std::initializer_list<uint32_t> { REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD, REG_MULTI_SZ, 0xffffffffu }) {
        // The running number keeps the names apart, as values of one name would merge on reading:
        // the last type starts at "4294967295 30". Four zero bytes are the one item here that fits
        // the dword form.
        for (const std::string& data : { allBytes, allBytes + '\0', std::string(), std::string(4, '\0'), nameBytes + '\0' })
            key.values.push_back({ std::to_string(type) + " " + std::to_string(key.values.size()), type, data });
    }
    key.values.push_back({ nameBytes, REG_SZ, nameBytes + '\0' });
    // The data end in a backslash right before the closing quote, so the reader has to take
    // escapes in pairs to see where the text stops.
    key.values.push_back({ "\\\"", REG_SZ, std::string("\\\"\\\0", 4) });
    const std::vector<CRegistryKey> keys { key };

    std::string text = FormatRegistryText(keys);
    ExpectSameKeys(ParseOk(text), keys);
}

} // namespace
