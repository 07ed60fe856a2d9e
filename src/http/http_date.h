#pragma once
// HTTP dates: Greenwich time in the fixed-width RFC 1123 layout, written with
// English names whatever the process locale is.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

// The date text of a moment, e.g. "Tue, 25 May 1999 14:03:09 GMT".
std::string FormatHttpDate(time_t moment);

// The date text of the present moment; formatted once per second.
const std::string& CurrentHttpDate();

// Reads an If-Modified-Since value in the RFC 1123, RFC 850 or asctime
// layout; nothing when it cannot be read. Never fails otherwise.
std::optional<time_t> ParseHttpDate(std::string_view text);
