#include "app/proxy_bypass.h"

#include "app/browser.h"
#include "app/settings.h"
#include "platform/file_system.h"
#include "platform/settings_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool g_bAutodialChanged = false;

namespace {

const char* const g_szInternetSettings = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
const char* const g_szNetscapeProxy = "HKEY_CURRENT_USER\\Software\\Netscape\\Netscape Navigator\\Proxy Information";
const char* const g_szNetscapeUsers = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Netscape\\Netscape Navigator\\Users";
const char* const g_szNoProxiesOn = "network.proxy.no_proxies_on";
const uint32_t g_nMaxProfiles = 256;

std::string PrefsLine(std::string_view list)
{
    return "user_pref(\"" + std::string(g_szNoProxiesOn) + "\", \"" + std::string(list) + "\");\n";
}

// The list of a preference line: the text between the first double quote after
// the line's first comma and the next double quote. False when there is none.
bool FindPrefsList(std::string_view line, std::string_view& list)
{
    size_t comma = line.find(',');
    if (comma == std::string_view::npos)
        return false;
    size_t open = line.find('"', comma + 1);
    if (open == std::string_view::npos)
        return false;
    size_t close = line.find('"', open + 1);
    if (close == std::string_view::npos)
        return false;
    list = line.substr(open + 1, close - open - 1);
    return true;
}

// Adds the name to a list value of the registry, creating the value as text
// when it is missing. A missing key makes the write fail, and nothing is
// created. A text of another type than REG_SZ (REG_EXPAND_SZ) comes with its
// terminating zero byte: the name goes before it, or readers of the value
// would never see the name.
void AddRegistryListEntry(const char* location, const char* valueName, const std::string& strName, char separator)
{
    std::string list = ReadRegistryValue(location, valueName);
    bool bTerminated = !list.empty() && list.back() == '\0';
    if (bTerminated)
        list.pop_back();
    if (!AddToSeparatedList(list, strName, separator))
        return;
    if (bTerminated)
        list += '\0';
    WriteRegistryValue(location, valueName, list);
}

void AddProfilesBypass(const std::string& strName)
{
    for (uint32_t index = 0; index < g_nMaxProfiles; ++index) {
        std::string user = EnumRegistrySubkey(g_szNetscapeUsers, index);
        if (user.empty())
            return;
        std::string folder = RegistryValueToText(ReadRegistryValue(std::string(g_szNetscapeUsers) + "\\" + user, "DirRoot"));
        // Without a folder the path would be "/prefs.js" at the root of the
        // file system, which is no profile of anybody's.
        if (!folder.empty())
            AddPrefsBypass(folder + "/prefs.js", strName);
    }
}

void SwitchAutodialOff()
{
    std::string data = ReadRegistryValue(g_szInternetSettings, "EnableAutodial");
    uint32_t nEnabled = RegistryValueToNumber(data);
    // The Netscape window search also records a window that is open now, so
    // that the browser watch follows Netscape's windows: it must run whatever
    // the autodial settings are.
    bool bNetscapeOpen = IsNetscapeBrowser() && FindNetscapeWindow();
    std::string allowed = ReadIniSetting("OPTIONS", "disableAutodial", "1");
    if (allowed != "1" || nEnabled == 0 || bNetscapeOpen)
        return;
    if (PutRegistryNumber(data, 0) && WriteRegistryValue(g_szInternetSettings, "EnableAutodial", data) == 0)
        g_bAutodialChanged = true;
}

// The new file gets the old one's owner and mode: a server run by root edits
// the profiles of every user, who must still be able to read and write them.
bool WriteNewFile(const std::string& path, std::string_view data, const struct stat& old)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (fchown(fd, old.st_uid, old.st_gid) != 0) {
        // Giving the file to another user needs privileges; a server without
        // them can only have edited a file it was allowed to write.
    }
    bool bOk = fchmod(fd, old.st_mode & 07777) == 0 && WriteAll(fd, data) && fsync(fd) == 0;
    bOk = close(fd) == 0 && bOk;
    if (!bOk)
        unlink(path.c_str());
    return bOk;
}

