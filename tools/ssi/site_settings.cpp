#include "site_settings.h"

#include <sys/stat.h>

#include "rules/folder_names.h"
#include "rules/private_profile.h"
#include "rules/program_command.h"
#include "rules/settings_file.h"

namespace ssi {
namespace {

// The root folder's settings file, as the server finds it: ostrelin.ini, or
// the same name in another letter case when that is missing.
std::string SettingsFile(const std::string& strRoot)
{
    std::string exact = strRoot + "/" + kSettingsFileName;
    struct stat st {};
    if (stat(exact.c_str(), &st) == 0)
        return exact;
    static CFolderNameCache names;
    std::string other = SettingsFileInOtherCase(strRoot, names);
    return other.empty() ? exact : other;
}

std::string Setting(const std::string& strRoot, const char* pszKey, const std::string& strDefault)
{
    return ReadPrivateProfileString("OPTIONS", pszKey, strDefault, { SettingsFile(strRoot) });
}

} // namespace

std::string PerlDirectory(const std::string& strRoot)
{
    return PerlFolder(strRoot, Setting(strRoot, "perlDirectory", ""));
}

bool ExecCmdAllowed(const std::string& strRoot)
{
    return Setting(strRoot, "ssiExecCmd", "1") != "0";
}

} // namespace ssi
