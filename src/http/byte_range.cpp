#include "http/byte_range.h"

#include <optional>

#include "http/http_date.h"
#include "platform/text.h"

bool g_bByteRanges = true;

namespace {

// A run of decimal digits, the whole text; nothing when empty, when another
// character is in it, or when it would not fit.
std::optional<uint64_t> Digits(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

CByteRange ParseByteRange(std::string_view header, uint64_t size)
{
    constexpr std::string_view kUnit = "bytes=";
    header = TrimBlanks(header);
    if (header.size() < kUnit.size() || !EqualsNoCase(header.substr(0, kUnit.size()), kUnit))
        return {};
    std::string_view range = TrimBlanks(header.substr(kUnit.size()));
    size_t dash = range.find('-');
    if (dash == std::string_view::npos || range.find(',') != std::string_view::npos)
        return {};

    std::string_view firstText = range.substr(0, dash), lastText = range.substr(dash + 1);
    if (firstText.empty()) {
        // The last n bytes; of an empty file, or none at all, there are none.
        std::optional<uint64_t> suffix = Digits(lastText);
        if (!suffix)
            return {};
        if (*suffix == 0 || size == 0)
            return { CByteRange::Unsatisfiable };
        uint64_t length = *suffix < size ? *suffix : size;
        return { CByteRange::Part, size - length, size - 1 };
    }
    std::optional<uint64_t> first = Digits(firstText);
    std::optional<uint64_t> last = lastText.empty() ? std::optional<uint64_t>(UINT64_MAX) : Digits(lastText);
    if (!first || !last || *last < *first)
        return {};
    if (*first >= size)
        return { CByteRange::Unsatisfiable };
    return { CByteRange::Part, *first, *last < size ? *last : size - 1 };
}

bool IfRangeHolds(std::string_view ifRange, time_t lastWrite)
{
    if (ifRange.empty())
        return true;
    std::optional<time_t> date = ParseHttpDate(ifRange);
    return date && *date == lastWrite;
}
