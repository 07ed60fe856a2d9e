// The server lives as long as the browser window it opened, with the real
// Chromium and Firefox ESR on a display of the test's own (Xvfb with a window
// manager, so that a window is closed as its close box does): the browser is
// the desktop's default and runs as an instance of its own, while the user's
// own browser, open before on the user's profile, stays open throughout. The
// rows: the page shown and its window closed, another window of the user's
// opened meanwhile; the site's cookie kept for the next run; a second server
// of the same site on a temporary profile, ended with kill -TERM; a launcher
// that starts the browser in the background and ends at once; and, as root,
// a start through sudo. Nothing may be left in /tmp.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <regex>
#include <unistd.h>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kDesktop = R"SH(
# A desktop of its own: a display with a window manager, and a /tmp of its
# own, so that what the browsers leave there shows. The build folder is
# reached through $T, as a checkout under /tmp is hidden by that /tmp.
mount --bind "$T" /mnt && T=/mnt && mkdir "$T/build" && mount --bind "$(dirname "$PROGRAM")" "$T/build" \
  && PROGRAM="$T/build/$(basename "$PROGRAM")" && mount -t tmpfs tmpfs /tmp || exit 2
export HOME="$T/home" XDG_CONFIG_HOME="$T/home/.config" XDG_CACHE_HOME="$T/home/.cache" \
  XDG_DATA_HOME="$T/home/.local/share" XDG_RUNTIME_DIR="$T/run" OSTRELIN_REGISTRY="$T/registry.reg" OSTRELIN_HOSTS_FILE="$T/hosts"
unset TMPDIR
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME/applications" "$T/bin" && mkdir -p -m 700 "$XDG_RUNTIME_DIR"
export PATH="$T/bin:$PATH"
Xvfb :7 -nolisten tcp -screen 0 1280x1024x24 > "$T/xvfb.txt" 2>&1 &
export DISPLAY=:7
for i in $(seq 600); do xdotool getdisplaygeometry > /dev/null 2>&1 && break; sleep 0.05; done
# The window manager, started again should it end before it has taken the
# display (as it may on a busy machine).
for try in 1 2 3; do
  openbox > "$T/openbox.txt" 2>&1 &
  wm=$!
  for i in $(seq 600); do wmctrl -m > /dev/null 2>&1 && break 2; kill -0 $wm 2> /dev/null || break; sleep 0.05; done
done
wmctrl -m > /dev/null 2>&1 || { echo "no window manager"; cat "$T/xvfb.txt" "$T/openbox.txt"; exit 1; }
sandbox=""; [ "$(id -u)" = 0 ] && [ "$BROWSER" = chromium ] && sandbox="--no-sandbox"

default_browser() { # DESKTOP-FILE
  printf '[Default Applications]\nx-scheme-handler/http=%s\ntext/html=%s\n' "$1" "$1" > "$XDG_CONFIG_HOME/mimeapps.list"
}
site() { # NAME: a page that tells in its title whether its cookie was there
  mkdir -p "$T/$1"
  printf '[OPTIONS]\nhostName=localhost\n' > "$T/$1/ostrelin.ini"
  cat > "$T/$1/index.html" <<'EOP'
<html><head><title>loading</title></head><body><script>
var seen = document.cookie.indexOf('visit=1') >= 0;
document.cookie = 'visit=1; max-age=31536000; path=/';
document.title = 'Ostrelin ' + (seen ? 'seen-before' : 'first-visit') + ' ' + location.port;
</script></body></html>
EOP
}
serve() { # NAME SITE: the program in the site's folder, in the background
  (cd "$T/$2" && exec "$PROGRAM" < /dev/null > "$T/$1.out" 2> "$T/$1.err") &
  eval "$1=\$!"
}
windows() { wmctrl -l | cut -d' ' -f5- ; }
windows_of() { wmctrl -lp | awk -v pid="$1" '$3 == pid { print $1 }'; }
wait_windows_of() { # PID COUNT
  for i in $(seq 1200); do [ "$(windows_of "$1" | wc -l)" -ge "$2" ] && return 0; sleep 0.05; done
  echo "$1 has not $2 windows"; wmctrl -lp; return 1
}
wait_window() { # TITLE-PART: a window whose title holds it
  for i in $(seq 1200); do windows | grep -q -- "$1" && return 0; sleep 0.05; done
  echo "no window '$1'"; windows; return 1
}
wait_no_window() {
  for i in $(seq 600); do windows | grep -q -- "$1" || return 0; sleep 0.05; done
  echo "window '$1' stays"; return 1
}
ms() { echo $(( $(date +%s%N) / 1000000 )); }
ended() { # LABEL PID T0: waits for the server to end; its status, and the time since T0
  for i in $(seq 600); do
    kill -0 "$2" 2> /dev/null || { wait "$2"; echo "$1 status=$? ms=$(( $(ms) - $3 ))"; return 0; }
    sleep 0.05
  done
  echo "$1 status=running"; return 1
}
)SH";

