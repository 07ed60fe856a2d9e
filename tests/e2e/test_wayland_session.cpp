// A Wayland session with no X11 display: with a compositor (weston's headless
// backend) and Qt's Wayland plugin the program shows its window through
// Wayland and serves; with a compositor that does not answer it runs without a
// window instead of ending in an abort inside Qt.

#include <gtest/gtest.h>

#include <cstdlib>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace {

// The program runs twice, one run after the other: first with a display name that has no socket in
// the private runtime folder, then against weston. The first copy is stopped and waited for before
// the second starts, because the page is fetched from port 80, which a copy still running would
// hold. Weston's socket is awaited for up to 100 times 0.05 s, about 5 s, so that the program
// finds it. WAYLAND_DEBUG=client makes libwayland log its messages to stderr, where the
// xdg_toplevel lines are counted.
constexpr const char* kScript = R"SH(
export XDG_RUNTIME_DIR="$T/run"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$T/site" && echo 'wayland page' > "$T/site/index.html"
printf '[OPTIONS]\nhostName=default\nbrowser=none\n' > "$T/site/ostrelin.ini"

# No compositor behind the name: no window, and no abort.
export WAYLAND_DISPLAY=wayland-none
(cd "$T/site" && exec "$PROGRAM" show_gui > "$T/none.out" 2> "$T/none.err") &
none=$!
for i in $(seq 200); do grep -q ' serving ' "$T/none.out" && break; sleep 0.05; done
cat "$T/none.out"
kill -TERM $none; wait $none; echo "none exit=$?"

weston --backend=headless-backend.so --socket=wayland-test --idle-time=0 > "$T/weston.txt" 2>&1 &
weston=$!
for i in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/wayland-test" ] && break; sleep 0.05; done
export WAYLAND_DISPLAY=wayland-test
# Under the sanitizers, whole stacks, so that the leaks the graphics driver
# keeps to the end are known by the library that made them.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}fast_unwind_on_malloc=0"
(cd "$T/site" && WAYLAND_DEBUG=client exec "$PROGRAM" show_gui > "$T/window.out" 2> "$T/window.err") &
window=$!
for i in $(seq 200); do fetch 80 / > "$T/page" 2>/dev/null && grep -q 'wayland page' "$T/page" && break; sleep 0.05; done
cat "$T/page"
kill -0 $window && echo "window alive"
kill -TERM $window; wait $window; echo "window exit=$?"
kill $weston; wait
grep -c 'xdg_toplevel' "$T/window.err" | sed 's/^/toplevel lines: /'
cat "$T/window.out"; grep -v "^\[" "$T/window.err" | head -c 3000; cat "$T/weston.txt"
grep -i 'platform plugin' "$T/none.err" "$T/window.err"
exit 0
)SH";

TEST(WaylandSession, WindowThroughWaylandElseNoWindow)
{
    ASSERT_EQ(std::system("command -v weston >/dev/null"), 0) << "weston is installed by scripts/setup.sh";
    TempDir dir;
    ProgramRun run = RunInNamespace(dir.Path(), kScript);
    EXPECT_TRUE(Contains(run.strOutput, "Ostrelin Server serving " + dir.Path() + "/site at http://")) << run.strOutput;
    // The subshell execs the program, so wait reports the program's own status: 0 after SIGTERM,
    // where an abort would give 134 (128 + 6).
    EXPECT_TRUE(Contains(run.strOutput, "none exit=0")) << run.strOutput;
    EXPECT_TRUE(Contains(run.strOutput, "\r\n\r\nwayland page\n")) << run.strOutput << ReadFile(dir.Path() + "/weston.txt");
    // kill -0 sends no signal and only asks whether the process exists, here after the page was
    // fetched.
    EXPECT_TRUE(Contains(run.strOutput, "window alive")) << run.strOutput;
    EXPECT_TRUE(Contains(run.strOutput, "window exit=0")) << run.strOutput;
    // The count follows the prefix directly, so 10 or 20 lines do not match this text, only a
    // count of zero does.
    EXPECT_FALSE(Contains(run.strOutput, "toplevel lines: 0")) << "the window is a Wayland toplevel";
    EXPECT_FALSE(Contains(run.strOutput, "platform plugin")) << run.strOutput;
}

} // namespace
