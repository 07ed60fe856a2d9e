#pragma once
// The registry store: what stands in for the Windows registry. It is one text
// file in the REGEDIT4 format, found at $OSTRELIN_REGISTRY, else at
// $XDG_CONFIG_HOME/ostrelin/registry.reg, else at
// $HOME/.config/ostrelin/registry.reg:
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
// A key exists when its section exists, or when a section of one of its
// subkeys does. Key paths and value names compare without regard to case, as
// the registry's do. A missing file is an empty registry. A file that cannot
// be parsed, or that is not a regular file (a FIFO, a folder), is reported
// once on standard error and is never overwritten:
// reads then see an empty registry and writes fail with ERROR_BADDB. Every
// write takes an exclusive lock (flock on the file's name with ".lock"
// appended), reads the current file, applies its change and replaces the file
// in one rename, so that writers in any number of threads and processes never
// lose each other's changes and readers never see half a file.
//
// Addresses are registry locations: a hive name, exactly one of
// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS", then a backslash and the key path. A location with another
// hive name, or without a backslash, addresses no key.

#include <cstdint>
#include <functional>
#include <memory>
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

// Results of the store's operations, with the registry's numbers.
enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BAD_PATHNAME = 161,
    ERROR_BADDB = 1009,
    ERROR_REGISTRY_IO_FAILED = 1016,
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

// Where and why a file could not be parsed. Lines count from 1.
struct CRegistryParseError {
    size_t nLine { 0 };
    std::string strReason;
};

// The whole content of a store file, kept in file order. Key paths given to
// these operations are full paths ("HKEY_CURRENT_USER\Software\Example", or a
// hive name alone for the hive's own key); see SplitRegistryLocation.
class CRegistryImage {
public:
    // Parses the bytes of a store file; an empty text is an empty registry.
    // Sections of the same key are merged, and a later value of a name
    // replaces an earlier one.
    static std::optional<CRegistryImage> Parse(std::string_view text, CRegistryParseError& error);
    // The file text; Parse of it gives back the same keys and values.
    std::string Format() const;

    bool KeyExists(std::string_view path) const;
    const CRegistryValue* FindValue(std::string_view path, std::string_view name) const;
    // The names of the direct subkeys, in file order, each once.
    std::vector<std::string> Subkeys(std::string_view path) const;

    // Sets a value of an existing key (the caller checks KeyExists).
    // ERROR_INVALID_PARAMETER for a name the file cannot hold (a line end).
    uint32_t SetValue(std::string_view path, std::string_view name, uint32_t type, std::string_view data);
    // ERROR_FILE_NOT_FOUND when the key or the value is not there.
    uint32_t DeleteValue(std::string_view path, std::string_view name);
    // Creates a key and, implicitly, every missing key above it. Nothing
    // changes when the key exists. ERROR_BAD_PATHNAME for an empty name part
    // or a line end in the path.
    uint32_t CreateKey(std::string_view path);

    const std::vector<CRegistryKey>& Keys() const { return m_keys; }

private:
    CRegistryKey* FindSection(std::string_view path);
    const CRegistryKey* FindSection(std::string_view path) const;
    CRegistryKey& SectionFor(std::string_view path);
    void IndexSections();

    std::vector<CRegistryKey> m_keys;
    // The position of each section in m_keys by its path in lower case, so
    // that a file of many keys parses and answers in linear time.
    std::unordered_map<std::string, size_t> m_sectionIndex;
};

// The full key path of a location, or nullopt when its hive name is not one of
// the four (a location without a backslash has an empty hive name). The hive
// alone ("HKEY_CURRENT_USER\") addresses the hive's own key.
std::optional<std::string> SplitRegistryLocation(std::string_view location);

// The store file's path from the environment; "" when neither
// OSTRELIN_REGISTRY nor XDG_CONFIG_HOME nor HOME is set.
std::string RegistryStorePath();

// The store's current content; an empty registry when the file is missing or
// cannot be parsed. Unchanged files are not parsed again.
std::shared_ptr<const CRegistryImage> ReadRegistryStore();

// Runs a change on the current content under the store's lock and writes the
// result when the change returns ERROR_SUCCESS; otherwise nothing is written
// and the change's code is returned. ERROR_BADDB when the file cannot be
// parsed, ERROR_ACCESS_DENIED or ERROR_REGISTRY_IO_FAILED when it cannot be
// locked, read or replaced.
uint32_t UpdateRegistryStore(const std::function<uint32_t(CRegistryImage&)>& change);

// Runs a change on an existing key as UpdateRegistryStore does, giving it the
// key's full path. ERROR_FILE_NOT_FOUND, touching nothing, when the location
// addresses no key or the key does not exist.
uint32_t UpdateRegistryKey(std::string_view location,
    const std::function<uint32_t(CRegistryImage&, const std::string& path)>& change);

// Operations on the store by location. Every one of them fails with
// ERROR_FILE_NOT_FOUND, touching nothing, for a location that addresses no
// key or a key that does not exist (CreateRegistryKey excepted).
uint32_t QueryRegistryValue(std::string_view location, std::string_view name, CRegistryValue& value);
uint32_t SetRegistryValue(std::string_view location, std::string_view name, uint32_t type, std::string_view data);
uint32_t DeleteRegistryValue(std::string_view location, std::string_view name);
uint32_t CreateRegistryKey(std::string_view location);
uint32_t ListRegistrySubkeys(std::string_view location, std::vector<std::string>& names);
