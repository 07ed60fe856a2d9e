/*
 * Checks the two conversions between HTTP dates and time_t. Formatting is tried under a foreign
 * time zone and locale, which belong to the whole process, so the test resets them at its end.
 * Parsing runs through a table of texts, each with whether it can be read and the moment it stands
 * for.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

#include "http/http_date.h"

TEST(HttpDate, FormatIsEnglishGreenwichTimeWhateverTheZoneAndLocale)
{
    setenv("TZ", "Asia/Tokyo", 1);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // 927640989 is 14:03:09 in Greenwich but 23:03:09 in Tokyo, so a use of local time would show
    // in the hour.
    EXPECT_EQ(FormatHttpDate(927641989 - 1000), "Tue, 25 May 1999 14:03:09 GMT");
    EXPECT_EQ(FormatHttpDate(949363199), "Mon, 31 Jan 2000 23:59:59 GMT");
    EXPECT_EQ(FormatHttpDate(1000000), "Mon, 12 Jan 1970 13:46:40 GMT") << "one-digit days keep their zero";
    EXPECT_EQ(FormatHttpDate(-86400), "Wed, 31 Dec 1969 00:00:00 GMT");
    EXPECT_EQ(FormatHttpDate(4102444800), "Fri, 01 Jan 2100 00:00:00 GMT") << "past 2038";
    EXPECT_EQ(FormatHttpDate(-33765652800).substr(12, 4), "0900") << "years keep four digits";
    std::setlocale(LC_ALL, "C");
    unsetenv("TZ");
}

TEST(HttpDate, ParseTheThreeLayouts)
{
    const time_t nov6 = 784111777; // Sun, 06 Nov 1994 08:49:37 GMT
    // A two-digit year is placed in its century: 94 gives 1994 and 04 gives 2004. 31 Feb must fail
    // although 31 is a valid day number by itself.
    struct Case {
        const char* text;
        bool readable;
        time_t value;
    } cases[] = {
        { "Sun, 06 Nov 1994 08:49:37 GMT", true, nov6 },
        { "Sunday, 06-Nov-94 08:49:37 GMT", true, nov6 },
        { "Sun Nov  6 08:49:37 1994", true, nov6 },
        { "sun, 06 NOV 1994 08:49:37 GMT", true, nov6 },
        { "Thursday, 01-Jan-04 00:00:00 GMT", true, 1072915200 },
        { "Sun, 06 Xyz 1994 08:49:37 GMT", false, 0 },
        { "Sun, 06 Nov 0000 08:49:37 GMT", false, 0 },
        { "Sun, 06 Nov 1994 08:61:37 GMT", false, 0 },
        { "Sun, 31 Feb 1994 08:49:37 GMT", false, 0 },
        { "Sunday 06-Nov-94", false, 0 },
        { "Sun,", false, 0 },
        { "", false, 0 },
        { "garbage that is long enough to reach every field", false, 0 },
    };
    for (const Case& c : cases) {
        std::optional<time_t> t = ParseHttpDate(c.text);
        EXPECT_EQ(t.has_value(), c.readable) << c.text;
        if (t && c.readable)
            EXPECT_EQ(*t, c.value) << c.text;
    }
}
