#include "rules/program_command.h"

#include <strings.h>

#include "rules/url_escape.h"

namespace {

std::string_view FromLastDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot);
}

bool IsExtension(std::string_view extension, std::string_view wanted)
{
    return extension.size() == wanted.size() && strncasecmp(extension.data(), wanted.data(), wanted.size()) == 0;
}

} // namespace

std::vector<std::string> CgiCommandLine(const std::string& programPath, const std::string& perlDir)
{
    std::string_view extension = FromLastDot(programPath);
    if (IsExtension(extension, ".pl") || IsExtension(extension, ".cgi"))
        return { perlDir + "/bin/perl", programPath };
    if (IsExtension(extension, ".bat"))
        return { "/bin/sh", programPath };
    return { programPath };
}

std::vector<std::string> CgiArguments(std::string_view query)
{
    std::vector<std::string> words;
    std::string text = UnescapeUrl(query, true);
    size_t start = 0;
    while (start <= text.size()) {
        size_t space = text.find(' ', start);
        if (space == std::string::npos)
            space = text.size();
        if (space > start)
            words.push_back(text.substr(start, space - start));
        start = space + 1;
    }
    return words;
}

std::string DefaultPerlFolder(const std::string& rootDir)
{
    return rootDir + "/perl";
}

std::string PerlFolder(const std::string& rootDir, const std::string& setting)
{
    if (setting.empty() || setting[0] != '/')
        return rootDir + "/" + setting;
    return setting;
}
