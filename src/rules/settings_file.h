#pragma once
// The name of the settings file in a folder. On the Windows file systems that
// sites are made on, "OSTRELIN.INI" or "Ostrelin.ini" is the same file as
// "ostrelin.ini"; on Linux it is found the same way, through the rule of
// names without regard to case (rules/folder_names.h). The server and the
// include program both look for it so.

#include <string>

class CFolderNameCache;

constexpr const char* kSettingsFileName = "ostrelin.ini";

// The path of the folder's settings file in another letter case ("" when the
// folder holds the file under its exact name, holds none, or cannot be
// read): looked for only once the exact name is known to be missing, so that
// the common case costs no reading of the folder.
std::string SettingsFileInOtherCase(const std::string& folder, CFolderNameCache& names);
