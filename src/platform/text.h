#pragma once
// Small text helpers used across the server. Comparisons "without regard to
// case" fold ASCII letters only, as the server's names are bytes.

#include <initializer_list>
#include <string>
#include <string_view>

#include "rules/format_string.h" // FormatString, which the callers of these helpers use too

inline char ToLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline char ToUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string ToLower(std::string_view text);
std::string ToUpper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Negative, 0 or positive, comparing letters as lower case.
int CompareNoCase(std::string_view a, std::string_view b);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
// The text without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);
// Position of the first occurrence of the pattern, letters compared as lower
// case, or npos.
size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from = 0);

// Appends the decimal form of a number.
void AppendDecimal(std::string& out, long long value);

// Appends a printf-style format whose conversions are all strings ("%s",
// "%-15s", "%8s", "%%"), taking the arguments in order; a missing argument is
// empty. For texts built per entry of a listing, where printf's general
// machinery and a temporary string per call would cost more than the text.
void AppendFormatted(std::string& out, std::string_view format, std::initializer_list<std::string_view> args);
