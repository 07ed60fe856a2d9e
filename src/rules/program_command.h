#pragma once
// How a program of a site is started, whether the server runs it for a
// request or the SSI program runs it for a page: the argv array (interpreter,
// program, argument words) and the Perl folder. No shell ever sees the words
// of a query: they reach the program as argv entries.

#include <string>
#include <string_view>
#include <vector>

// The program part of argv: a ".pl" or ".cgi" script (any case) runs as
// perlDir/bin/perl with the script, a ".bat" file as /bin/sh with it, anything
// else by itself.
std::vector<std::string> CgiCommandLine(const std::string& programPath, const std::string& perlDir);

// The argument words of a query: decoded with "+" as space, split at spaces,
// empty words dropped.
std::vector<std::string> CgiArguments(std::string_view query);

// The Perl folder from the "perlDirectory" setting as read ("" when the key
// is missing or empty). A value is used as it is, relative to the root folder
// unless it starts with "/". Without one, a site that brings no Perl of its
// own (the usual case on Linux, where Perl is part of the system) runs its
// scripts with the system's: rootDir/perl when it holds bin/perl, else the
// folder of the "perl" first on PATH (/usr for /usr/bin/perl), else
// rootDir/perl all the same, whose missing interpreter then fails to start.
std::string PerlFolder(const std::string& rootDir, const std::string& setting);
