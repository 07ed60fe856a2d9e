/*
 * Looks up a value in an INI file line by line and falls back to a default when the file cannot be
 * opened or holds no match. The first matching key in a section of the right name wins.
 * PerlDirectory builds on this lookup and puts strRoot in front of a result that does not start
 * with a slash.
 */
#include "ini_file.h"

#include <strings.h>

#include <fstream>

namespace ssi {
namespace {

constexpr size_t kMaxValueChars = 255;
constexpr size_t kMaxLines = 100000;  // an INI file is small; never read a huge one whole

std::string_view Trim(std::string_view text)
{
    size_t nStart = text.find_first_not_of(" \t\r\n");
    if (nStart == std::string_view::npos)
        return {};
    size_t nEnd = text.find_last_not_of(" \t\r\n");
    return text.substr(nStart, nEnd - nStart + 1);
}

bool SameName(std::string_view a, std::string_view b)
{
    // The sizes are compared first because strncasecmp alone would read past the shorter view.
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string ReadIniValue(const std::string& strFile, std::string_view section, std::string_view key,
    const std::string& strDefault)
{
    std::ifstream file(strFile);
    if (!file)
        return strDefault;
    bool bInSection = false;
    std::string strLine;
    for (size_t nLine = 0; nLine < kMaxLines && std::getline(file, strLine); ++nLine) {
        std::string_view line = Trim(strLine);
        if (line.empty() || line[0] == ';')
            continue;
        // A header without "]" ends the current section and opens none.
        if (line[0] == '[') {
            size_t nClose = line.find(']');
            bInSection = nClose != std::string_view::npos && SameName(Trim(line.substr(1, nClose - 1)), section);
            continue;
        }
        size_t nEquals = line.find('=');
        if (!bInSection || nEquals == std::string_view::npos || !SameName(Trim(line.substr(0, nEquals)), key))
            continue;
        // An entry with nothing after "=" yields an empty string, not the default.
        std::string_view value = Trim(line.substr(nEquals + 1));
        // The size test keeps a value of one lone quote from pairing with itself.
        if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
            value = value.substr(1, value.size() - 2);
        return std::string(value.substr(0, kMaxValueChars));
    }
    return strDefault;
}

std::string PerlDirectory(const std::string& strRoot)
{
    std::string strValue = ReadIniValue(strRoot + "/ostrelin.ini", "OPTIONS", "perlDirectory", strRoot + "/perl");
    if (strValue.empty() || strValue[0] != '/')
        strValue = strRoot + "/" + strValue;
    return strValue;
}

}  // namespace ssi
