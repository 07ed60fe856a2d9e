// UnescapeUrl on any bytes, in both modes: it never grows the text, leaves
// text without "%" and "+" unchanged, and decodes what it encodes.

#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "rules/url_escape.h"

namespace {

// Every byte as %XX, the way a client may spell any URL.
std::string EscapeAll(std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool plusIsSpace : { false, true }) {
        std::string out = UnescapeUrl(text, plusIsSpace);
        FUZZ_CHECK(out.size() <= text.size());
        if (text.find('%') == std::string_view::npos && (!plusIsSpace || text.find('+') == std::string_view::npos))
            FUZZ_CHECK(out == text);
        FUZZ_CHECK(UnescapeUrl(EscapeAll(text), plusIsSpace) == text);
    }
    return 0;
}
