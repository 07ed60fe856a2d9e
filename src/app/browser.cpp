#include "app/browser.h"

#include "app/settings.h"
#include "platform/command_line.h"
#include "platform/file_system.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/settings_files.h"
#include "platform/text.h"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <thread>

std::string g_strBrowser;
CBrowserProcess g_browserProcess;
WindowId g_hNetscapeWnd = 0;

namespace {

const char* const g_szAppPaths = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char* const g_szNoBrowser = "There is no html browser configured on your system";
const char* const g_szInvalidBrowser = "Invalid browser option (valid: netscape, or ie";
const char* const g_szBrowserNotAvailable = "Selected browser not available...\nUsing default browser";

// Replaces every "%1" of the word by the URL; the URL itself is not searched.
void SubstituteUrl(std::string& word, const std::string& url)
{
    size_t pos = 0;
    while ((pos = word.find("%1", pos)) != std::string::npos) {
        word.replace(pos, 2, url);
        pos += url.size();
    }
}

std::string QuoteIfBlank(const std::string& path)
{
    if (path.find_first_of(" \t") == std::string::npos || path.find('"') != std::string::npos)
        return path;
    return "\"" + path + "\"";
}

// The desktop's default handler of http URLs, as GIO reads the XDG settings.
std::string GetDesktopBrowserCommand()
{
    GAppInfo* info = g_app_info_get_default_for_uri_scheme("http");
    if (info == nullptr)
        return "";
    const char* commandLine = g_app_info_get_commandline(info);
    std::string command = commandLine != nullptr ? DesktopExecToCommand(commandLine) : "";
    g_object_unref(info);
    return command;
}

std::string GetRegisteredBrowserCommand()
{
    std::string fileClass = RegistryValueToText(ReadRegistryValue("HKEY_CLASSES_ROOT\\.htm", ""));
    if (fileClass.empty())
        return "";
    return RegistryValueToText(ReadRegistryValue("HKEY_CLASSES_ROOT\\" + fileClass + "\\shell\\open\\command", ""));
}

// The program path of a command in lower case: its first word, so that a
// quoted path with blanks stays whole.
std::string CommandProgram(const std::string& command)
{
    std::vector<std::string> words = SplitCommandLine(command);
    return words.empty() ? "" : ToLower(words[0]);
}

// The command of the default browser; bGiven tells that it is the
// `browserpath` setting, a command the user wrote out in full.
std::string DefaultBrowserCommand(bool& bGiven)
{
    std::string command = ReadIniSetting("OPTIONS", "browserpath", "");
    bGiven = !command.empty();
    if (bGiven)
        return command;
    command = GetRegisteredBrowserCommand();
    if (!command.empty())
        return command;
    return GetDesktopBrowserCommand();
}

// The command of the explicit browser choice, or of the default browser when
// the choice is not available. False after the message that ends the launch.
bool ChooseBrowserCommand(std::string& command, bool& bGiven)
{
    bGiven = false;
    if (g_strBrowser.empty()) {
        command = DefaultBrowserCommand(bGiven);
    } else {
        if (g_strBrowser == "ie")
            g_strBrowser = "iexplore";
        if (g_strBrowser != "iexplore" && g_strBrowser != "netscape") {
            AfxMessageBox(g_szInvalidBrowser, MB_OK);
            return false;
        }
        command = GetAppPathCommand(g_strBrowser);
        if (command.empty()) {
            AfxMessageBox(g_szBrowserNotAvailable, MB_OK);
            command = DefaultBrowserCommand(bGiven);
        }
    }
    if (command.empty()) {
        AfxMessageBox(g_szNoBrowser, MB_OK);
        return false;
    }
    return true;
}

// The position after the program word of a command's argv. Desktop entries
// often start the browser through env with variables set ("env NAME=value
// /snap/bin/firefox %u"): the program is then the word after the variables,
// and options given to env would make it refuse to start anything.
size_t AfterProgramWord(const std::vector<std::string>& argv)
{
    size_t slash = argv[0].rfind('/');
    if (argv[0].substr(slash == std::string::npos ? 0 : slash + 1) != "env")
        return 1;
    size_t pos = 1;
    while (pos < argv.size() && argv[pos].find('=') != std::string::npos && argv[pos][0] != '-')
        ++pos;
    return pos < argv.size() ? pos + 1 : 1;
}

} // namespace

