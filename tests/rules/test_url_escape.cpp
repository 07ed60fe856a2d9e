/*
 * Checks that UnescapeUrl decodes percent escapes, leaves malformed ones as they stand, and turns
 * a plus into a blank only when asked.
 */
#include "rules/url_escape.h"

#include <gtest/gtest.h>

namespace {

TEST(UnescapeUrl, Table)
{
    // Text is decoded once: %2541 gives %41, not A. The result is a std::string so that %00 can be
    // compared.
    struct Case {
        const char* in;
        bool plus;
        std::string out;
    } cases[] = {
        { "/a%20b", false, "/a b" },
        { "%41%42", false, "AB" },
        { "%2F%7e", false, "/~" },
        { "%%41", false, "%41" },
        { "%2541", false, "%41" },
        { "a+b", false, "a+b" },
        { "a+b%21", true, "a b!" },
        { "%", false, "%" },
        { "%4", false, "%4" },
        { "100%", false, "100%" },
        { "%zz", false, "%zz" },
        { "%4g", false, "%4g" },
        { "%00", false, std::string(1, '\0') },
        { "%ff", false, "\xff" },
        { "", false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnescapeUrl(c.in, c.plus), c.out) << c.in;
}

} // namespace
