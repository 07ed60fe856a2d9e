#pragma once
// printf into a std::string: for the string table's texts (which sit below
// the platform layer) as much as for the server's own messages.

#include <cstdarg>
#include <string>

std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string FormatStringV(const char* format, va_list args);
