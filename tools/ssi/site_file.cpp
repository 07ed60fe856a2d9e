/*
 * Looks up file metadata and reads regular files, whole or in pieces. Both readers open through
 * one helper, loop over a 64 KiB buffer and close the descriptor themselves. No state is kept
 * between calls.
 */
#include "site_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ssi {
namespace {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the file
// is then refused unless it is a regular one.
int OpenRegular(const std::string& strPath, struct stat& st)
{
    int nFd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (nFd < 0)
        return -1;
    // fstat examines the opened descriptor, so the type checked is that of the file actually read,
    // even if the path is replaced meanwhile.
    if (fstat(nFd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(nFd);
        return -1;
    }
    return nFd;
}

ssize_t ReadSome(int nFd, char* pBuffer, size_t nSize)
{
    ssize_t nRead;
    do
        nRead = read(nFd, pBuffer, nSize);
    while (nRead < 0 && errno == EINTR);
    return nRead;
}

} // namespace

std::optional<CFileInfo> StatFile(const std::string& strPath)
{
    struct stat st {};
    if (stat(strPath.c_str(), &st) != 0)
        return std::nullopt;
    return CFileInfo { static_cast<uint64_t>(st.st_size), st.st_mtime, S_ISREG(st.st_mode) };
}

EReadResult ReadWholeFile(const std::string& strPath, size_t nMaxBytes, std::string& strBytes)
{
    struct stat st {};
    int nFd = OpenRegular(strPath, st);
    if (nFd < 0)
        return EReadResult::Missing;
    strBytes.clear();
    char buffer[65536];
    EReadResult nResult = EReadResult::Ok;
    while (true) {
        ssize_t nRead = ReadSome(nFd, buffer, sizeof buffer);
        if (nRead <= 0)
            break;
        // Tested before appending, so strBytes never outgrows nMaxBytes. With a limit of 65536, a
        // file of exactly that size is Ok; one more byte gives TooLarge and leaves the first 65536
        // in strBytes.
        if (strBytes.size() + static_cast<size_t>(nRead) > nMaxBytes) {
            nResult = EReadResult::TooLarge;
            break;
        }
        strBytes.append(buffer, static_cast<size_t>(nRead));
    }
    close(nFd);
    return nResult;
}

bool StreamFile(const std::string& strPath, const std::function<bool(std::string_view)>& pfnWrite)
{
    struct stat st {};
    int nFd = OpenRegular(strPath, st);
    if (nFd < 0)
        return false;
    char buffer[65536];
    while (true) {
        ssize_t nRead = ReadSome(nFd, buffer, sizeof buffer);
        // The sign test must come first: a negative nRead cast to size_t would become a huge
        // length.
        if (nRead <= 0 || !pfnWrite(std::string_view(buffer, static_cast<size_t>(nRead))))
            break;
    }
    close(nFd);
    return true;
}

} // namespace ssi
