/*
 * Checks the texts the ssi functions produce: variable substitution under a size cap, file sizes,
 * times and escaped URLs. The tables run each case through the same calls and print the input on
 * failure, so a broken row can be told from its neighbours. No state passes from one test to
 * another.
 */
#include "text_format.h"

#include <gtest/gtest.h>

namespace {

TEST(SsiTextFormat, SubstitutesVariables)
{
    ssi::LookupFn lookup = [](std::string_view name) -> std::optional<std::string> {
        if (name == "A")
            return "va";
        if (name == "B B")
            return "spaced";
        return std::nullopt;
    };
    struct {
        const char* pszInput;
        const char* pszExpected; // nullptr: refused
    } cases[] = {
        { "$A", "va" },
        { "x${A}y", "xvay" },
        { "$Ax", "" }, // the name runs on: Ax is unknown
        { "${B B}", "spaced" },
        { "\\$A", "$A" },
        { "\\x", "\\x" },
        { "100$", "100$" },
        { "a$ b $-", "a$ b $-" },
        { "$UNSET.", "." },
        { "x${A", "x" },
        { "x${}y", "x${}y" },
        { "$A$A$A$A$A$A", nullptr }, // 12 bytes, over the cap of 10
    };
    for (const auto& c : cases) {
        // A refusal is given a text of its own, so an unexpected one fails the comparison and can
        // be read in the message.
        std::optional<std::string> result = ssi::SubstituteVariables(c.pszInput, lookup, 10);
        if (c.pszExpected)
            EXPECT_EQ(result.value_or("(refused)"), c.pszExpected) << c.pszInput;
        else
            EXPECT_FALSE(result) << c.pszInput;
    }
}

TEST(SsiTextFormat, FormatsSizes)
{
    constexpr uint64_t kMiB = 1024 * 1024;
    // Abbreviations are four characters wide. 973 / 1024 rounds to 1.0 and so leaves the byte
    // form; 10188 / 1024 is 9.949 and 10189 / 1024 is 9.9502, so the step from 9.9K to 10K lies
    // between them.
    struct {
        uint64_t nBytes;
        const char* pszAbbrev;
        const char* pszBytes;
    } cases[] = {
        { 0, "  0 ", "0" },
        { 1, "  1 ", "1" },
        { 972, "972 ", "972" },
        { 973, "1.0K", "973" },
        { 2000, "2.0K", "2,000" },
        { 10188, "9.9K", "10,188" },
        { 10189, " 10K", "10,189" },
        { 99999, " 98K", "99,999" },
        { 997375, "1.0M", "997,375" },
        { kMiB * 3 / 2, "1.5M", "1,572,864" },
        { 10433331, "9.9M", "10,433,331" },
        { 100 * kMiB, "100M", "104,857,600" },
        { 5ull << 40, "5.0T", "5,497,558,138,880" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ssi::FormatSizeAbbrev(c.nBytes), c.pszAbbrev) << c.nBytes;
        EXPECT_EQ(ssi::FormatSizeBytes(c.nBytes), c.pszBytes) << c.nBytes;
    }
}

TEST(SsiTextFormat, FormatsTimesWithTheAuthorsFormat)
{
    EXPECT_EQ(ssi::FormatTime(0, ssi::kDefaultTimeFormat, true), "Thursday, 01-Jan-1970 00:00:00 GMT");
    // One day, then 3661 s = 1 h 1 min 1 s.
    EXPECT_EQ(ssi::FormatTime(86400 + 3661, "%Y-%m-%d %H:%M:%S", true), "1970-01-02 01:01:01");
    // Conversions the C library does not define are printed as they stand.
    EXPECT_EQ(ssi::FormatTime(0, "%Q %Y %", true), "%Q 1970 %");
    EXPECT_EQ(ssi::FormatTime(0, "", true), "");
}

TEST(SsiTextFormat, EscapesForHtmlAndUrls)
{
    // The two bytes of the UTF-8 letter are escaped one by one, in lower-case hex; the characters
    // / & and ' stay.
    EXPECT_EQ(ssi::UrlEncode("/a b/\xc3\xa9?&'<\"#%\t"), "/a%20b/%c3%a9%3f&'%3c%22%23%25%09");
}

} // namespace
