#include "app/settings.h"

#include "app/settings_files.h"
#include "rules/private_profile.h"
#include "platform/process.h"
#include "platform/registry_store.h"

#include <unistd.h>

#include <climits>
#include <vector>

std::string ReadIniSetting(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    // The working folder is taken at every call: it is the file of the folder
    // the program runs in now that counts.
    // Each file comes from the copy kept of it, read again only once the
    // file has changed.
    std::string besideProgram = ProgramFolder().empty() ? std::string() : ProgramFolder() + "ostrelin.ini";
    for (const std::string& path : { std::string("./ostrelin.ini"), besideProgram }) {
        if (path.empty())
            continue;
        std::shared_ptr<const std::string> content = SettingsFileContent(path);
        if (!content)
            continue;
        if (std::optional<std::string> value = FindIniValue(*content, section, key))
            return std::move(*value);
    }
    return defaultValue;
}

std::string ReadRegistryValue(const std::string& location, const std::string& valueName)
{
    CRegistryValue value;
    if (QueryRegistryValue(location, valueName, value) != ERROR_SUCCESS)
        return "";
    if (value.nType == REG_SZ)
        return value.strData.substr(0, value.strData.find('\0'));
    return value.strData;
}

uint32_t WriteRegistryValue(const std::string& location, const std::string& valueName, const std::string& data)
{
    // The type is looked up and the value written under one lock, so that a
    // writer elsewhere cannot change the type in between.
    return UpdateRegistryKey(location, [&](CRegistryImage& image, const std::string& path) {
        const CRegistryValue* pExisting = image.FindValue(path, valueName);
        uint32_t type = pExisting ? pExisting->nType : REG_SZ;
        std::string bytes = data;
        if (type == REG_SZ)
            bytes += '\0';
        return image.SetValue(path, valueName, type, bytes);
    });
}

std::string EnumRegistrySubkey(const std::string& location, uint32_t index)
{
    std::vector<std::string> names;
    if (ListRegistrySubkeys(location, names) != ERROR_SUCCESS || index >= names.size())
        return "";
    // The platform hands the name back in a 256-character buffer; a longer
    // name does not fit and is a failure like any other.
    const std::string& name = names[index];
    return name.size() < 256 ? name : "";
}

uint32_t RegistryValueToNumber(const std::string& data)
{
    // Shorter data counts as if the missing high bytes were zero.
    uint32_t number = 0;
    for (size_t i = 0; i < data.size() && i < 4; ++i)
        number |= static_cast<uint32_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    return number;
}

std::string RegistryValueToText(const std::string& data)
{
    return data.substr(0, data.find('\0'));
}