constexpr const char* kRows = R"SH(
# The user's own browser, open before, on the user's own profile.
printf '<html><head><title>users-own</title></head><body>mine</body></html>\n' > "$T/user.html"
profile=""
if [ "$BROWSER" != chromium ]; then
  mkdir -p "$T/user-profile" && profile="--profile $T/user-profile"
  printf 'user_pref("%s", %s);\n' browser.aboutwelcome.enabled false browser.shell.checkDefaultBrowser false \
    datareporting.policy.dataSubmissionPolicyBypassNotification true browser.tabs.warnOnClose false > "$T/user-profile/user.js"
fi
"$BROWSER" $sandbox $profile "file://$T/user.html" > "$T/user.txt" 2>&1 &
user=$!
wait_windows_of $user 1 || exit 1
ls -A /tmp | sort > "$T/tmp-before.txt"

# 1. The site is shown in a window of its own; the user opens another window
#    of their own browser; closing the site's window ends the server.
default_browser "$BROWSER.desktop"
site site
serve first site
wait_window "Ostrelin first-visit" || exit 1
sleep 2
kill -0 $first && echo "shown=up"
xdotool windowactivate --sync "$(windows_of $user | head -1)" key --clearmodifiers ctrl+n
wait_windows_of $user 2 && echo "user-window=opened"
t0=$(ms); wmctrl -c "Ostrelin first-visit"; ended closed $first $t0
kill -0 $user && echo "user-browser=open"

# 2. The cookie kept in the site's profile; a second server of the same site
#    gets a temporary profile, which goes when that server is ended.
serve second site
wait_window "Ostrelin seen-before" || exit 1
serve third site
wait_window "Ostrelin first-visit 81" || exit 1
echo "temporary profiles=$(ls "$XDG_RUNTIME_DIR" | grep -c '^ostrelin-browser-')"
t0=$(ms); kill -TERM $third; ended terminated $third $t0
wait_no_window "Ostrelin first-visit 81" && echo "its-window=gone ms=$(( $(ms) - t0 ))"
echo "temporary profiles=$(ls "$XDG_RUNTIME_DIR" | grep -c '^ostrelin-browser-')"
kill -0 $second && echo "other-server=up"
t0=$(ms); wmctrl -c "Ostrelin seen-before"; ended closed-kept $second $t0

# 3. A launcher that starts the browser in the background and ends at once.
printf '#!/bin/sh\n"%s" "$@" > "%s/wrapped.txt" 2>&1 &\nexit 0\n' "$BROWSER" "$T" > "$T/bin/$WRAPPER"
chmod +x "$T/bin/$WRAPPER"
printf '[Desktop Entry]\nType=Application\nName=Wrapped\nExec=%s %%U\nMimeType=x-scheme-handler/http;text/html;\n' "$WRAPPER" \
  > "$XDG_DATA_HOME/applications/wrapped.desktop"
default_browser wrapped.desktop
site wrapped
serve fourth wrapped
wait_window "Ostrelin first-visit" || exit 1
sleep 3
kill -0 $fourth && echo "wrapped=up"
t0=$(ms); wmctrl -c "Ostrelin first-visit"; ended closed-wrapped $fourth $t0

kill -0 $user && echo "user-browser=open windows=$(windows_of $user | wc -l)"
echo "left in /tmp: $(ls -A /tmp | sort | comm -13 "$T/tmp-before.txt" - | tr '\n' ' ')"
find "$XDG_CACHE_HOME/ostrelin" -maxdepth 3 | sed "s|$XDG_CACHE_HOME|cache|" | sort
)SH";

// The time a row took, from its "LABEL status=0 ms=N" line; -1 when the
// server did not end with status 0.
long EndedWithin(const std::string& output, const std::string& label)
{
    std::smatch match;
    if (!std::regex_search(output, match, std::regex("\\n" + label + " status=0 ms=([0-9]+)\\n")))
        return -1;
    return std::stol(match[1]);
}

// The server ends because its browser has gone, not because a launcher's
// browser never came (which the watch waits ten seconds for): well below
// that, and well above the second or two it takes.
constexpr long kEndsWithinMs = 8000;

