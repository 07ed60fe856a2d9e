#include "cgi/cgi_command.h"

#include "app/settings.h"
#include "cgi/cgi_environment.h"
#include "cgi/cgi_globals.h"
#include "document/ostrelin_doc.h"
#include "http/request.h"
#include "http/request_socket.h"
#include "rules/program_command.h"

std::string CgiPerlDirectory(const std::string& rootDir)
{
    return PerlFolder(rootDir, ReadIniSetting("OPTIONS", "perlDirectory", ""));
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
