#pragma once
// The registry store, addressed by registry-location texts such as
// "HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Internet Settings".
// None of these functions shows a message or throws: reads turn every failure
// into the default or the empty text, the write reports an error code.

#include <cstdint>
#include <string>

// The content of a value as bytes: a text (REG_SZ) up to its terminating zero,
// every other type as its raw data; "" on any failure. The empty value name
// addresses the key's default value.
std::string ReadRegistryValue(const std::string& location, const std::string& valueName);

// Writes a value under an existing key, keeping the type the value already has
// (a new value is a text). 0 on success, otherwise an error code; a missing key
// is not created.
uint32_t WriteRegistryValue(const std::string& location, const std::string& valueName, const std::string& data);

// The name of the subkey at a 0-based position, or "" when there is none.
std::string EnumRegistrySubkey(const std::string& location, uint32_t index);

// The first four bytes of a registry value as an unsigned little-endian number;
// an empty value counts as 0.
uint32_t RegistryValueToNumber(const std::string& data);

// A registry value read as a text, up to its first zero byte: an expandable
// text (REG_EXPAND_SZ) comes with its terminating zero, which is no part of a
// name, a folder or a command.
std::string RegistryValueToText(const std::string& data);
