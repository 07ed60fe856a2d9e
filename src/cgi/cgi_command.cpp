#include "cgi/cgi_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "cgi/cgi_environment.h"
#include "cgi/cgi_globals.h"
#include "cgi/cgi_turns.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/settings_files.h"
#include "site/site_settings.h"
#include "rules/program_command.h"
#include "rules/program_search.h"

CCgiSettings ReadCgiSettings()
{
    std::vector<std::string> values
        = ReadIniSettings("OPTIONS", { { "maxPrograms", "" }, { "perlDirectory", "" } });
    return { CgiProgramLimit(values[0]), std::move(values[1]) };
}

std::string CgiPerlDirectory(const std::string& rootDir)
{
    return PerlFolder(rootDir, ReadIniSetting("OPTIONS", "perlDirectory", ""));
}

std::string InstalledIncludeProgram(const std::string& programFolder)
{
    if (programFolder.empty())
        return "";
    for (const char* relative : { "ssi.exe", "../libexec/ostrelin/ssi.exe" }) {
        std::string path = std::filesystem::path(programFolder + relative).lexically_normal().string();
        if (IsExecutableFile(path))
            return path;
    }
    return "";
}

namespace {

// The file that is run: the mapped one, except that the pages of a site
// without an SSI program of its own go to the installed one. The request
// keeps the root's "/ssi.exe", so its hit row and SCRIPT_NAME stay those of
// the site's include program.
std::string ProgramToRun(const CRequest& request)
{
    const std::string& mapped = request.m_strFilePath;
    if (request.m_strUrl != "/ssi.exe" || GetFileAttributes(mapped) != INVALID_FILE_ATTRIBUTES)
        return mapped;
    std::string installed = InstalledIncludeProgram(ProgramFolder());
    return installed.empty() ? mapped : installed;
}

} // namespace

std::string CgiWorkingFolder(const std::string& programPath)
{
    size_t slash = programPath.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // For "/run.cgi" the slash is at 0, and cutting there would leave an empty folder name.
    return slash == 0 ? "/" : programPath.substr(0, slash);
}

CCgiLaunch MakeCgiLaunch(const CRequest& request, const CSiteSettings& site)
{
    return MakeCgiLaunch(request, site, ReadCgiSettings());
}

CCgiLaunch MakeCgiLaunch(const CRequest& request, const CSiteSettings& site, const CCgiSettings& settings)
{
    CCgiServerFacts server;
    server.strRootDir = site.strRootDir;
    server.strServerName = site.strServerName;
    // The port the client reached; nPort says 0 when the system chose it.
    server.nPort = site.nListeningPort != 0 ? site.nListeningPort : static_cast<unsigned>(site.nPort);
    server.strPerlDir = PerlFolder(site.strRootDir, settings.strPerlDirectory);

    CCgiLaunch launch;
    launch.argv = CgiCommandLine(ProgramToRun(request), server.strPerlDir);
    for (std::string& word : CgiArguments(request.m_strQuery))
        launch.argv.push_back(std::move(word));
    launch.env = BuildCgiEnvironment(request, server).TakeEntries();
    // The SSI program runs in the root folder, wherever it was installed.
    launch.strFolder = CgiWorkingFolder(request.m_strFilePath);
    launch.bShow = g_bShowCgi || request.m_bShowMode;
    return launch;
}

std::string LaunchFailureText(const CRequest& request, const CCgiLaunch& launch, int error)
{
    // An include page names the page, not the SSI program it was mapped to.
    bool include = request.m_strUrl == "/ssi.exe";
    std::string text = "Cannot run " + (include ? request.m_strQuery : request.m_strUrl) + ": ";
    const std::string& file = launch.argv.empty() ? request.m_strFilePath : launch.argv[0];
    switch (-error) {
    case ENOENT:
        if (include)
            return text + "no ssi.exe in the root folder, and none installed with the server";
        return text + file + " not found";
    case EACCES:
        return text + file + " is not executable";
    case ENOEXEC:
        return text + file + " is not a program this system can run";
    default:
        return text + std::strerror(-error);
    }
}
