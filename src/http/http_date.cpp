/*
 * Converts between moments and HTTP date text. Parsing has two steps: ReadLayout picks the fields
 * from fixed columns and checks their ranges, then ParseHttpDate converts them and rejects dates
 * that the calendar lacks. Both directions share the month table. The text of the current second
 * sits in unlocked static variables.
 */
#include "http/http_date.h"

#include "platform/clock.h"
#include "platform/text.h"

namespace {

constexpr const char* kWeekdays[] = { "Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat" };
constexpr const char* kMonths[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

void Append2(std::string& out, int value)
{
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

// Decimal digits after leading white space at a fixed position and width; -1
// when the field holds no digit at all.
int ReadField(std::string_view text, size_t pos, size_t width)
{
    // substr throws when pos lies beyond the end, so truncated text must leave here as -1.
    if (pos >= text.size())
        return -1;
    std::string_view field = text.substr(pos, width);
    size_t i = 0;
    while (i < field.size() && field[i] == ' ')
        ++i;
    if (i == field.size() || field[i] < '0' || field[i] > '9')
        return -1;
    int value = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        value = value * 10 + (field[i] - '0');
    return value;
}

int ReadMonth(std::string_view text, size_t pos)
{
    if (pos + 3 > text.size())
        return -1;
    std::string_view name = text.substr(pos, 3);
    for (int m = 0; m < 12; ++m)
        if (EqualsNoCase(name, kMonths[m]))
            return m + 1;
    return -1;
}

// Holds the full year and a month counted from 1; a field that could not be read is -1 until
// ReadLayout's range check.
struct Fields {
    int year, month, day, hour, minute, second;
};

std::optional<Fields> ReadLayout(std::string_view text)
{
    // The fourth character selects the layout, so it must exist.
    if (text.size() < 4)
        return std::nullopt;
    Fields f {};
    if (text[3] == ' ') { // asctime: "Sun Nov  6 08:49:37 1994"
        f = { ReadField(text, 20, 4), ReadMonth(text, 4), ReadField(text, 8, 2),
            ReadField(text, 11, 2), ReadField(text, 14, 2), ReadField(text, 17, 2) };
    } else if (text[3] == ',') { // RFC 1123: "Sun, 06 Nov 1994 08:49:37 GMT"
        f = { ReadField(text, 12, 4), ReadMonth(text, 8), ReadField(text, 5, 2),
            ReadField(text, 17, 2), ReadField(text, 20, 2), ReadField(text, 23, 2) };
    } else { // RFC 850: "Sunday, 06-Nov-94 08:49:37 GMT"
        size_t p = text.find(", ");
        if (p == std::string_view::npos)
            return std::nullopt;
        // p is the comma's index: 6 after "Sunday", which puts the year at 15. Years up to 50
        // belong to the 2000s: 94 gives 1994, 50 gives 2050. An unread year stays -1 and fails
        // below.
        int year = ReadField(text, p + 9, 2);
        if (year >= 0)
            year += year <= 50 ? 2000 : 1900;
        f = { year, ReadMonth(text, p + 5), ReadField(text, p + 2, 2),
            ReadField(text, p + 12, 2), ReadField(text, p + 15, 2), ReadField(text, p + 18, 2) };
    }
    // Also catches the -1 of any unread field; ReadMonth returns at most 12, so the month needs no
    // upper bound.
    if (f.year <= 0 || f.month < 1 || f.day < 1 || f.day > 31 || f.hour < 0 || f.hour > 23
        || f.minute < 0 || f.minute > 59 || f.second < 0 || f.second > 60)
        return std::nullopt;
    return f;
}

} // namespace

std::string FormatHttpDate(time_t moment)
{
    tm t {};
    if (!gmtime_r(&moment, &t))
        return {};
    std::string out;
    out.reserve(29);
    out += kWeekdays[t.tm_wday];
    out += ", ";
    Append2(out, t.tm_mday);
    out += ' ';
    out += kMonths[t.tm_mon];
    out += ' ';
    // Widened before the addition, because tm_year is an int and a far future year could overflow
    // it.
    long long year = static_cast<long long>(t.tm_year) + 1900;
    // Four digits at least, as the fixed-width layout wants ("0999").
    for (long long scale = 1000; year >= 0 && scale > 1 && year < scale; scale /= 10)
        out += '0';
    AppendDecimal(out, year);
    out += ' ';
    Append2(out, t.tm_hour);
    out += ':';
    Append2(out, t.tm_min);
    out += ':';
    Append2(out, t.tm_sec);
    out += " GMT";
    return out;
}

const std::string& CurrentHttpDate()
{
    // Loop thread only: every response head carries the date, and it changes
    // once a second.
    static time_t s_cachedAt = -1;
    static std::string s_cached;
    time_t now = CurrentTime();
    // Comparing for inequality also refreshes the text when the clock is set back. Callers share
    // one string, which a later call may rewrite.
    if (now != s_cachedAt) {
        s_cached = FormatHttpDate(now);
        s_cachedAt = now;
    }
    return s_cached;
}

std::optional<time_t> ParseHttpDate(std::string_view text)
{
    std::optional<Fields> f = ReadLayout(text);
    if (!f)
        return std::nullopt;
    tm t {};
    t.tm_year = f->year - 1900;
    t.tm_mon = f->month - 1;
    t.tm_mday = f->day;
    t.tm_hour = f->hour;
    t.tm_min = f->minute;
    t.tm_sec = f->second;
    // timegm normalises t in place, which the comparison below relies on: 30 Feb 1999 becomes 2
    // March, and 2 differs from 30. Second 60 carries into the next minute and is rejected
    // likewise.
    time_t moment = timegm(&t);
    // A day past the month's end would roll over into the next month.
    if (t.tm_mday != f->day || t.tm_min != f->minute)
        return std::nullopt;
    return moment;
}
