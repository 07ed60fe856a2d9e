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

// One state of a file as a look at it finds it. Two looks that find the same
// file (device and inode) with the same size and the same times of its last
// change and of its last status change have found the same content, provided
// the file had not changed within the file system's clock tick before the
// first look.
struct CFileStatus {
    uint64_t nDevice { 0 };
    uint64_t nInode { 0 };
    uint64_t nSize { 0 };
    int64_t nLastWriteNs { 0 };
    int64_t nStatusChangeNs { 0 };
    time_t timeLastWrite { 0 };
    bool bRegular { false };

    bool SameContentAs(const CFileStatus& other) const;
};

// The status of a path (links followed). When GetFileAttributes has just
// looked at this very path on this thread, its look is taken rather than a
// new one: mapping a path and then serving its file asks the system once.
// False when nothing is there.
bool GetFileStatus(const std::string& path, CFileStatus& status);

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
// The same, with the status of the open file.
int OpenForSequentialRead(const std::string& path, CFileStatus& status);

// ReadWholeFile: rules/whole_file.h, shared with the SSI program.

// Writes every byte, going on after short writes and interruptions.
bool WriteAll(int fd, std::string_view data);

// How ReplaceFile went: done; the new file beside the old one could not be
// made; it could not be written; or it was written whole but could not be
// renamed over the old one.
enum class EReplace {
    Done,
    NotCreated,
    NotWritten,
    NotRenamed
};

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
