#include "app/browser.h"

#include "app/settings.h"
#include "platform/command_line.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"

#include <gio/gio.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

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

// The command of the explicit browser choice, or of the default browser when
// the choice is not available. False after the message that ends the launch.
bool ChooseBrowserCommand(std::string& command)
{
    if (g_strBrowser.empty()) {
        command = GetDefaultBrowserCommand();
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
            command = GetDefaultBrowserCommand();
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
    std::string command = ReadIniSetting("OPTIONS", "browserpath", "");
    if (!command.empty())
        return command;
    command = GetRegisteredBrowserCommand();
    if (!command.empty())
        return command;
    return GetDesktopBrowserCommand();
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

} // namespace

EBrowserWatch WatchBrowser()
{
    if (g_hNetscapeWnd != 0)
        return FindNetscapeWindow() ? BROWSER_ALIVE : BROWSER_GONE;
    if (g_browserProcess.pid == 0)
        return BROWSER_NOT_WATCHED;
    if (IsBrowserRunning(g_browserProcess) || EarlierBrowserRunning(g_browserProcess))
        return BROWSER_ALIVE;
    return BROWSER_GONE;
}

int LaunchBrowser(const std::string& url)
{
    if (g_strBrowser.empty())
        g_strBrowser = ReadIniSetting("OPTIONS", "browser", "");
    if (g_strBrowser == "none") {
        g_browserProcess = CBrowserProcess {};
        return 0;
    }
    std::string command;
    if (!ChooseBrowserCommand(command))
        return 1;
    std::string options = ReadIniSetting("OPTIONS", "browseroptions", "");
    // A command that cannot be started is not reported: the server then runs
    // without a watched browser.
    std::vector<std::string> argv = ComposeBrowserArgv(command, options, url);
    std::vector<std::string> names = BrowserNames(argv);
    std::vector<pid_t> peers = FindProcessesNamed(names);
    if (StartProcess(argv, g_browserProcess)) {
        g_browserProcess.names = std::move(names);
        g_browserProcess.peers = std::move(peers);
    }
    return 0;
}
