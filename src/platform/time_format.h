#pragma once
// strftime in the POSIX locale: names of days and months stay English whatever
// locale the window has set for the process.

#include <ctime>
#include <string>
#include <string_view>

std::string FormatLocalTime(const char* format, time_t moment);

// Appends a local time in a format of numeric fields only (%m %d %y %Y %H %M
// %S and literal text) without going through strftime; other conversions fall
// back to it.
void AppendLocalTime(std::string& out, std::string_view format, time_t moment);
