/*
 * Turns the entry that the name cache finds into a path, unless it is the exact name itself.
 */
#include "rules/settings_file.h"

#include <optional>

#include "rules/folder_names.h"

std::string SettingsFileInOtherCase(const std::string& folder, CFolderNameCache& names)
{
    std::optional<std::string> found = names.Find(folder, kSettingsFileName);
    if (!found || found->empty() || *found == kSettingsFileName)
        return {};
    return folder + "/" + *found;
}
