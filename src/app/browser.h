#pragma once
// Choosing the browser, starting it at the server's URL and watching it: the
// server closes itself once the browser it started has gone. When Netscape is
// the browser and one of its windows was open before the launch, the watch
// follows Netscape's windows instead of the started process.

#include "app/browser_instance.h"
#include "platform/x11_windows.h"

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

// The started browser. pid 0 means that there is no browser process to watch.
struct CBrowserProcess {
    pid_t pid { 0 };
    // Set once the process has been reaped: its pid may then belong to another
    // process, so it is never asked about again.
    bool bEnded { false };
    int nExitStatus { 0 };
    // A browser that is already open takes a new address over from the
    // process started for it, which then ends at once: the browsers of the
    // started program's name that ran before the start. While one of them
    // runs, the browser has not gone.
    std::vector<std::string> names;
    std::vector<pid_t> peers;
    // A Chromium- or Firefox-family browser started on a profile of its own:
    // the watch then follows that instance, and no earlier browser counts.
    COwnInstance own;
};

// The browser choice: "none", "ie", "iexplore", "netscape", or empty for the
// desktop's default browser. Set by the "browser=" switch; LaunchBrowser fills
// it from the `browser` setting when it is still empty.
extern std::string g_strBrowser;
extern CBrowserProcess g_browserProcess;
// The first Netscape window found; 0 while none was. Never cleared.
extern WindowId g_hNetscapeWnd;

// Starts the chosen browser at the URL. 0 when a start was attempted or the
// choice is "none"; 1 after a message ended the attempt.
int LaunchBrowser(const std::string& url);

// The command of the default browser: the `browserpath` setting, else the
// open command of the ".htm" class in the registry store, else the desktop's
// default web browser, with its URL field code turned into "%1". "" when none
// is known.
std::string GetDefaultBrowserCommand();

// The command for a program such as "netscape" or "iexplore": its App Paths
// entry in the registry store, else the program of that name on PATH. A path
// with blanks is quoted so that it stays one word. "" when it is unknown.
std::string GetAppPathCommand(const std::string& program);

bool IsNetscapeBrowser();

// Whether a Netscape top-level window exists now; records the first one in
// g_hNetscapeWnd.
bool FindNetscapeWindow();

// True while the process has not ended. A process that has ended is reaped, so
// no zombie is left, and counts as gone from then on.
bool IsBrowserRunning(CBrowserProcess& process);

// Starts argv[0] with the arguments; the browser inherits the standard
// descriptors only. The process information is reset first, so that a failed
// start leaves nothing to watch.
bool StartProcess(const std::vector<std::string>& argv, CBrowserProcess& process);

enum EBrowserWatch {
    BROWSER_NOT_WATCHED, // No browser was started, or it could not be.
    BROWSER_ALIVE,
    BROWSER_GONE, // The server should close.
};

// One step of the browser watch, for the main frame's one-second timer.
EBrowserWatch WatchBrowser();

// At the server's end: a browser started as an instance of its own is ended
// too (asked with SIGTERM, killed once the grace has passed), and its
// temporary profile removed. A browser on the user's profile is left alone.
void EndOwnBrowser(std::chrono::milliseconds grace = std::chrono::seconds(5));

// The text logic under the operations above.

// The argv of the browser: the command and the options are split into words
// (Windows rules), and the URL is one word of its own. Where the command holds
// "%1", every "%1" is replaced by the URL inside its word, and the options
// follow the program word when the command holds a space (they are dropped
// when it holds none); the program word is the first one, or the one after
// "env" and its variables. Otherwise the options and then the URL follow the
// command.
std::vector<std::string> ComposeBrowserArgv(const std::string& command, const std::string& options, const std::string& url);

// A desktop entry's Exec line as a browser command: %u and %U become "%1",
// "%%" becomes "%", and every other field code (%f, %F, %i, %c, %k, ...) is
// removed.
std::string DesktopExecToCommand(const std::string& exec);

// Exactly "Netscape", or a title whose first " - Netscape" is at its very end.
bool IsNetscapeWindowTitle(const std::string& title);