void CheckRows(const std::string& browser, const std::string& launcher)
{
    ASSERT_EQ(std::system(("command -v " + browser + " Xvfb openbox wmctrl xdotool >/dev/null").c_str()), 0)
        << "installed by scripts/setup.sh";
    TempDir dir;
    std::string script = "BROWSER=" + browser + " WRAPPER=" + launcher + "\n" + kDesktop + kRows;
    ProgramRun run = RunInNamespace(dir.Path(), script, true);
    // Each line of the output is looked for whole.
    const std::string out = "\n" + run.strOutput;
    ASSERT_EQ(run.nExitCode, 0) << out << ReadFile(dir.Path() + "/first.err");
    std::cout << browser << ":\n"
              << out;

    EXPECT_TRUE(Contains(out, "\nshown=up\n")) << out;
    EXPECT_TRUE(Contains(out, "\nuser-window=opened\n")) << out;
    for (const char* row : { "closed", "terminated", "closed-kept", "closed-wrapped" }) {
        long ms = EndedWithin(out, row);
        EXPECT_GE(ms, 0) << row << "\n"
                         << out;
        EXPECT_LT(ms, kEndsWithinMs) << row << "\n"
                                     << out;
    }
    EXPECT_TRUE(Contains(out, "\nuser-browser=open\n")) << out;
    // The cookie the page set in the first run was there in the next.
    EXPECT_TRUE(Contains(out, "\nother-server=up\n")) << out;
    EXPECT_TRUE(Contains(out, "\ntemporary profiles=1\nterminated status=0 ")) << out;
    EXPECT_TRUE(Contains(out, "\nits-window=gone ")) << "the server's end closes its browser\n"
                                                     << out;
    EXPECT_TRUE(Contains(out, "\ntemporary profiles=0\n")) << out;
    EXPECT_TRUE(Contains(out, "\nwrapped=up\n")) << "a launcher that ends at once\n"
                                                 << out;
    EXPECT_TRUE(Contains(out, "\nuser-browser=open windows=2\n")) << out;
    EXPECT_TRUE(Contains(out, "\nleft in /tmp: \n")) << out;
    EXPECT_TRUE(Contains(out, "\ncache/ostrelin/browser/site-")) << out;
}

TEST(BrowserWindow, ChromiumOfItsOwnLivesAsLongAsItsWindow)
{
    CheckRows("chromium", "google-chrome");
}

TEST(BrowserWindow, FirefoxOfItsOwnLivesAsLongAsItsWindow)
{
    CheckRows("firefox-esr", "firefox");
}

// Run through sudo, the browser runs as the user who called it, with its
// sandbox, on a profile that user owns.
constexpr const char* kSudo = R"SH(
chmod 755 "$T"
export SUDO_UID=$(id -u nobody) SUDO_GID=$(id -g nobody)
default_browser chromium.desktop
site site
serve first site
wait_window "Ostrelin first-visit" || exit 1
pid=$(wmctrl -lp | awk '/Ostrelin first-visit/ { print $3 }')
echo "browser user=$(ps -o user= -p $pid) sandbox=$(tr '\0' '\n' < /proc/$pid/cmdline | grep -c -x -- --no-sandbox)"
echo "profile owner=$(stat -c %U "$XDG_CACHE_HOME"/ostrelin/browser/site-*/chromium)"
t0=$(ms); wmctrl -c "Ostrelin first-visit"; ended closed $first $t0
)SH";

TEST(BrowserWindow, UnderSudoChromiumRunsAsTheCallingUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "sudo's caller is only switched to by root";
    ASSERT_EQ(std::system("command -v chromium Xvfb openbox wmctrl xdotool >/dev/null && id nobody >/dev/null"), 0);
    TempDir dir;
    ProgramRun run = RunInNamespace(dir.Path(), std::string("BROWSER=chromium\n") + kDesktop + kSudo, true);
    const std::string out = "\n" + run.strOutput;
    ASSERT_EQ(run.nExitCode, 0) << out << ReadFile(dir.Path() + "/first.err");
    EXPECT_TRUE(Contains(out, "\nbrowser user=nobody sandbox=0\n")) << out;
    EXPECT_TRUE(Contains(out, "\nprofile owner=nobody\n")) << out;
    long ms = EndedWithin(out, "closed");
    EXPECT_GE(ms, 0) << out;
    EXPECT_LT(ms, kEndsWithinMs) << out;
}

} // namespace
