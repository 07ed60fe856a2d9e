#pragma once
// What the fuzzers share: a check that stays on whatever the build type (a
// broken property must stop the run and leave a reproducer), and a small site
// folder for the targets that map URLs onto a disk.

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (0)

// A folder under the system's temporary folder with a page, a folder with a
// default document, a hidden folder and a script folder, made once per process and
// removed at exit. Absolute, without a trailing "/".
const std::string& FuzzSiteRoot();