// Keeps the old file as ".bak" and puts the ".NEW" file in its place. The old
// file is linked to its ".bak" name, so that the preference file exists at
// every moment; where links are not possible it is moved there first.
bool InstallNewPrefs(const std::string& path, const std::string& newPath)
{
    std::string bakPath = path + ".bak";
    unlink(bakPath.c_str());
    bool bMoved = false;
    if (link(path.c_str(), bakPath.c_str()) != 0) {
        if (rename(path.c_str(), bakPath.c_str()) != 0)
            return false;
        bMoved = true;
    }
    if (rename(newPath.c_str(), path.c_str()) == 0)
        return true;
    if (bMoved)
        rename(bakPath.c_str(), path.c_str());
    return false;
}

} // namespace

bool IsInSeparatedList(std::string_view list, std::string_view name, char separator)
{
    std::string wrappedList = separator + std::string(list) + separator;
    std::string wrappedName = separator + std::string(name) + separator;
    return wrappedList.find(wrappedName) != std::string::npos;
}

bool AddToSeparatedList(std::string& list, std::string_view name, char separator)
{
    if (IsInSeparatedList(list, name, separator))
        return false;
    if (!list.empty())
        list += separator;
    list += name;
    return true;
}

EPrefsEdit EditPrefsContent(std::string_view content, std::string_view name, std::string& newContent)
{
    newContent.clear();
    newContent.reserve(content.size() + name.size() + 64);
    bool bFound = false;
    bool bChanged = false;
    size_t start = 0;
    while (start < content.size()) {
        size_t nl = content.find('\n', start);
        size_t end = (nl == std::string_view::npos) ? content.size() : nl + 1;
        std::string_view line = content.substr(start, end - start);
        start = end;

        std::string_view list;
        if (line.find(g_szNoProxiesOn) == std::string_view::npos) {
            newContent += line;
            continue;
        }
        bFound = true;
        if (!FindPrefsList(line, list))
            return PREFS_MALFORMED;
        std::string newList(list);
        if (AddToSeparatedList(newList, name, ',')) {
            newContent += PrefsLine(newList);
            bChanged = true;
        } else {
            newContent += line;
        }
    }
    if (!bFound) {
        if (!newContent.empty() && newContent.back() != '\n')
            newContent += '\n';
        newContent += PrefsLine(name);
        bChanged = true;
    }
    return bChanged ? PREFS_CHANGED : PREFS_UNCHANGED;
}

bool PutRegistryNumber(std::string& data, uint32_t number)
{
    if (data.size() < 4)
        return false;
    for (int i = 0; i < 4; ++i)
        data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    return true;
}

int AddPrefsBypass(const std::string& strPrefsPath, const std::string& strName)
{
    std::string content;
    struct stat st;
    if (!ReadWholeFile(strPrefsPath, content, &st))
        return 1;
    std::string newPath = strPrefsPath + ".NEW";
    std::string newContent;
    EPrefsEdit edit = EditPrefsContent(content, strName, newContent);
    if (edit != PREFS_CHANGED) {
        // A ".NEW" file of an edit that was given up has no use.
        unlink(newPath.c_str());
        return edit == PREFS_UNCHANGED ? 0 : 1;
    }
    if (!WriteNewFile(newPath, newContent, st))
        return 1;
    if (!InstallNewPrefs(strPrefsPath, newPath)) {
        unlink(newPath.c_str());
        return 1;
    }
    return 0;
}

int SetProxyBypass(const std::string& strName)
{
    AddRegistryListEntry(g_szInternetSettings, "ProxyOverride", strName, ';');
    AddRegistryListEntry(g_szNetscapeProxy, "No_Proxy", strName, ',');
    AddProfilesBypass(strName);
    SwitchAutodialOff();
    return 0;
}

int RestoreAutodial()
{
    if (!g_bAutodialChanged)
        return 0;
    // The value may have been changed or deleted while the server ran; one
    // that is now shorter than a number is left as it is.
    std::string data = ReadRegistryValue(g_szInternetSettings, "EnableAutodial");
    if (PutRegistryNumber(data, 1))
        WriteRegistryValue(g_szInternetSettings, "EnableAutodial", data);
    return 0;
}
