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
// kept, as is "${}". NAME is made of letters, digits and "_" (any text
// between the braces). A "${" without "}" ends the value where it stands.
// Fails when the result would grow past nMaxBytes.
std::optional<std::string> SubstituteVariables(std::string_view text, const LookupFn& lookup, size_t nMaxBytes);

// echo's encoding="url": percent-encodes (in lower case) every byte that a
// URL path cannot hold as it is; keeps letters, digits and !$&'()*+,-./:;=@_~.
std::string UrlEncode(std::string_view text);
// echo's encoding="base64", with "=" padding.
std::string Base64Encode(std::string_view text);

// "abbrev": four characters, "  0 " ... "972 ", "1.0K" ... "9.9K",
// " 10K" ... "972K", "1.0M" and on, as mod_include shows sizes.
std::string FormatSizeAbbrev(uint64_t nBytes);
// "bytes": the exact count with thousands separators, "1,234,567".
std::string FormatSizeBytes(uint64_t nBytes);

constexpr std::string_view kDefaultTimeFormat = "%A, %d-%b-%Y %H:%M:%S %Z";
// strftime with the author's format; conversions the C library does not
// define are printed literally instead of being handed to it.
std::string FormatTime(std::time_t time, std::string_view format, bool bUtc);

} // namespace ssi
