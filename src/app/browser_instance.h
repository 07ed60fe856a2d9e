#pragma once
// A browser started as an instance of its own, on a profile of its own: a
// Chromium- or Firefox-family browser handed an address on the user's
// profile passes it to the browser the user has open and ends at once, so
// its process says nothing about the window that shows the site. On a
// profile of its own the started browser lives exactly as long as its
// windows. The profile is kept per site, so that the site's cookies and
// storage survive from one run to the next; while another instance holds it,
// a temporary one is used and removed afterwards.

#include <chrono>
#include <ctime>
#include <string>
#include <sys/types.h>
#include <vector>

enum EBrowserFamily {
    BROWSER_FAMILY_OTHER, // Started as given, on the user's profile.
    BROWSER_FAMILY_CHROMIUM,
    BROWSER_FAMILY_FIREFOX,
};

// The family of a browser program from its file name (no folder), such as
// "google-chrome-stable" or "firefox-esr".
EBrowserFamily BrowserFamilyOf(const std::string& programName);

// The folder name of a site's kept profile, made from the site's root
// folder: its last name, made safe for a file name, and a hash of the whole
// path, so that two sites of the same name do not share cookies.
std::string ProfileFolderName(const std::string& rootDir);

// The words that make the browser an instance of its own on the profile, to
// follow the program word; the address and the user's options come after
// them. bNoSandbox adds Chromium's --no-sandbox, which it needs to run as
// root.
std::vector<std::string> OwnInstanceArguments(EBrowserFamily family, const std::string& profile, bool bNoSandbox);

// The user.js of a new Firefox profile: no first-run or privacy-notice tabs,
// no default-browser question, no telemetry uploads.
const std::string& FirefoxUserJs();

// The lock a running browser keeps in its profile, a symbolic link: for
// Chromium "SingletonLock" to "HOST-PID", for Firefox "lock" to
// "ADDRESS:+PID". Pure parsers of the link's target; false when it is not
// of that form.
bool ParseChromiumLock(const std::string& target, std::string& host, pid_t& pid);
bool ParseFirefoxLock(const std::string& target, pid_t& pid);

// The browser process that holds the profile's lock now, or 0. A lock left by
// a browser that has gone (its pid ended, or taken by a process that is not
// a browser on this profile, as after a restart) counts as no lock.
pid_t ProfileLockHolder(EBrowserFamily family, const std::string& profile);

// The user the browser runs as: the server's own, or under sudo the user who
// called it, so that no browser runs as root without need.
struct CBrowserUser {
    bool bSwitch { false }; // started as another user (the sudo caller)
    uid_t uid { 0 };
    gid_t gid { 0 };
    std::string strHome;
    std::vector<gid_t> groups;
};
CBrowserUser BrowserUser();

// The environment of a browser started as the sudo caller: the server's, with
// that user's HOME, USER and LOGNAME, and a runtime folder of theirs (or
// none); DISPLAY and XAUTHORITY stay as they were.
std::vector<std::string> BrowserUserEnvironment(const CBrowserUser& user);

// The folder that holds the kept profiles: $XDG_CACHE_HOME/ostrelin/browser
// (an absolute XDG_CACHE_HOME only), else HOME/.cache/ostrelin/browser; ""
// when neither is known.
std::string KeptProfilesFolder(const CBrowserUser& user);

// The own instance the start-up launched.
struct COwnInstance {
    EBrowserFamily eFamily { BROWSER_FAMILY_OTHER }; // OTHER: no own instance
    std::string strProfile;
    bool bTemporaryProfile { false };
    // Set once the profile's lock named the started process itself: its end
    // is then the browser's.
    bool bStartedIsBrowser { false };
    // The browser found through the lock after the started process (a
    // wrapper) had ended; 0 while none was.
    pid_t browserPid { 0 };
    std::chrono::steady_clock::time_point timeStarted {};
    // How long after the start a browser may take to lock its profile once a
    // wrapper has ended.
    std::chrono::milliseconds lockWait { std::chrono::seconds(10) };
    // The last change of the profile's folder before the start, and whether
    // a change since has been seen without a lock.
    timespec profileStamp {};
    bool bProfileChanged { false };
};

// Notes the time of the start and the profile's state at it.
void NoteProfileAtStart(COwnInstance& instance);
// Whether an entry of the profile's folder has been made or removed since
// the start: a browser has used it.
bool ProfileChangedSinceStart(const COwnInstance& instance);

// Makes the profile folder to use for the site: the kept one, or a
// temporary one when that is in use or cannot be made; made for the user,
// with Firefox's user.js when it lacks one. False when no folder could be
// made.
bool PrepareProfile(COwnInstance& instance, const std::string& rootDir, const std::string& programName, const CBrowserUser& user);

// Removes what an ended Chromium leaves behind when it was ended by a signal:
// the stale links of its profile and the folder of its singleton socket in
// the temporary folder. Nothing while a browser holds the profile.
void RemoveStaleSingleton(const COwnInstance& instance);

// Removes a temporary profile; a kept one stays.
void RemoveTemporaryProfile(COwnInstance& instance);
