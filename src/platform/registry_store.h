#pragma once
// The registry store: what stands in for the Windows registry. It is one text
// file in the REGEDIT4 format (registry_text.h), found at $OSTRELIN_REGISTRY,
// else at $XDG_CONFIG_HOME/ostrelin/registry.reg, else at
// $HOME/.config/ostrelin/registry.reg.
//
// What a key is and how names compare is the image's (registry_image.h). A
// missing file is an empty registry. A file that cannot be parsed, or that is
// not a regular file (a FIFO, a folder), is reported once on standard error
// and is never overwritten: reads then see an empty registry and writes fail
// with ERROR_BADDB. Every write takes an exclusive lock (flock on the file's
// name with ".lock" appended), reads the current file, applies its change and
// replaces the file in one rename, so that writers in any number of threads
// and processes never lose each other's changes and readers never see half a
// file.
//
// Addresses are registry locations: a hive name, exactly one of
// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE",
// "HKEY_USERS", then a backslash and the key path. A location with another
// hive name, or without a backslash, addresses no key.

#include "platform/registry_image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
