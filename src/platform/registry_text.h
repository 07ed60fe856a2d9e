#pragma once
// The text of a registry store file, the REGEDIT4 format, read and written
// with no disk:
//
//     REGEDIT4
//
//     [HKEY_CURRENT_USER\Software\Example]
//     @="the key's default value"
//     "Name"="text with \\ and \" escaped"
//     "Count"=dword:00000001
//     "Blob"=hex:01,02,03
//     "Path"=hex(2):25,00
//
// Lines end in LF or CR LF; blank lines and lines that start with ";" are
// skipped, blanks around a line and its parts are ignored, and a hex list may
// go on over lines that end in a backslash. Key paths and value names compare
// without regard to case, as the registry's do.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Value types, with the registry's numbers.
enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,
    REG_EXPAND_SZ = 2,
    REG_BINARY = 3,
    REG_DWORD = 4,
    REG_MULTI_SZ = 7,
};

// One value: its name ("" for the key's default value), its type and the
// bytes the registry holds for it. A text (REG_SZ, REG_EXPAND_SZ) keeps its
// terminating zero byte in the data, as the registry stores it.
struct CRegistryValue {
    std::string strName;
    uint32_t nType { REG_SZ };
    std::string strData;
};

// One section of the file: the key's full path, hive included, as written.
struct CRegistryKey {
    std::string strPath;
    std::vector<CRegistryValue> values;
};

// Where and why a text could not be parsed. Lines count from 1.
struct CRegistryParseError {
    size_t nLine { 0 };
    std::string strReason;
};

// What a text holds: its keys in file order, and the position of each key in
// that list by its path in lower case (what finds a key without a search).
struct CRegistryKeys {
    std::vector<CRegistryKey> keys;
    std::unordered_map<std::string, size_t> positions;
};

// The keys of a store file's text; an empty text has none. Sections of the
// same key are merged into the first of them, and a later value of a name
// replaces an earlier one in its place. Linear in the length of the text,
// however many keys and values it holds.
std::optional<CRegistryKeys> ParseRegistryText(std::string_view text, CRegistryParseError& error);

// The file text of the keys. ParseRegistryText of it gives back the same keys
// and values, byte for byte, as long as no two keys or two values of a key
// share a name and no name holds a line end.
std::string FormatRegistryText(const std::vector<CRegistryKey>& keys);
