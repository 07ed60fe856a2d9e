#pragma once
// What is run for a program target: the argv array (interpreter, program,
// argument words), the working folder and the environment. No shell ever sees
// the words of a request: they reach the program as argv entries.

#include <string>
#include <string_view>
#include <vector>

#include "rules/program_command.h" // CgiCommandLine, CgiArguments

class CRequest;
struct CSiteSettings;

// Everything the launch needs, decided on the loop before the program starts.
struct CCgiLaunch {
    std::vector<std::string> argv; // argv[0] is the file that is run
    std::vector<std::string> env;  // "NAME=value" entries, sorted
    std::string strFolder;
    bool bShow { false }; // output to the server's terminal
};

// The settings a launch follows, read together at every launch, so that an
// edit of the settings file counts from the next one.
struct CCgiSettings {
    int nProgramLimit { 0 };      // programs at once (see cgi_turns.h)
    std::string strPerlDirectory; // "perlDirectory" as written, "" unset
};
CCgiSettings ReadCgiSettings();

// The Perl folder, read from the settings at every launch: "perlDirectory" of
// section OPTIONS, used as it is when set (a value not starting with "/" is
// relative to the root folder). Unset (or empty), it is rootDir/perl when that
// holds bin/perl, else the folder of the system's Perl (the "perl" first on
// PATH, /usr for /usr/bin/perl), else rootDir/perl all the same, whose missing
// interpreter then fails to start.
std::string CgiPerlDirectory(const std::string& rootDir);

// The SSI program built or installed with the server, for a site whose root
// folder holds none: ssi.exe beside the program (build/ssi.exe next to
// build/ostrelin), else the installed copy in ../libexec/ostrelin/ from the
// program's folder; "" when neither is there. programFolder ends in "/".
std::string InstalledIncludeProgram(const std::string& programFolder);

// The program's own folder, which it runs in.
std::string CgiWorkingFolder(const std::string& programPath);

// The whole launch for a mapped program request, under the settings read
// for it (or read now).
CCgiLaunch MakeCgiLaunch(const CRequest& request, const CSiteSettings& site, const CCgiSettings& settings);
CCgiLaunch MakeCgiLaunch(const CRequest& request, const CSiteSettings& site);

// Why a launch failed, for the person running the server (never for the
// client): "Cannot run /cgi-bin/counter.pl: /usr/bin/perl not found". error is
// the negative errno that starting the program gave.
std::string LaunchFailureText(const CRequest& request, const CCgiLaunch& launch, int error);
