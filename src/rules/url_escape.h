#pragma once
// Decoding of URL escapes, as the server decodes a request's path and the
// argument words of a program's query.

#include <string>
#include <string_view>

// Decodes %XX escapes (and "+" as space when asked). "%%" stands for "%"; a
// "%" that is not followed by two hexadecimal digits stays as it is.
std::string UnescapeUrl(std::string_view text, bool plusIsSpace);
