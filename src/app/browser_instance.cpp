/*
 * Gives a browser a profile of its own for one site and tells later which process holds that
 * profile. A program name yields the family, PrepareProfile picks the kept or a temporary folder,
 * and OwnInstanceArguments turns that folder into command words. COwnInstance carries the state
 * between the calls: eFamily must be set before PrepareProfile, NoteProfileAtStart needs the
 * finished folder, and RemoveStaleSingleton must come before RemoveTemporaryProfile, which clears
 * the path. ProfileLockHolder links the parts, since both choosing a profile and cleaning one up
 * depend on nobody holding it.
 */
#include "app/browser_instance.h"

#include "platform/file_system.h"
#include "platform/process.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace {

// A program name is of a family when it is one of these names, or one of
// them followed by "-" and an edition ("google-chrome-stable",
// "firefox-esr", "microsoft-edge-beta").
const char* const g_chromiumNames[] = { "chromium", "google-chrome", "chrome", "brave", "brave-browser",
    "microsoft-edge", "msedge", "edge", "vivaldi", "opera" };
const char* const g_firefoxNames[] = { "firefox", "librewolf", "waterfox" };

template <size_t N>
bool IsNamed(const std::string& program, const char* const (&names)[N])
{
    // The "-" after the name keeps longer words out: "opera-beta" matches "opera", but "operator"
    // does not. The comparison is case-sensitive.
    return std::any_of(std::begin(names), std::end(names), [&](const char* name) {
        return program == name || StartsWith(program, std::string(name) + "-");
    });
}

