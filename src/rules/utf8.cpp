#include "rules/utf8.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Steps over one character of the text, or over one maximal part of it
// that is not valid UTF-8 (the lead byte and the continuation bytes that
// could still have completed it); c is negative for the latter. Returns the
// number of bytes stepped over.
size_t Step(std::string_view text, size_t at, UChar32& c)
{
    auto i = static_cast<int32_t>(at);
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, static_cast<int32_t>(text.size()), c);
    return static_cast<size_t>(i) - at;
}

} // namespace

void AppendValidUtf8(std::string& out, std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            out += text[at++];
            continue;
        }
        UChar32 c;
        size_t n = Step(text, at, c);
        if (c < 0)
            out += kReplacement;
        else
            out.append(text.substr(at, n));
        at += n;
    }
}

void AppendFoldedName(std::string& out, std::string_view name)
{
    size_t at = 0;
    while (at < name.size()) {
        auto b = static_cast<unsigned char>(name[at]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            ++at;
            continue;
        }
        UChar32 c;
        size_t n = Step(name, at, c);
        if (c < 0) {
            out.append(name.substr(at, n));
            at += n;
            continue;
        }
        UChar32 folded = u_foldCase(c, U_FOLD_CASE_DEFAULT);
        // A folded character is a valid one: it always fits.
        uint8_t buffer[U8_MAX_LENGTH];
        int32_t length = 0;
        U8_APPEND_UNSAFE(buffer, length, folded);
        out.append(reinterpret_cast<const char*>(buffer), static_cast<size_t>(length));
        at += n;
    }
}

std::string FoldName(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    AppendFoldedName(out, name);
    return out;
}
