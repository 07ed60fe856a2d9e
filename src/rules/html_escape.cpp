/*
 * Escapes in one pass over the input, so that the "&" of an entity just written is not escaped
 * again.
 */
#include "rules/html_escape.h"

void AppendEscapedHtml(std::string& out, std::string_view text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
}

std::string EscapeHtml(std::string_view text)
{
    std::string out;
    // A lower bound: each escape makes the result longer than the text.
    out.reserve(text.size());
    AppendEscapedHtml(out, text);
    return out;
}
