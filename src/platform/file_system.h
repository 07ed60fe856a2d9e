#pragma once
// File queries the server makes: attributes, the lexical full-path operation,
// folder enumeration and opening a file for sequential reading. Paths use "/".

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "rules/whole_file.h"

struct stat;

enum : uint32_t {
    FILE_ATTRIBUTE_READONLY = 0x01,
    FILE_ATTRIBUTE_HIDDEN = 0x02,
    FILE_ATTRIBUTE_DIRECTORY = 0x10,
    FILE_ATTRIBUTE_ARCHIVE = 0x20,
    FILE_ATTRIBUTE_NORMAL = 0x80,
    INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF,
};

// The longest full path, terminator included.
constexpr size_t MAX_PATH = 260;

// Attributes of a path (links followed): the folder bit, the hidden bit for a
// name that starts with ".", INVALID_FILE_ATTRIBUTES when nothing is there.
uint32_t GetFileAttributes(const std::string& path);

// The absolute form of a path, worked out on the text alone: relative paths
// are taken from the current folder, "." and ".." are resolved, "//" collapses,
// a trailing "/" is kept. Links are never followed and the disk is never
// touched. False when the result would not fit in MAX_PATH with a terminator.
bool GetFullPathName(std::string_view path, std::string& fullPath);

// One entry of a folder.
struct CFindData {
    std::string strName;
    uint32_t dwAttributes { 0 };
    uint64_t nSize { 0 };
    time_t timeLastWrite { 0 };
};

// Calls the visitor for every entry of the folder, "." and ".." included, in
// the order of their names without regard to case. False when the folder
// cannot be opened.
bool EnumerateFolder(const std::string& folder, const std::function<void(const CFindData&)>& visitor);

// Opens an existing regular file for reading with the sequential-access hint;
// the descriptor is close-on-exec. -1 on failure. Size and last-write time
// come back from the same look at the file.
int OpenForSequentialRead(const std::string& path, uint64_t* size = nullptr, time_t* lastWrite = nullptr);

// ReadWholeFile: rules/whole_file.h, shared with the SSI program.

// Writes every byte, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view data);

// How ReplaceFile went: done; the new file beside the old one could not be
// made; it could not be written; or it was written whole but could not be
// renamed over the old one.
enum class EReplace { Done, NotCreated, NotWritten, NotRenamed };

// Puts the bytes in place of the file in one step: they go to a new file
// beside it with the given mode (and, where the process may give it, the
// owner of *pOwner), are flushed to the disk, and the new file is renamed over
// the old one, so that a reader sees the old content or the new, never a part.
// On failure the new file is removed, the old one is untouched and errno says
// why.
EReplace ReplaceFile(const std::string& path, std::string_view bytes, unsigned mode, const struct stat* pOwner = nullptr);

// A new, empty file that has no name (so that nothing is left on the disk
// when its last descriptor closes), open for reading and writing and
// close-on-exec, in $TMPDIR or else /tmp. -1 with errno set on failure.
int OpenUnlinkedTempFile();
