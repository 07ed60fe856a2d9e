// A name that resolves without the hosts file: with /etc/hosts read-only and
// no line for the name, the program serves as ostrelin.localhost, and both
// headless Chromium and Firefox ESR reach it under that name. A program on the
// page records the Host header and SERVER_NAME it was asked with.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"SH(
printf '127.0.0.1 localhost\n::1 localhost\n' > "$T/etc-hosts"
mount --bind "$T/etc-hosts" /etc/hosts && mount -o remount,bind,ro /etc/hosts || exit 2
export OSTRELIN_HOSTS_FILE=/etc/hosts
AS="setpriv --bounding-set=-net_bind_service --inh-caps=-net_bind_service"
mkdir -p "$T/site/cgi-bin"
printf '[OPTIONS]\nhostName=Ostrelin\nbrowser=none\n' > "$T/site/ostrelin.ini"
printf '<html><body><h1 id="home">Home page</h1><img src="/cgi-bin/mark.bat"></body></html>\n' > "$T/site/index.html"
printf 'echo "$HTTP_HOST $SERVER_NAME" >> "%s/marks"\nprintf "Content-type: image/gif\\r\\n\\r\\n"\n' "$T" > "$T/site/cgi-bin/mark.bat"
chmod +x "$T/site/cgi-bin/mark.bat"
start site || { cat "$T/site.err"; exit 1; }
cat "$T/site.out" "$T/site.err"
url=$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$T/site.out")
chromium --headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking \
  --user-data-dir="$T/chromium" --virtual-time-budget=3000 --dump-dom "$url" > "$T/chromium.html" 2> "$T/chromium.txt"
echo "chromium done" >> "$T/marks"
mkdir -p "$T/firefox"
timeout 120 firefox-esr --headless --no-remote --profile "$T/firefox" --screenshot "$T/firefox.png" "$url" > "$T/firefox.txt" 2>&1
echo "firefox done" >> "$T/marks"
kill -TERM "$(cat "$T/site.pid")"; wait
cat /etc/hosts
)SH";

TEST(LocalhostName, BrowsersReachTheServerWithoutAHostsLine)
{
    ASSERT_EQ(std::system("command -v chromium >/dev/null && command -v firefox-esr >/dev/null"), 0)
        << "chromium and firefox-esr are installed by scripts/setup.sh";
    TempDir dir;
    ProgramRun run = RunInNamespace(dir.Path(), kScript, true);
    ASSERT_EQ(run.nExitCode, 0) << run.strOutput;
    EXPECT_TRUE(Contains(run.strOutput, "Ostrelin Server: The hosts file /etc/hosts cannot be written: the server is "
                                        "reached as ostrelin.localhost instead.\n"))
        << run.strOutput;
    EXPECT_TRUE(Contains(run.strOutput, " at http://ostrelin.localhost:8080/\n")) << run.strOutput;
    EXPECT_FALSE(Contains(run.strOutput, "127.0.0.1 Ostrelin")) << "the read-only hosts file is unchanged";

    EXPECT_TRUE(Contains(ReadFile(dir.Path() + "/chromium.html"), "<h1 id=\"home\">Home page</h1>"))
        << ReadFile(dir.Path() + "/chromium.txt");
    // Each browser asked for the page's program under the name, and the
    // program was told it as the server's name.
    EXPECT_EQ(ReadFile(dir.Path() + "/marks"),
        "ostrelin.localhost:8080 ostrelin.localhost\nchromium done\n"
        "ostrelin.localhost:8080 ostrelin.localhost\nfirefox done\n")
        << ReadFile(dir.Path() + "/firefox.txt");
}

} // namespace
