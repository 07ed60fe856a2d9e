/*
 * Opens a path, checks the opened descriptor rather than the name, and reads to end of file in
 * 8192-byte pieces. A single err value carries the first failure past close to the caller.
 */
#include "rules/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

bool ReadWholeFile(const std::string& path, std::string& content, struct stat* st, int64_t largest)
{
    // O_NONBLOCK: a named pipe in the file's place must not hang the caller.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    int err = 0;
    if (fstat(fd, &info) != 0)
        err = errno;
    else if (S_ISDIR(info.st_mode))
        err = EISDIR;
    else if (!S_ISREG(info.st_mode))
        err = EINVAL;
    else if (largest >= 0 && info.st_size > largest)
        err = EFBIG;
    // Cleared even when a check above has failed; only a failed open leaves the caller's old
    // content.
    content.clear();
    char buf[8192];
    while (err == 0) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        if (n <= 0)
            break;
        content.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    if (err != 0) {
        // Set after close, which may itself change errno.
        errno = err;
        return false;
    }
    if (st)
        *st = info;
    return true;
}
