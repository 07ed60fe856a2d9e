#pragma once
// File access of the include processor. Only regular files are read: a
// FIFO or device that a link under the root points at would block or never
// end.

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ssi {

struct CFileInfo {
    uint64_t m_nSize { 0 };
    std::time_t m_timeModified { 0 };
    bool m_bRegular { false };
};

// stat, following links; nullopt when the file does not exist.
std::optional<CFileInfo> StatFile(const std::string& strPath);

enum class EReadResult {
    Ok,
    Missing,
    TooLarge
};

// Reads a whole regular file of at most nMaxBytes.
EReadResult ReadWholeFile(const std::string& strPath, size_t nMaxBytes, std::string& strBytes);

// Hands a regular file to pfnWrite in pieces until the end or until pfnWrite
// returns false. False when the file could not be opened as a regular file.
bool StreamFile(const std::string& strPath, const std::function<bool(std::string_view)>& pfnWrite);

} // namespace ssi