std::vector<std::string> ComposeBrowserArgv(const std::string& command, const std::string& options, const std::string& url)
{
    std::vector<std::string> argv = SplitCommandLine(command);
    std::vector<std::string> optionWords = SplitCommandLine(options);
    if (command.find("%1") == std::string::npos) {
        argv.insert(argv.end(), optionWords.begin(), optionWords.end());
        argv.push_back(url);
        return argv;
    }
    for (std::string& word : argv)
        SubstituteUrl(word, url);
    if (command.find(' ') != std::string::npos && !argv.empty())
        argv.insert(argv.begin() + static_cast<std::ptrdiff_t>(AfterProgramWord(argv)), optionWords.begin(), optionWords.end());
    return argv;
}

std::string DesktopExecToCommand(const std::string& exec)
{
    std::string command;
    command.reserve(exec.size());
    for (size_t i = 0; i < exec.size(); ++i) {
        if (exec[i] != '%' || i + 1 >= exec.size()) {
            command += exec[i];
            continue;
        }
        char code = exec[++i];
        if (code == 'u' || code == 'U')
            command += "%1";
        else if (code == '%')
            command += '%';
        else if (!((code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z')))
            command.append({ '%', code });
    }
    return command;
}

bool IsNetscapeWindowTitle(const std::string& title)
{
    static const std::string suffix = " - Netscape";
    if (title == "Netscape")
        return true;
    size_t pos = title.find(suffix);
    return pos != std::string::npos && pos + suffix.size() == title.size();
}

std::string GetDefaultBrowserCommand()
{
    bool bGiven = false;
    return DefaultBrowserCommand(bGiven);
}

std::string GetAppPathCommand(const std::string& program)
{
    std::string path = RegistryValueToText(ReadRegistryValue(g_szAppPaths + program + ".exe", ""));
    if (path.empty())
        path = FindProgramOnPath(program);
    return QuoteIfBlank(path);
}

bool IsNetscapeBrowser()
{
    if (!g_strBrowser.empty())
        return g_strBrowser == "netscape";
    std::string program = CommandProgram(GetDefaultBrowserCommand());
    std::string netscape = CommandProgram(GetAppPathCommand("netscape"));
    if (!netscape.empty() && StartsWith(program, netscape))
        return true;
    return program.find("netscape.exe") != std::string::npos;
}

bool FindNetscapeWindow()
{
    for (const CTopLevelWindow& window : EnumerateTopLevelWindows()) {
        if (IsNetscapeWindowTitle(window.strTitle)) {
            g_hNetscapeWnd = window.id;
            return true;
        }
    }
    return false;
}

bool IsBrowserRunning(CBrowserProcess& process)
{
    if (process.pid == 0 || process.bEnded)
        return false;
    int nStatus = 0;
    switch (PollProcess(process.pid, nStatus)) {
    case PROCESS_RUNNING:
        return true;
    case PROCESS_ENDED:
        process.nExitStatus = nStatus;
        break;
    case PROCESS_UNKNOWN:
        break;
    }
    process.bEnded = true;
    return false;
}

bool StartProcess(const std::vector<std::string>& argv, CBrowserProcess& process)
{
    process = CBrowserProcess {};
    pid_t pid = 0;
    int error = 0;
    if (!SpawnProcess(argv, pid, error))
        return false;
    process.pid = pid;
    return true;
}

namespace {

// The names the started browser may run under: its program word as given
// and the file that word leads to (a link such as /usr/bin/firefox names
// the real program).
std::vector<std::string> BrowserNames(const std::vector<std::string>& argv)
{
    std::vector<std::string> names;
    if (argv.empty())
        return names;
    const std::string& word = argv[AfterProgramWord(argv) - 1];
    auto baseName = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    names.push_back(baseName(word));
    std::string path = word.find('/') != std::string::npos ? word : FindProgramOnPath(word);
    if (char* real = path.empty() ? nullptr : realpath(path.c_str(), nullptr)) {
        if (baseName(real) != names[0])
            names.push_back(baseName(real));
        free(real);
    }
    return names;
}

// Whether a browser that was open before the start still runs.
bool EarlierBrowserRunning(CBrowserProcess& process)
{
    auto& peers = process.peers;
    peers.erase(std::remove_if(peers.begin(), peers.end(),
                    [&](pid_t pid) { return !IsProcessNamed(pid, process.names); }),
        peers.end());
    return !peers.empty();
}

// The started process has ended, and no browser of ours holds the profile
// or was seen holding it: a wrapper has ended before the browser it started
// locked the profile, or the browser ran and ended between two ticks. A
// browser that ran has changed the profile's folder; a browser locks it a
// moment after it first writes there, so a change seen on two ticks without
// a lock means it has gone. Unchanged, the browser may still be starting.
bool BrowserMayStillCome(COwnInstance& own)
{
    if (ProfileChangedSinceStart(own)) {
        bool bSeenBefore = own.bProfileChanged;
        own.bProfileChanged = true;
        return !bSeenBefore;
    }
    return std::chrono::steady_clock::now() - own.timeStarted < own.lockWait;
}

// The watch of an own instance. The started process is the browser, or a
// wrapper (a launcher script, a snap or flatpak command) that starts the
// browser and may end at once; the profile's lock names the browser.
EBrowserWatch WatchOwnInstance(CBrowserProcess& process)
{
    COwnInstance& own = process.own;
    bool bStartedRuns = IsBrowserRunning(process);
    pid_t holder = ProfileLockHolder(own.eFamily, own.strProfile);
    // Once the started process was the browser and has ended, a later holder
    // of a kept profile is another server's browser.
    if (holder != 0 && (bStartedRuns || !own.bStartedIsBrowser)) {
        if (holder == process.pid)
            own.bStartedIsBrowser = true;
        else
            own.browserPid = holder;
        return BROWSER_ALIVE;
    }
    if (bStartedRuns)
        return BROWSER_ALIVE;
    if (!own.bStartedIsBrowser && own.browserPid == 0 && BrowserMayStillCome(own))
        return BROWSER_ALIVE;
    RemoveTemporaryProfile(own);
    return BROWSER_GONE;
}

// The processes of the own instance that may still run: the started one and
// the browser holding the profile, unless the started process was the
// browser and has ended (a later holder is then not ours).
std::vector<pid_t> OwnInstanceProcesses(CBrowserProcess& process)
{
    std::vector<pid_t> pids;
    bool bStartedRuns = IsBrowserRunning(process);
    if (bStartedRuns)
        pids.push_back(process.pid);
    pid_t holder = ProfileLockHolder(process.own.eFamily, process.own.strProfile);
    if (holder != 0 && holder != process.pid && (bStartedRuns || !process.own.bStartedIsBrowser))
        pids.push_back(holder);
    return pids;
}

// Waits until none of the processes runs, or until the time has passed.
bool WaitUntilEnded(std::vector<pid_t>& pids, std::chrono::milliseconds limit)
{
    auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        pids.erase(std::remove_if(pids.begin(), pids.end(), [](pid_t pid) { return !IsProcessRunning(pid); }), pids.end());
        if (pids.empty())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace

EBrowserWatch WatchBrowser()
{
    if (g_hNetscapeWnd != 0)
        return FindNetscapeWindow() ? BROWSER_ALIVE : BROWSER_GONE;
    if (g_browserProcess.pid == 0)
        return BROWSER_NOT_WATCHED;
    if (g_browserProcess.own.eFamily != BROWSER_FAMILY_OTHER)
        return WatchOwnInstance(g_browserProcess);
    if (IsBrowserRunning(g_browserProcess) || EarlierBrowserRunning(g_browserProcess))
        return BROWSER_ALIVE;
    return BROWSER_GONE;
}

void EndOwnBrowser(std::chrono::milliseconds grace)
{
    CBrowserProcess& process = g_browserProcess;
    if (process.pid == 0 || process.own.eFamily == BROWSER_FAMILY_OTHER)
        return;
    std::vector<pid_t> pids = OwnInstanceProcesses(process);
    for (pid_t pid : pids)
        kill(pid, SIGTERM);
    if (!WaitUntilEnded(pids, grace)) {
        for (pid_t pid : pids)
            kill(pid, SIGKILL);
        WaitUntilEnded(pids, std::chrono::seconds(2));
    }
    // The started process, if it was among them, has been reaped.
    process.bEnded = true;
    RemoveStaleSingleton(process.own);
    RemoveTemporaryProfile(process.own);
}

namespace {

// Starts the browser of the argv as an instance of its own on the site's
// profile. False when no profile could be made; nothing is started then.
bool LaunchOwnInstance(std::vector<std::string> argv, EBrowserFamily family, const std::string& programName)
{
    CBrowserUser user = BrowserUser();
    COwnInstance own;
    own.eFamily = family;
    std::string rootDir;
    if (!GetFullPathName(".", rootDir) || !PrepareProfile(own, rootDir, programName, user))
        return false;
    // Chromium refuses to run as root without it; under sudo the browser
    // runs as the calling user instead, with its sandbox.
    bool bNoSandbox = family == BROWSER_FAMILY_CHROMIUM && user.uid == 0;
    std::vector<std::string> words = OwnInstanceArguments(family, own.strProfile, bNoSandbox);
    argv.insert(argv.begin() + static_cast<std::ptrdiff_t>(AfterProgramWord(argv)), words.begin(), words.end());

    NoteProfileAtStart(own);
    bool bStarted = false;
    if (user.bSwitch) {
        g_browserProcess = CBrowserProcess {};
        CSpawnUser as { user.uid, user.gid, user.groups, BrowserUserEnvironment(user) };
        int error = 0;
        bStarted = SpawnProcessAs(argv, as, g_browserProcess.pid, error);
    } else {
        bStarted = StartProcess(argv, g_browserProcess);
    }
    if (bStarted)
        g_browserProcess.own = std::move(own);
    else
        RemoveTemporaryProfile(own);
    return true;
}

// The family of the started browser, by its names; an explicit browserpath
// and the `browserinstance` setting "shared" keep the user's profile.
EBrowserFamily OwnInstanceFamily(const std::vector<std::string>& names, bool bGiven)
{
    if (bGiven || ReadIniSetting("OPTIONS", "browserinstance", "own") == "shared")
        return BROWSER_FAMILY_OTHER;
    for (const std::string& name : names) {
        if (EBrowserFamily family = BrowserFamilyOf(name); family != BROWSER_FAMILY_OTHER)
            return family;
    }
    return BROWSER_FAMILY_OTHER;
}

} // namespace

int LaunchBrowser(const std::string& url)
{
    if (g_strBrowser.empty())
        g_strBrowser = ReadIniSetting("OPTIONS", "browser", "");
    if (g_strBrowser == "none") {
        g_browserProcess = CBrowserProcess {};
        return 0;
    }
    std::string command;
    bool bGiven = false;
    if (!ChooseBrowserCommand(command, bGiven))
        return 1;
    std::string options = ReadIniSetting("OPTIONS", "browseroptions", "");
    // A command that cannot be started is not reported: the server then runs
    // without a watched browser.
    std::vector<std::string> argv = ComposeBrowserArgv(command, options, url);
    std::vector<std::string> names = BrowserNames(argv);
    EBrowserFamily family = OwnInstanceFamily(names, bGiven);
    if (family != BROWSER_FAMILY_OTHER && LaunchOwnInstance(argv, family, names[0]))
        return 0;
    std::vector<pid_t> peers = FindProcessesNamed(names);
    if (StartProcess(argv, g_browserProcess)) {
        g_browserProcess.names = std::move(names);
        g_browserProcess.peers = std::move(peers);
    }
    return 0;
}
