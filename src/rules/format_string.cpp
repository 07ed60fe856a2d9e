/*
 * Formats into a stack buffer first, and into a string of the exact size only when the text does
 * not fit.
 */
#include "rules/format_string.h"

#include <cstdio>

std::string FormatStringV(const char* format, va_list args)
{
    char small[512];
    va_list copy;
    // The first vsnprintf uses up the list it is given; args must stay unread for the second.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    // One byte more for the terminator: a text of 512 characters needs 513, and resize drops the
    // extra byte again.
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string out = FormatStringV(format, args);
    va_end(args);
    return out;
}
