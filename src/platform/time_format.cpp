/*
 * Turns a moment into local time text, either wholly through strftime_l or by writing the numeric
 * fields by hand and handing the remaining conversions to it one at a time. When the moment cannot
 * be converted, one function returns an empty string and the other appends nothing.
 */
#include "platform/time_format.h"

#include <locale.h>

namespace {

locale_t PosixLocale()
{
    // Made once, on first use, and kept for the life of the process.
    static locale_t s_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return s_locale;
}

std::string Format(const char* format, const tm& t)
{
    char buf[256];
    // A result that does not fit gives 0, and so an empty string.
    size_t n = strftime_l(buf, sizeof buf, format, &t, PosixLocale());
    return std::string(buf, n);
}

} // namespace

std::string FormatLocalTime(const char* format, time_t moment)
{
    tm t {};
    if (!localtime_r(&moment, &t))
        return {};
    return Format(format, t);
}

void AppendLocalTime(std::string& out, std::string_view format, time_t moment)
{
    tm t {};
    if (!localtime_r(&moment, &t))
        return;
    auto two = [&out](int v) {
        out += static_cast<char>('0' + v / 10 % 10);
        out += static_cast<char>('0' + v % 10);
    };
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        switch (format[++i]) {
        case 'm': two(t.tm_mon + 1); break;
        case 'd': two(t.tm_mday); break;
        // tm_year counts from 1900: 2024 is 124 and gives 24, 1899 is -1 and gives 99.
        case 'y': two((t.tm_year % 100 + 100) % 100); break; // years before 1900 too
        case 'Y': out += std::to_string(t.tm_year + 1900); break;
        case 'H': two(t.tm_hour); break;
        case 'M': two(t.tm_min); break;
        case 'S': two(t.tm_sec); break;
        case '%': out += '%'; break;
        default: {
            char conversion[3] = { '%', format[i], 0 };
            out += Format(conversion, t);
        }
        }
    }
}
