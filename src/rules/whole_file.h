#pragma once
// Reading a settings or store file whole, for the server and the SSI program.

#include <cstdint>
#include <string>
#include <sys/stat.h>

// The whole content of a regular file (anything else is refused). With st, what fstat said of it; with
// a largest size, a larger file is refused (EFBIG) rather than read into
// memory. False with errno set on failure.
bool ReadWholeFile(const std::string& path, std::string& content, struct stat* st = nullptr, int64_t largest = -1);
