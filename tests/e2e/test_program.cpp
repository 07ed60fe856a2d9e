// The built program from outside: the port search over 80 to 89 with ports
// taken by other running servers, WinGate's port, no port at all, the sample
// site's home page, and the command-line conventions.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace {

// Runs the built program and judges it by its output, its exit status and the files left behind.
// Run passes a script to RunInNamespace with the test's temporary folder, which the script knows
// as $T. In a script, start NAME comes first, because later steps use the NAME.pid, NAME.out and
// NAME.err found in $T, and kill follows the last fetch. RunDirect needs no script: it reads
// options that only print and exit through a pipe.
std::string HostName()
{
    char name[256] = {};
    // The length is one less than the zeroed array, so the last byte stays zero and ends the
    // string even when a long name is cut off.
    gethostname(name, 255);
    return name;
}

class Program : public testing::Test {
protected:
    ProgramRun Run(const std::string& script) { return RunInNamespace(m_dir.Path(), script); }

    TempDir m_dir;
};

// Each running copy of the program holds one port: the next copy takes the
// next one and serves there.
TEST_F(Program, PortSearchSkipsTakenPorts)
{
    // The && chain fixes the order, so a, b and c get 80, 81 and 82 in turn. A wait without
    // operands returns 0, so the exit code tells that all copies started, not how they ended.
    ProgramRun run = Run(R"SH(
start a && start b && start c || { echo "start failed"; cat "$T"/*.err; exit 1; }
cat "$T/a.out" "$T/b.out" "$T/c.out"
echo 'page' > "$T/c/index.html"
fetch 82 /index.html
for n in a b c; do kill -TERM "$(cat "$T/$n.pid")"; done
wait
)SH");
    EXPECT_EQ(run.nExitCode, 0) << run.strOutput;
    // Port 80 goes without a port text in the URL.
    const std::pair<const char*, const char*> expected[] = { { "a", "/" }, { "b", ":81/" }, { "c", ":82/" } };
    for (auto [name, rest] : expected) {
        std::string line = "Ostrelin Server serving " + m_dir.Path() + "/" + name + " at http://" + HostName() + rest + "\n";
        EXPECT_NE(run.strOutput.find(line), std::string::npos) << line << run.strOutput;
    }
    EXPECT_NE(run.strOutput.find("HTTP/1.0 200 OK\r\n"), std::string::npos) << run.strOutput;
    // The script writes this page into c's folder alone, so the body shows which copy answered on
    // port 82.
    EXPECT_NE(run.strOutput.find("\r\n\r\npage\n"), std::string::npos) << run.strOutput;
}

TEST_F(Program, WinGatesPortIsLeftToTheProxy)
{
    for (const char* enabled : { "00000001", "00000000" }) {
        SCOPED_TRACE(enabled);
        // clang-format off
        std::string script = std::string("set -- ") + enabled + R"SH(
cat > "$T/registry.reg" <<'REG'
REGEDIT4

[HKEY_LOCAL_MACHINE\SOFTWARE\Qbik Software\WinGate 2\Services\WWW Proxy server]
"Enabled"=dword:)SH" + enabled + R"SH(
"PortNumber"=dword:00000050
REG
start "w$1" || { cat "$T/w$1.err"; exit 1; }
cat "$T/w$1.out"
kill -TERM "$(cat "$T/w$1.pid")"; wait
)SH";
        // clang-format on
        ProgramRun run = Run(script);
        EXPECT_EQ(run.nExitCode, 0) << run.strOutput;
        // The dword 50 is hexadecimal for 80, so an enabled proxy moves the program to 81 and a
        // disabled one leaves it 80.
        bool skipped = std::string(enabled) == "00000001";
        std::string url = "at http://" + HostName() + (skipped ? ":81/\n" : "/\n");
        EXPECT_NE(run.strOutput.find(url), std::string::npos) << url << run.strOutput;
    }
}

TEST_F(Program, NoFreePortEndsTheStart)
{
    // Ten copies, p0 to p9, use up ports 80 to 89 before the eleventh runs. That one runs in the
    // foreground, not through start, because its exit code is wanted.
    ProgramRun run = Run(R"SH(
for n in 0 1 2 3 4 5 6 7 8 9; do start "p$n" || { echo "holder $n failed"; exit 1; }; done
mkdir -p "$T/last" && printf '[OPTIONS]\nhostName=OtherName\n' > "$T/last/ostrelin.ini"
(cd "$T/last" && setsid "$PROGRAM" </dev/null); echo "exit=$?"
[ -e "$T/hosts" ] && echo "hosts file touched"
for n in 0 1 2 3 4 5 6 7 8 9; do kill -TERM "$(cat "$T/p$n.pid")"; done
wait
)SH");
    EXPECT_NE(run.strOutput.find("Ostrelin Server: No free port found.  Check that TCP/IP is installed.\n"),
        std::string::npos)
        << run.strOutput;
    EXPECT_EQ(run.strOutput.find("CAP_NET_BIND_SERVICE"), std::string::npos) << "the ports were taken, not refused";
    EXPECT_NE(run.strOutput.find("exit=1"), std::string::npos) << run.strOutput;
    EXPECT_EQ(run.strOutput.find("hosts file touched"), std::string::npos);
}

// Without the capability to bind low ports, every port from 80 to 89 is
// refused: the search goes on from 8080, the same way, and says so. Only when
// those are taken too does the start end, naming what is missing.
TEST_F(Program, RefusedPortsGoOnFrom8080)
{
    ProgramRun run = Run(R"SH(
AS="setpriv --bounding-set=-net_bind_service --inh-caps=-net_bind_service"
hold() { perl -MIO::Socket::INET -e '$s = IO::Socket::INET->new(LocalPort => $ARGV[0], Proto => "tcp", Listen => 1) or die; sleep 100' "$1" & }
start first || { cat "$T/first.err"; exit 1; }
hold 8081; sleep 0.3
start second || { cat "$T/second.err"; exit 1; }
echo 'page' > "$T/second/index.html"
fetch 8082 /index.html
cat "$T/first.out" "$T/first.err" "$T/second.out"
for p in 8083 8084 8085 8086 8087 8088 8089; do hold $p; done; sleep 0.3
mkdir -p "$T/last" && printf '[OPTIONS]\nhostName=default\n' > "$T/last/ostrelin.ini"
(cd "$T/last" && $AS "$PROGRAM" </dev/null); echo "exit=$?"
kill -TERM "$(cat "$T/first.pid")" "$(cat "$T/second.pid")"; kill $(jobs -p) 2>/dev/null; wait
)SH");
    EXPECT_NE(run.strOutput.find("Ostrelin Server serving " + m_dir.Path() + "/first at http://" + HostName() + ":8080/\n"),
        std::string::npos)
        << run.strOutput;
    EXPECT_NE(run.strOutput.find("Ostrelin Server: Ports 80 to 89 need root or the capability CAP_NET_BIND_SERVICE; "
                                 "serving on 8080 instead.\n"),
        std::string::npos)
        << run.strOutput;
    EXPECT_NE(run.strOutput.find("at http://" + HostName() + ":8082/\n"), std::string::npos) << "8081 is taken";
    EXPECT_NE(run.strOutput.find("\r\n\r\npage\n"), std::string::npos) << run.strOutput;
    EXPECT_NE(run.strOutput.find("No free port found.  Check that TCP/IP is installed.\nPorts below 1024 need root or "
                                 "the capability CAP_NET_BIND_SERVICE on this system.\n"),
        std::string::npos)
        << run.strOutput;
    EXPECT_NE(run.strOutput.find("exit=1"), std::string::npos) << run.strOutput;
}

// A hostName that is not a host name (a blank would put a second name on the
// hosts line, a NUL byte would go into the file) is refused: the machine's
// name serves, and the hosts file is not touched.
TEST_F(Program, HostNameThatIsNoHostNameIsRefused)
{
    ProgramRun run = Run(R"SH(
mkdir -p "$T/blank" "$T/nul"
printf '[OPTIONS]\nhostName=two names\nbrowser=none\n' > "$T/blank/ostrelin.ini"
printf '[OPTIONS]\nhostName=bad\000name\nbrowser=none\n' > "$T/nul/ostrelin.ini"
for n in blank nul; do
  start $n || { cat "$T/$n.err"; exit 1; }
  cat "$T/$n.out" "$T/$n.err"
  kill -TERM "$(cat "$T/$n.pid")"; wait
done
[ -e "$T/hosts" ] && echo "hosts file touched"
exit 0
)SH");
    EXPECT_EQ(run.nExitCode, 0) << run.strOutput;
    for (const char* name : { "blank", "nul" }) {
        std::string line = "Ostrelin Server serving " + m_dir.Path() + "/" + name + " at http://" + HostName() + "/\n";
        EXPECT_NE(run.strOutput.find(line), std::string::npos) << line << run.strOutput;
    }
    // clang-format off
    std::string notice = "Ostrelin Server: The hostName setting is not a host name (letters, digits, hyphens and "
                         "dots, 1 to 253 characters): the server keeps the machine's name " + HostName() + ".\n";
    // clang-format on
    size_t first = run.strOutput.find(notice);
    ASSERT_NE(first, std::string::npos) << run.strOutput;
    EXPECT_NE(run.strOutput.find(notice, first + 1), std::string::npos) << run.strOutput;
    EXPECT_EQ(run.strOutput.find("hosts file touched"), std::string::npos);
}

// A stop asked for at any moment of the start, even right after the name was
// written to the hosts file and before the server serves, takes that line
// away again: the signals are watched before any system file is changed.
TEST_F(Program, StopDuringTheStartRestoresTheHostsFile)
{
    ProgramRun run = Run(R"SH(
mkdir -p "$T/race" && printf '[OPTIONS]\nhostName=racehost\nbrowser=none\n' > "$T/race/ostrelin.ini"
for round in $(seq 20); do
  printf '127.0.0.1 localhost\n' > "$T/hosts"
  (cd "$T/race" && exec setsid "$PROGRAM" </dev/null >/dev/null 2>&1) &
  pid=$!
  # Builtins only, so that the stop follows the write as closely as can be.
  text=
  until [[ $text == *racehost* ]] || ! kill -0 $pid 2>/dev/null; do
    IFS= read -r -d '' text < "$T/hosts"
  done
  kill -TERM $pid; wait $pid
  echo "exit=$? $(grep -c racehost "$T/hosts")"
done
)SH");
    EXPECT_EQ(run.nExitCode, 0) << run.strOutput;
    std::string clean;
    for (int i = 0; i < 20; ++i)
        clean += "exit=0 0\n";
    EXPECT_NE(run.strOutput.find(clean), std::string::npos) << run.strOutput;
}

// The README's sample, with no display and no terminal: it serves its home
// page, lists a folder with its pictures, and ends cleanly on SIGTERM.
TEST_F(Program, ServesTheSampleSite)
{
    std::filesystem::copy(std::string(OSTRELIN_SOURCE_DIR) + "/examples/site", m_dir.Path() + "/site",
        std::filesystem::copy_options::recursive);
    ProgramRun run = Run(R"SH(
start site || { cat "$T/site.err"; exit 1; }
fetch 80 / > "$T/home.answer"
fetch 80 /docs/ > "$T/listing"
fetch 80 /SvrAdmin/Folder.gif | head -c 200 > "$T/picture"
kill -TERM "$(cat "$T/site.pid")"
wait "$(cat "$T/site.pid")"; echo "exit=$?"
cat "$T/site.err"
)SH");
    // Waiting for the one process id makes $? the program's own exit code. The script goes on to
    // cat, so its exit code would not show it.
    EXPECT_NE(run.strOutput.find("exit=0"), std::string::npos) << run.strOutput;
    std::string home = ReadFile(m_dir.Path() + "/home.answer");
    EXPECT_EQ(home.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << home << run.strOutput;
    EXPECT_NE(home.find("Content-type: text/html\r\n"), std::string::npos) << home;
    EXPECT_NE(home.find("It works"), std::string::npos);
    std::string listing = ReadFile(m_dir.Path() + "/listing");
    EXPECT_NE(listing.find("readme.txt"), std::string::npos) << listing;
    EXPECT_NE(listing.find("/SvrAdmin/Folder.gif"), std::string::npos) << "the site has SvrAdmin: pictures on";
    std::string picture = ReadFile(m_dir.Path() + "/picture");
    EXPECT_NE(picture.find("\r\n\r\nGIF89a"), std::string::npos) << picture;
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/hosts")) << "hostName=default changes no system file";
}

// root=PATH serves PATH as if the program had been started there (its
// ostrelin.ini counts); a folder that cannot be served ends the start with
// status 2 and a message, before any system file is touched.
TEST_F(Program, RootSwitchServesTheFolderOrEndsTheStart)
{
    ProgramRun run = Run(R"SH(
mkdir -p "$T/site" && echo rooted > "$T/site/index.html"
printf '[OPTIONS]\nhostName=default\nbrowser=none\n' > "$T/site/ostrelin.ini"
(cd "$T" && exec setsid "$PROGRAM" -root="$T/site" </dev/null > "$T/rooted.out" 2>&1) &
pid=$!
for i in $(seq 400); do grep -q ' serving ' "$T/rooted.out" && break; sleep 0.05; done
cat "$T/rooted.out"
fetch 80 /
kill -TERM $pid; wait $pid
for arg in "root=$T/none" "/root=$T/site/index.html" "root="; do
  "$PROGRAM" "$arg" </dev/null; echo "exit=$?"
done
mkdir "$T/gone" && cd "$T/gone" && rmdir "$T/gone"
"$PROGRAM" </dev/null; echo "exit=$?"
[ -e "$T/hosts" ] && echo "hosts file touched"
true
)SH");
    EXPECT_NE(run.strOutput.find(" serving " + m_dir.Path() + "/site at http://"), std::string::npos) << run.strOutput;
    EXPECT_NE(run.strOutput.find("\r\n\r\nrooted\n"), std::string::npos) << run.strOutput;
    for (const std::string& message : {
             "The folder \"" + m_dir.Path() + "/none\" cannot be served: No such file or directory.\nexit=2\n",
             "\"" + m_dir.Path() + "/site/index.html\" is not a folder, so it cannot be served.\nexit=2\n",
             std::string("The folder \"\" cannot be served: no folder given.\nexit=2\n"),
             std::string("The folder the server was started in can no longer be found (No such file or directory): "
                         "it was deleted or moved.  Start the server in an existing folder, or name one with "
                         "root=PATH.\nexit=2\n") })
        EXPECT_NE(run.strOutput.find(message), std::string::npos) << message << run.strOutput;
    EXPECT_EQ(run.strOutput.find("hosts file touched"), std::string::npos) << run.strOutput;
}

// Every usual way of asking prints the text and starts no server. (In a
// namespace of its own, so that a form that did start one would stay away
// from the machine's ports, and a time limit ends it.)
TEST(ProgramInfo, HelpAndVersion)
{
    TempDir dir;
    for (const char* ask : { "--help", "-h", "-help", "'/?'", "show_gui --help" }) {
        ProgramRun run = RunInNamespace(dir.Path(), std::string("cd \"$T\" && timeout 10 \"$PROGRAM\" ") + ask);
        EXPECT_EQ(run.nExitCode, 0) << ask << run.strOutput;
        for (const char* part : { "show_gui", "show_cgi", "debug_cgi", "browser=", "hostName=Ostrelin",
                 "disableAutodial=1", "perlDirectory", "hosts file", "registry store", "CAP_NET_BIND_SERVICE",
                 "OSTRELIN_LISTEN_ADDRESS" })
            EXPECT_NE(run.strOutput.find(part), std::string::npos) << ask << ": " << part;
    }
    for (const char* ask : { "--version", "-v" }) {
        ProgramRun run = RunInNamespace(dir.Path(), std::string("cd \"$T\" && timeout 10 \"$PROGRAM\" ") + ask);
        EXPECT_EQ(run.strOutput, "Ostrelin Server " OSTRELIN_VERSION "\n") << ask;
        EXPECT_EQ(run.nExitCode, 0) << ask;
    }
}

} // namespace
