#pragma once
// Finding a program on PATH, as the browser launch and the Perl folder of a
// site without Perl of its own need it.

#include <string>

// The path of an executable file of that name in one of the folders of PATH
// (an empty entry is the current folder), or "" when there is none. A name
// that holds "/" is not looked up.
std::string FindProgramOnPath(const std::string& name);

// A regular file (links followed) that this process may execute.
bool IsExecutableFile(const std::string& path);
