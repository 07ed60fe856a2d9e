#pragma once
// Splitting a command-line text into words the way Windows programs split
// theirs, so that browser commands and options written for that convention
// (quoted program paths, "%1" in quotes) become an argv array that no shell
// ever sees.

#include <string>
#include <string_view>
#include <vector>

// The words of a command line. Words are separated by spaces and tabs; double
// quotes group words and are removed; inside quotes, "" stands for one double
// quote. Backslashes are plain characters except before a double quote: 2n
// backslashes and a quote give n backslashes and a grouping quote, 2n+1
// backslashes and a quote give n backslashes and a literal quote. An empty pair
// of quotes is an empty word.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
