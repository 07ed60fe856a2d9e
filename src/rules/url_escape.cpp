/*
 * Decodes in one pass from left to right and does not look at its own output again: "%2541"
 * becomes "%41", not "A".
 */
#include "rules/url_escape.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string UnescapeUrl(std::string_view text, bool plusIsSpace)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusIsSpace) {
            out += ' ';
            continue;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        // Takes both signs at once, so that the second cannot start an escape: "%%41" gives "%41".
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Both digits must lie inside the text; a "%4" at its end counts as no escape.
        int high = i + 2 < text.size() ? HexValue(text[i + 1]) : -1;
        int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
        if (high < 0 || low < 0) {
            out += '%'; // not an escape: kept as it stands
            continue;
        }
        out += static_cast<char>(16 * high + low);
        // Skips the two digits; the loop itself steps over the "%".
        i += 2;
    }
    return out;
}
