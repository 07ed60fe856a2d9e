// The settings reader on any file bytes and any section and key names: a
// value it finds fits the reader's buffer, and it is found again when the
// file is read through the same names in other letter cases.

#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_check.h"
#include "rules/private_profile.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    std::string section = input.ConsumeRandomLengthString(40);
    std::string key = input.ConsumeRandomLengthString(40);
    std::string content = input.ConsumeRemainingBytesAsString();

    std::optional<std::string> value = FindIniValue(content, section, key);
    if (value)
        FUZZ_CHECK(value->size() <= INI_VALUE_MAX);
    FUZZ_CHECK(FindIniValue(content, ToLower(section), ToLower(key)) == value);
    // The settings the program reads, whatever the file holds.
    for (const char* name : { "hostName", "browser", "perlDirectory", "root" }) {
        std::optional<std::string> setting = FindIniValue(content, "OPTIONS", name);
        if (setting)
            FUZZ_CHECK(setting->size() <= INI_VALUE_MAX);
    }
    return 0;
}
