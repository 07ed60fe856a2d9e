/*
 * Copies a table text into a terminated string and prints the variadic arguments through it.
 */
#include "res/formats.h"

#include <cstdarg>

#include "rules/format_string.h"

namespace res {

std::string FormatTableText(unsigned id, ...)
{
    std::string format(LoadString(id));
    va_list args;
    va_start(args, id);
    std::string out = FormatStringV(format.c_str(), args);
    va_end(args);
    return out;
}

} // namespace res
