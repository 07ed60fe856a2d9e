#pragma once
// The keys and values of a registry store in memory: what a store file holds,
// looked up and changed with no disk. A key exists when its section exists,
// or when a section of one of its subkeys does. Key paths and value names
// compare without regard to case, as the registry's do.

#include "platform/registry_text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// Results of the registry's operations, with the registry's numbers.
enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_BAD_PATHNAME = 161,
    ERROR_BADDB = 1009,
    ERROR_REGISTRY_IO_FAILED = 1016,
};

// True for the name of one of the four hives, exactly as the registry spells
// it: "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS".
bool IsRegistryHive(std::string_view name);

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
