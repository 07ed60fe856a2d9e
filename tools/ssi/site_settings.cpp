#include "site_settings.h"

#include "rules/private_profile.h"
#include "rules/program_command.h"

namespace ssi {
namespace {

std::string Setting(const std::string& strRoot, const char* pszKey, const std::string& strDefault)
{
    return ReadPrivateProfileString("OPTIONS", pszKey, strDefault, { strRoot + "/ostrelin.ini" });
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
