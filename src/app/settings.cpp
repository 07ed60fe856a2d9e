#include "app/settings.h"

#include "platform/registry_store.h"

#include <vector>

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
