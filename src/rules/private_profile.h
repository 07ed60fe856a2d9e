#pragma once
// The private-profile (INI) reader: looks up one key of one section, with the
// rules of the Windows reader that the settings file was written for. Section
// and key names match without regard to case; blanks around names and values
// are dropped; one pair of enclosing quotes is removed from a value; lines
// that start with ";" and lines without "=" are skipped; the first section of
// a name, and the first key of a name inside it, are the ones that count.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reader hands a value back in a 256-byte buffer, terminator included.
constexpr size_t INI_VALUE_MAX = 255;

// The value of a key in the bytes of an INI file, cut to INI_VALUE_MAX
// characters; nullopt when the section or the key is not there. Any bytes are
// accepted.
std::optional<std::string> FindIniValue(std::string_view content, std::string_view section, std::string_view key);

// The same lookup in a file; nullopt also when the file cannot be read.
std::optional<std::string> ReadIniFileValue(const std::string& path, std::string_view section, std::string_view key);

// Looks the key up in each file in turn: the first file that has the key
// decides, whatever the files after it say. The default text, unchanged, when
// none has it. Keeps no state, so any thread may call it.
std::string ReadPrivateProfileString(std::string_view section, std::string_view key, const std::string& defaultValue,
    const std::vector<std::string>& files);
