#pragma once
// Text helpers of the include processor: variable substitution, the output
// encodings of echo, and the size and time formats of fsize and flastmod.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ssi {

// Looks a variable up; an unknown variable gives nullopt.
using LookupFn = std::function<std::optional<std::string>(std::string_view strName)>;

// Replaces $NAME and ${NAME} by the variable's value (empty when unknown);
// "\$" stands for a literal dollar sign, and a "$" not followed by a name is
// kept. NAME is made of letters, digits and "_". Fails on a "${" without "}"
// and when the result would grow past nMaxBytes.
std::optional<std::string> SubstituteVariables(std::string_view text, const LookupFn& lookup, size_t nMaxBytes);

// Percent-encodes every byte except letters, digits, "-", "_", ".", "~" and "/".
std::string UrlEncode(std::string_view text);

// "abbrev": 0k, 1k for anything below 1024, rounded kilobytes below 1 MiB,
// then megabytes with one decimal below 99 MiB, whole megabytes above.
std::string FormatSizeAbbrev(uint64_t nBytes);
// "bytes": the exact count with thousands separators, "1,234,567".
std::string FormatSizeBytes(uint64_t nBytes);

constexpr std::string_view kDefaultTimeFormat = "%A, %d-%b-%Y %H:%M:%S %Z";
// strftime with the author's format; conversions the C library does not
// define are printed literally instead of being handed to it.
std::string FormatTime(std::time_t time, std::string_view format, bool bUtc);

}  // namespace ssi
