#pragma once
// The settings files as the server reads them: at every use, since a value
// may change while the server runs (the Perl folder is read at every program
// launch), but without reading the whole file each time. A copy of each file
// is kept and read again only when the file's identity (device and inode),
// size or modification time has changed, which one stat tells. A file over
// 1 MiB is no settings file: it is refused, said once, and counts as missing.
// Safe to call from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

constexpr int64_t kLargestSettingsFile = 1 << 20;

// The bytes of the settings file at the path, shared with the copy kept;
// nothing when it is missing, not a regular file, cannot be read or is too
// large.
std::shared_ptr<const std::string> SettingsFileContent(const std::string& path);

// The value of a key of a section of ./ostrelin.ini (the process's working
// folder at the time of the call; when the folder has no file of that name,
// one that differs from it only in letter case, as "OSTRELIN.INI"), else of
// the ostrelin.ini beside the program, else the default text. Cut to 255
// characters. Safe to call from any thread.
std::string ReadIniSetting(const std::string& section, const std::string& key, const std::string& defaultValue);

// The values of several keys of one section, each as ReadIniSetting gives it
// (keys paired with their defaults), with one look at each file: a file is
// not looked at once every key has been found.
std::vector<std::string> ReadIniSettings(
    const std::string& section, const std::vector<std::pair<std::string, std::string>>& keysAndDefaults);
