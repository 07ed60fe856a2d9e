/*
 * Puts together the argv of a program from its path, a setting and a query. PerlFolder settles the
 * folder that CgiCommandLine takes as perlDir, and CgiArguments gives the words of the query as
 * separate strings. Only the choice of a default Perl folder asks the file system; the rest works
 * on the text alone, so a command line can name a file that does not exist.
 */
#include "rules/program_command.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rules/program_search.h"
#include "rules/url_escape.h"

namespace {

std::string_view FromLastDot(std::string_view path)
{
    // The dot may belong to a folder: "/a.b/run" gives ".b/run", which matches no extension and so
    // runs by itself.
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot);
}

bool IsExtension(std::string_view extension, std::string_view wanted)
{
    // The sizes are compared first because a view has no terminator to stop strncasecmp.
    return extension.size() == wanted.size() && strncasecmp(extension.data(), wanted.data(), wanted.size()) == 0;
}

// The folder of a path's file as an absolute path, on the text alone: "."
// and ".." resolved, "//" collapsed; links are not followed.
std::string AbsoluteFolder(const std::string& path)
{
    std::string joined;
    if (path.empty() || path[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd))
            return "";
        joined = std::string(cwd) + "/";
    }
    // Without a "/" rfind gives npos, and npos + 1 wraps to 0: nothing is added and the folder is
    // the current one.
    joined += path.substr(0, path.rfind('/') + 1);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < joined.size()) {
        size_t slash = joined.find('/', start);
        if (slash == std::string::npos)
            slash = joined.size();
        std::string part = joined.substr(start, slash - start);
        start = slash + 1;
        if (part == "..") {
            // A ".." at the root stays at the root.
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
    }
    std::string folder;
    for (const std::string& part : parts)
        folder += "/" + part;
    return folder;
}

std::string DefaultPerlFolder(const std::string& rootDir)
{
    std::string own = rootDir + "/perl";
    struct stat st;
    if (stat((own + "/bin/perl").c_str(), &st) == 0)
        return own;
    std::string system = FindProgramOnPath("perl");
    if (system.empty())
        return own;
    // The interpreter runs as FOLDER/bin/perl: the folder is two levels up.
    std::string folder = AbsoluteFolder(system);
    // Only a folder named bin can be written as FOLDER/bin/perl; a perl found in "/opt/tools"
    // cannot be expressed so.
    if (!folder.ends_with("/bin"))
        return own;
    // Drops "/bin": "/usr/bin" becomes "/usr".
    folder.resize(folder.size() - 4);
    return folder; // "" for /bin/perl, which then runs as "/bin/perl"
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
    // Decoded before it is split, so an escaped space separates words too: "a%20b+c" gives "a",
    // "b" and "c".
    std::string text = UnescapeUrl(query, true);
    size_t start = 0;
    // When start equals the size, the last round finds an empty word, adds nothing and moves start
    // past the end.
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

std::string PerlFolder(const std::string& rootDir, const std::string& setting)
{
    if (setting.empty())
        return DefaultPerlFolder(rootDir);
    if (setting[0] != '/')
        return rootDir + "/" + setting;
    return setting;
}
