#include "app/server_name.h"

#include "app/hosts_file.h"
#include "platform/text.h"
#include "res/formats.h"
#include "res/strings.h"

namespace {

constexpr size_t kLongestHostName = 253;

bool IsHostNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

} // namespace

bool IsValidHostName(std::string_view name)
{
    if (name.empty() || name.size() > kLongestHostName)
        return false;
    for (char c : name)
        if (!IsHostNameCharacter(c))
            return false;
    return true;
}

std::string LocalhostName(std::string_view name)
{
    std::string lower = ToLower(std::string(name));
    if (lower == "localhost" || lower.ends_with(".localhost"))
        return lower;
    return lower + ".localhost";
}

CServerNameChoice ChooseServerName(const std::string& setting, const std::string& machineName)
{
    CServerNameChoice choice;
    choice.strName = machineName;
    // An empty name is kept out of the hosts file and the URL, as "default"
    // is: it would write a line that names no host and send the browser to
    // "http:///".
    if (setting == "default" || setting.empty())
        return choice;
    if (!IsValidHostName(setting)) {
        choice.strNotice = res::FormatText(res::kHostNameInvalid, machineName.c_str());
        return choice;
    }
    choice.bRegistered = true;
    choice.strName = setting;
    switch (AddHostsEntry(setting)) {
    case HOSTS_ENTRY_ADDED:
        choice.bEntryAdded = true;
        break;
    case HOSTS_ENTRY_PRESENT:
        break;
    case HOSTS_ENTRY_NOT_WRITTEN:
        choice.strName = LocalhostName(setting);
        choice.strNotice = res::FormatText(res::kHostsFileNotWritten, GetHostsFilePath().c_str(), choice.strName.c_str());
        break;
    }
    return choice;
}