// 64-bit FNV-1a with its standard start value and prime. The result ends up in the folder names of
// kept profiles, so a change here would cut each site off from its stored cookies.
uint64_t Fnv1a(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    // Unsigned bytes keep characters above 127 from being sign-extended into the upper bits of the
    // hash.
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string LinkTarget(const std::string& path)
{
    char target[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // missing path or one that is no link gives -1 and thus "", which both lock parsers reject.
    ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool ParsePid(const std::string& digits, pid_t& pid)
{
    // Nine digits are at most 999999999, which fits a 32-bit pid_t and keeps std::stol from
    // throwing. The digit test also refuses signs and blanks.
    if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    pid = static_cast<pid_t>(std::stol(digits));
    // Zero is refused because ProfileLockHolder uses it for "no holder".
    return pid > 0;
}

std::string ThisHostName()
{
    // The zeroed buffer and the spare last byte keep the name terminated even when gethostname
    // cuts it short.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

// Whether the process is a browser started on the profile: its arguments
// name the profile's folder (as "--user-data-dir=PROFILE", "--profile
// PROFILE" or "--profile=PROFILE"). A pid taken over by another program
// after the browser had gone is not.
bool RunsOnProfile(pid_t pid, const std::string& profile)
{
    std::vector<std::string> words = RunningProcessArguments(pid);
    // The path must match to the end of the word, so "/p/a" is not found in "--profile=/p/ab". The
    // comparison is by text: another spelling of the same folder does not match.
    return std::any_of(words.begin(), words.end(),
        [&](const std::string& word) { return word == profile || EndsWith(word, "=" + profile); });
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder made for the browser's user: private to them, and theirs when the
// server runs as root for another user.
bool MakeFolderFor(const std::string& path, const CBrowserUser& user)
{
    // Trying mkdir first leaves no gap between a check and the creation. A folder that exists
    // already is accepted with its owner and mode unchanged; only a new one is handed to the user.
    if (mkdir(path.c_str(), 0700) != 0)
        return errno == EEXIST && IsFolder(path);
    return !user.bSwitch || chown(path.c_str(), user.uid, user.gid) == 0;
}

// Makes every missing folder of the path, from the top down.
bool MakeFoldersFor(const std::string& path, const CBrowserUser& user)
{
    if (path.empty() || path[0] != '/')
        return false;
    // The search starts after the leading "/". For "/a/b/c" the loop makes "/a" and "/a/b", and
    // the return line makes the last folder.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        if (!MakeFolderFor(path.substr(0, slash), user))
            return false;
    }
    return MakeFolderFor(path, user);
}

// The folder for temporary profiles: the user's runtime folder, else the
// temporary folder.
std::string TemporaryFolder(const CBrowserUser& user)
{
    std::string runtime;
    // Under sudo the environment may describe root, so the runtime folder is derived from the uid
    // and taken only when that user owns it.
    if (user.bSwitch) {
        runtime = "/run/user/" + std::to_string(user.uid);
        struct stat st {};
        if (stat(runtime.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != user.uid)
            runtime.clear();
    } else if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && dir[0] == '/' && IsFolder(dir)) {
        runtime = dir;
    }
    if (!runtime.empty())
        return runtime;
    const char* tmp = std::getenv("TMPDIR");
    return tmp && tmp[0] == '/' && IsFolder(tmp) ? tmp : "/tmp";
}

std::string MakeTemporaryProfile(const CBrowserUser& user)
{
    std::string pattern = TemporaryFolder(user) + "/ostrelin-browser-XXXXXX";
    // mkdtemp writes the chosen name over the X's in the string itself and makes the folder with
    // mode 0700.
    if (mkdtemp(pattern.data()) == nullptr)
        return "";
    if (user.bSwitch && chown(pattern.c_str(), user.uid, user.gid) != 0) {
        rmdir(pattern.c_str());
        return "";
    }
    return pattern;
}

void WriteUserJsIfMissing(const std::string& profile, const CBrowserUser& user)
{
    std::string path = profile + "/user.js";
    // O_EXCL makes creation fail when the name exists, so a user.js edited by the user is never
    // overwritten.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return; // there already, or not writable: Firefox starts all the same
    bool written = WriteAll(fd, FirefoxUserJs());
    if (user.bSwitch && fchown(fd, user.uid, user.gid) != 0)
        written = false;
    close(fd);
    // A partly written file is removed; otherwise the next start would take it for a finished one
    // and leave it so.
    if (!written)
        unlink(path.c_str());
}

} // namespace

EBrowserFamily BrowserFamilyOf(const std::string& programName)
{
    if (IsNamed(programName, g_chromiumNames))
        return BROWSER_FAMILY_CHROMIUM;
    if (IsNamed(programName, g_firefoxNames))
        return BROWSER_FAMILY_FIREFOX;
    return BROWSER_FAMILY_OTHER;
}

std::string ProfileFolderName(const std::string& rootDir)
{
    std::string path = rootDir;
    // "/srv/shop/" and "/srv/shop" must give the same name and hash, so trailing slashes go first.
    // The root "/" keeps its slash, leaves an empty last name and becomes "root".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::string name = path.substr(path.rfind('/') + 1);
    for (char& c : name) {
        bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!safe)
            c = '_';
    }
    // With "-" and 16 hex digits the result is at most 57 characters. The hash covers the path
    // before cleaning, so "a b" and "a_b" in one folder stay apart although both read "a_b".
    name = name.substr(0, 40);
    if (name.empty())
        name = "root";
    if (name[0] == '.')
        name[0] = '_'; // a hidden name would hide the site's profile
    return name + FormatString("-%016llx", static_cast<unsigned long long>(Fnv1a(path)));
}

// RunsOnProfile recognises a running browser by the profile word given here, joined with "=" for
// Chromium and separate for Firefox. A new way of passing the path must be matched there too.
std::vector<std::string> OwnInstanceArguments(EBrowserFamily family, const std::string& profile, bool bNoSandbox)
{
    switch (family) {
    case BROWSER_FAMILY_CHROMIUM: {
        std::vector<std::string> words { "--user-data-dir=" + profile, "--no-first-run", "--no-default-browser-check", "--new-window" };
        if (bNoSandbox)
            words.push_back("--no-sandbox");
        return words;
    }
    case BROWSER_FAMILY_FIREFOX:
        return { "--new-instance", "--profile", profile };
    case BROWSER_FAMILY_OTHER:
        break;
    }
    return {};
}

// Firefox reads user.js at every start and lets it override the saved preferences, so these values
// also hold on later runs of a kept profile.
const std::string& FirefoxUserJs()
{
    static const std::string text = "// Written by Ostrelin for the browser it starts on this site's profile.\n"
                                    "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
                                    "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
                                    "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
                                    "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
                                    "user_pref(\"startup.homepage_welcome_url.additional\", \"\");\n"
                                    "user_pref(\"startup.homepage_override_url\", \"\");\n"
                                    "user_pref(\"browser.sessionstore.resume_from_crash\", false);\n"
                                    "user_pref(\"datareporting.policy.firstRunURL\", \"\");\n"
                                    "user_pref(\"datareporting.policy.dataSubmissionPolicyBypassNotification\", true);\n"
                                    "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
                                    "user_pref(\"datareporting.healthreport.uploadEnabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
                                    "user_pref(\"toolkit.telemetry.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.unified\", false);\n"
                                    "user_pref(\"toolkit.telemetry.archive.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.newProfilePing.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.shutdownPingSender.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.firstShutdownPing.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.updatePing.enabled\", false);\n"
                                    "user_pref(\"toolkit.telemetry.bhrPing.enabled\", false);\n"
                                    "user_pref(\"app.normandy.enabled\", false);\n"
                                    "user_pref(\"app.shield.optoutstudies.enabled\", false);\n";
    return text;
}

bool ParseChromiumLock(const std::string& target, std::string& host, pid_t& pid)
{
    // The host name may itself hold "-": the pid follows the last one.
    size_t dash = target.rfind('-');
    // "my-host-1234" splits into "my-host" and 1234. An empty host is refused, so a failed
    // ThisHostName, which returns "", can never equal the parsed one.
    if (dash == std::string::npos || dash == 0 || !ParsePid(target.substr(dash + 1), pid))
        return false;
    host = target.substr(0, dash);
    return true;
}

bool ParseFirefoxLock(const std::string& target, pid_t& pid)
{
    // The address may be IPv6, with colons of its own.
    size_t colon = target.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string digits = target.substr(colon + 1);
    // The "+" is optional: "ADDRESS:+4321" and "ADDRESS:4321" both give 4321.
    if (!digits.empty() && digits[0] == '+')
        digits.erase(0, 1);
    return ParsePid(digits, pid);
}

pid_t ProfileLockHolder(EBrowserFamily family, const std::string& profile)
{
    pid_t pid = 0;
    switch (family) {
    case BROWSER_FAMILY_CHROMIUM: {
        // A lock of another host (a profile on a shared home folder, or a
        // machine renamed since) names a pid that means nothing here.
        std::string host;
        if (!ParseChromiumLock(LinkTarget(profile + "/SingletonLock"), host, pid) || host != ThisHostName())
            return 0;
        break;
    }
    case BROWSER_FAMILY_FIREFOX:
        if (!ParseFirefoxLock(LinkTarget(profile + "/lock"), pid))
            return 0;
        break;
    case BROWSER_FAMILY_OTHER:
        return 0;
    }
    // The link may outlive its browser, so the pid counts only if that process names this profile
    // in its arguments. For Firefox, whose lock is not compared by host, this is the only check.
    return RunsOnProfile(pid, profile) ? pid : 0;
}

CBrowserUser BrowserUser()
{
    CBrowserUser user;
    user.uid = geteuid();
    user.gid = getegid();
    const char* home = std::getenv("HOME");
    user.strHome = home ? home : "";
    const char* sudoUid = std::getenv("SUDO_UID");
    const char* sudoGid = std::getenv("SUDO_GID");
    // Only a server with root's effective uid switches; otherwise the ids and HOME stay its own.
    if (user.uid != 0 || !sudoUid || !*sudoUid)
        return user;
    char* end = nullptr;
    unsigned long uid = std::strtoul(sudoUid, &end, 10);
    // The whole text must be a number, so "12x" is refused, and so is 0, where root itself called
    // sudo. An unknown account also leaves the user unswitched.
    const passwd* account = *end == '\0' && uid != 0 ? getpwuid(static_cast<uid_t>(uid)) : nullptr;
    if (!account)
        return user;
    user.bSwitch = true;
    user.uid = account->pw_uid;
    user.gid = account->pw_gid;
    if (sudoGid && *sudoGid) {
        unsigned long gid = std::strtoul(sudoGid, &end, 10);
        if (*end == '\0')
            user.gid = static_cast<gid_t>(gid);
    }
    user.strHome = account->pw_dir ? account->pw_dir : "";
    int count = 64;
    user.groups.resize(static_cast<size_t>(count));
    // When 64 entries are too few, getgrouplist returns -1 and puts the needed number in count, so
    // the second call has room. The last resize trims the list to the groups found.
    if (getgrouplist(account->pw_name, user.gid, user.groups.data(), &count) < 0) {
        user.groups.resize(static_cast<size_t>(count));
        getgrouplist(account->pw_name, user.gid, user.groups.data(), &count);
    }
    user.groups.resize(static_cast<size_t>(std::max(count, 0)));
    return user;
}

std::vector<std::string> BrowserUserEnvironment(const CBrowserUser& user)
{
    const passwd* account = getpwuid(user.uid);
    std::string name = account && account->pw_name ? account->pw_name : std::to_string(user.uid);
    std::string runtime = "/run/user/" + std::to_string(user.uid);
    struct stat st {};
    bool hasRuntime = stat(runtime.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == user.uid;

    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        // The whole key is compared, so only the exact names are dropped. Dropping them before the
        // new values are added avoids two entries for one variable.
        std::string_view key = text.substr(0, text.find('='));
        // The runtime folder and the session bus are root's: the user's own
        // or none.
        if (key != "HOME" && key != "USER" && key != "LOGNAME" && key != "XDG_RUNTIME_DIR" && key != "DBUS_SESSION_BUS_ADDRESS")
            environment.emplace_back(text);
    }
    environment.push_back("HOME=" + user.strHome);
    environment.push_back("USER=" + name);
    environment.push_back("LOGNAME=" + name);
    if (hasRuntime)
        environment.push_back("XDG_RUNTIME_DIR=" + runtime);
    return environment;
}

std::string KeptProfilesFolder(const CBrowserUser& user)
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // A relative path would depend on the current folder, so it is passed over. With "" as the
    // result PrepareProfile goes straight to a temporary profile.
    if (cache && cache[0] == '/')
        return std::string(cache) + "/ostrelin/browser";
    if (!user.strHome.empty() && user.strHome[0] == '/')
        return user.strHome + "/.cache/ostrelin/browser";
    return "";
}

bool PrepareProfile(COwnInstance& instance, const std::string& rootDir, const std::string& programName, const CBrowserUser& user)
{
    // Earlier results are cleared so that a reused instance cannot mark a kept profile as
    // temporary. eFamily is input and stays.
    instance.strProfile.clear();
    instance.bTemporaryProfile = false;
    std::string kept = KeptProfilesFolder(user);
    if (!kept.empty()) {
        // The program name is a level of its own, so "chromium" and "google-chrome" do not share
        // one profile for the same site.
        std::string path = kept + "/" + ProfileFolderName(rootDir) + "/" + programName;
        // On the first run the folder is missing, has no lock and therefore counts as free.
        if (ProfileLockHolder(instance.eFamily, path) == 0 && MakeFoldersFor(path, user))
            instance.strProfile = path;
    }
    if (instance.strProfile.empty()) {
        instance.strProfile = MakeTemporaryProfile(user);
        instance.bTemporaryProfile = true;
        if (instance.strProfile.empty())
            return false;
    }
    // This has to follow the choice of folder, and it serves kept and temporary profiles alike.
    if (instance.eFamily == BROWSER_FAMILY_FIREFOX)
        WriteUserJsIfMissing(instance.strProfile, user);
    return true;
}

void RemoveStaleSingleton(const COwnInstance& instance)
{
    // The holder is checked before anything is deleted: without its lock, a running browser's
    // profile could be opened by a second one.
    if (instance.eFamily != BROWSER_FAMILY_CHROMIUM || instance.strProfile.empty()
        || ProfileLockHolder(instance.eFamily, instance.strProfile) != 0)
        return;
    // The socket lies in a folder of its own, with a copy of the cookie
    // link; the folder goes only once empty, so one that holds anything else
    // is left alone.
    std::string socket = LinkTarget(instance.strProfile + "/SingletonSocket");
    size_t slash = socket.rfind('/');
    // The link's text decides what gets deleted, so it must be absolute, end in exactly
    // "/SingletonSocket" and lie below a folder other than "/". "/tmp/x/SingletonSocket" gives the
    // folder "/tmp/x".
    if (!socket.empty() && socket[0] == '/' && slash > 0 && socket.substr(slash) == "/SingletonSocket") {
        std::string folder = socket.substr(0, slash);
        unlink(socket.c_str());
        unlink((folder + "/SingletonCookie").c_str());
        rmdir(folder.c_str());
    }
    // The profile's links go last, because the socket's folder is known only from one of them.
    for (const char* name : { "/SingletonSocket", "/SingletonCookie", "/SingletonLock" })
        unlink((instance.strProfile + name).c_str());
}

void RemoveTemporaryProfile(COwnInstance& instance)
{
    if (!instance.bTemporaryProfile || instance.strProfile.empty())
        return;
    std::error_code error;
    // The error_code form does not throw. The fields are cleared even after a failure, so a second
    // call does nothing.
    std::filesystem::remove_all(instance.strProfile, error);
    instance.strProfile.clear();
    instance.bTemporaryProfile = false;
}

namespace {

// A folder's modification time moves when an entry is made, removed or renamed, not when an
// existing file is written. A missing folder gives a zero stamp.
timespec FolderStamp(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return {};
    return st.st_mtim;
}

} // namespace

void NoteProfileAtStart(COwnInstance& instance)
{
    instance.timeStarted = std::chrono::steady_clock::now();
    // The stamp must be taken after PrepareProfile, whose user.js would otherwise count as a
    // change made by the browser.
    instance.profileStamp = FolderStamp(instance.strProfile);
    instance.bProfileChanged = false;
}

bool ProfileChangedSinceStart(const COwnInstance& instance)
{
    timespec now = FolderStamp(instance.strProfile);
    // Any difference counts, not just a later time, so a clock set back does not hide a change.
    // The nanoseconds tell apart changes within one second.
    return now.tv_sec != instance.profileStamp.tv_sec || now.tv_nsec != instance.profileStamp.tv_nsec;
}
