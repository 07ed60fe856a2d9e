#include "rules/private_profile.h"
#include "rules/whole_file.h"

namespace {

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Names compare as the Windows reader compares them: ASCII letters without
// regard to case, every other byte exactly.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// A value written as "text" or 'text' stands for the text between the quotes.
std::string_view StripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Cuts the next line off the content, without its LF or CR LF ending.
std::string_view NextLine(std::string_view& content)
{
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The name of a section header line ("[name]", blanks allowed around it and
// inside the brackets), or nullopt for any other line. A header without its
// closing bracket still starts a section, so that the keys below it are never
// taken for keys of the section above.
std::optional<std::string_view> SectionName(std::string_view line)
{
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    size_t close = line.find(']');
    return TrimBlanks(line.substr(0, close));
}

} // namespace

std::optional<std::string> FindIniValue(std::string_view content, std::string_view section, std::string_view key)
{
    section = TrimBlanks(section);
    key = TrimBlanks(key);
    bool inSection = false;
    while (!content.empty()) {
        std::string_view line = TrimBlanks(NextLine(content));
        if (line.empty() || line.front() == ';')
            continue;
        if (std::optional<std::string_view> name = SectionName(line)) {
            // Only the first section of the name counts: its end ends the search.
            if (inSection)
                return std::nullopt;
            inSection = SameName(*name, section);
            continue;
        }
        size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos)
            continue;
        if (!SameName(TrimBlanks(line.substr(0, equals)), key))
            continue;
        std::string_view value = StripQuotes(TrimBlanks(line.substr(equals + 1)));
        return std::string(value.substr(0, INI_VALUE_MAX));
    }
    return std::nullopt;
}

std::optional<std::string> ReadIniFileValue(const std::string& path, std::string_view section, std::string_view key)
{
    std::string content;
    if (!ReadWholeFile(path, content))
        return std::nullopt;
    return FindIniValue(content, section, key);
}

std::string ReadPrivateProfileString(std::string_view section, std::string_view key, const std::string& defaultValue,
    const std::vector<std::string>& files)
{
    for (const std::string& path : files) {
        if (std::optional<std::string> value = ReadIniFileValue(path, section, key))
            return std::move(*value);
    }
    return defaultValue;
}
