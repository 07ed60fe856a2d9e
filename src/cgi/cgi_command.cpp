#include "cgi/cgi_command.h"

#include "app/settings.h"
#include "cgi/cgi_environment.h"
#include "cgi/cgi_globals.h"
#include "document/ostrelin_doc.h"
#include "http/request.h"
#include "http/request_socket.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"

namespace {

std::string_view FromLastDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot);
}

// A site that brings no Perl of its own (the usual case on Linux, where Perl
// is part of the system) runs its scripts with the system's.
std::string DefaultPerlDirectory(const std::string& rootDir)
{
    std::string own = rootDir + "/perl";
    if (GetFileAttributes(own + "/bin/perl") != INVALID_FILE_ATTRIBUTES)
        return own;
    std::string system = FindProgramOnPath("perl");
    if (system.empty())
        return own;
    // The interpreter runs as FOLDER/bin/perl: the folder is two levels up.
    std::string full;
    if (!GetFullPathName(system, full))
        return own;
    std::string folder = full.substr(0, full.rfind('/'));
    if (!folder.ends_with("/bin"))
        return own;
    folder.resize(folder.size() - 4);
    return folder; // "" for /bin/perl, which then runs as "/bin/perl"
}

} // namespace

std::vector<std::string> CgiCommandLine(const std::string& programPath, const std::string& perlDir)
{
    std::string_view extension = FromLastDot(programPath);
    if (EqualsNoCase(extension, ".pl") || EqualsNoCase(extension, ".cgi"))
        return { perlDir + "/bin/perl", programPath };
    if (EqualsNoCase(extension, ".bat"))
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

std::string CgiPerlDirectory(const std::string& rootDir)
{
    std::string perl = ReadIniSetting("OPTIONS", "perlDirectory", "");
    if (perl.empty())
        return DefaultPerlDirectory(rootDir);
    if (perl[0] != '/')
        perl = rootDir + "/" + perl;
    return perl;
}

std::string CgiWorkingFolder(const std::string& programPath)
{
    size_t slash = programPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : programPath.substr(0, slash);
}

CCgiLaunch MakeCgiLaunch(const CRequest& request, const COstrelinDoc& doc)
{
    CCgiServerFacts server;
    server.strRootDir = doc.m_strRootDir;
    server.strServerName = doc.m_strServerName;
    // The port the client reached; m_nPort says 0 when the system chose it.
    server.nPort = doc.ListeningPort() != 0 ? doc.ListeningPort() : static_cast<unsigned>(doc.m_nPort);
    server.strPerlDir = CgiPerlDirectory(doc.m_strRootDir);

    CCgiLaunch launch;
    launch.argv = CgiCommandLine(request.m_strFilePath, server.strPerlDir);
    for (std::string& word : CgiArguments(request.m_strQuery))
        launch.argv.push_back(std::move(word));
    launch.env = BuildCgiEnvironment(request, server).Entries();
    launch.strFolder = CgiWorkingFolder(request.m_strFilePath);
    launch.bShow = g_bShowCgi || request.m_bShowMode;
    return launch;
}
