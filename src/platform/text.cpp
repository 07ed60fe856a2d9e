/*
 * Converts letter case, compares, searches, trims and builds strings. The comparing functions fold
 * bytes through the ASCII helpers as they go, so they make no lowered copies, and equality is a
 * length check in front of the ordering function. The appending functions write at the end of the
 * caller's string and leave what it held.
 */
#include "platform/text.h"

#include <cstdio>
#include <vector>

std::string ToLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ToLowerAscii(c);
    return out;
}

std::string ToUpper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = ToUpperAscii(c);
    return out;
}

int CompareNoCase(std::string_view a, std::string_view b)
{
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes of 0x80 and above sort after ASCII even where char is
        // signed.
        unsigned char x = static_cast<unsigned char>(ToLowerAscii(a[i]));
        unsigned char y = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text comes first: "ab" against "ABC" gives -1.
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from)
{
    if (pattern.size() > text.size())
        return std::string_view::npos;
    // Adding on the left avoids subtracting sizes, which could wrap. An empty pattern matches at
    // once, at from, if that lies within the text.
    for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < pattern.size() && ToLowerAscii(text[i + j]) == ToLowerAscii(pattern[j]))
            ++j;
        if (j == pattern.size())
            return i;
    }
    return std::string_view::npos;
}

void AppendDecimal(std::string& out, long long value)
{
    // The longest long long takes 20 characters with its sign, and the terminator fits too.
    char digits[24];
    int n = std::snprintf(digits, sizeof digits, "%lld", value);
    out.append(digits, static_cast<size_t>(n));
}

void AppendFormatted(std::string& out, std::string_view format, std::initializer_list<std::string_view> args)
{
    auto arg = args.begin();
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        if (c != '%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        bool left = j < format.size() && format[j] == '-';
        if (left)
            ++j;
        size_t width = 0;
        while (j < format.size() && format[j] >= '0' && format[j] <= '9')
            width = width * 10 + static_cast<size_t>(format[j++] - '0');
        // The percent sign alone is copied and no argument is used up; later turns copy the rest,
        // so "%5d" comes out unchanged.
        if (j >= format.size() || format[j] != 's') {
            out += c; // not a string conversion: kept as text
            continue;
        }
        std::string_view value = arg != args.end() ? *arg++ : std::string_view();
        // A longer value is not cut: "%-5s" with "abc" gives two trailing blanks, with "abcdefg"
        // none.
        size_t pad = value.size() < width ? width - value.size() : 0;
        if (!left)
            out.append(pad, ' ');
        out.append(value);
        if (left)
            out.append(pad, ' ');
        // j stands on the 's'; the loop's own step moves past it.
        i = j;
    }
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}
