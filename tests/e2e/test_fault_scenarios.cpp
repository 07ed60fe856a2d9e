// Load and fault scenarios against the running program, each bounded in time
// (the bounds are hang guards, not speed targets): many idle connections, a
// reader that takes one byte a second, clients that vanish mid-download,
// programs that never end whose clients leave, a program writing far more
// than its client takes, and a descriptor limit below the number of clients.
// The server's side is read from /proc: its descriptors, its processor time,
// its resident memory and its child processes.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// The scenarios' clients, one subcommand each; every one ends by itself.
constexpr const char* kClients = R"PL(use strict; use warnings;
use IO::Socket::INET; use IO::Select; use Socket; use Time::HiRes qw(sleep time);
$SIG{PIPE} = 'IGNORE'; alarm 90;
my $cmd = shift;
sub dial { my $s = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $_[0]) or die "connect: $!"; binmode $s; $s }
sub get { my ($s, $path) = @_; syswrite($s, "GET $path HTTP/1.0\r\n\r\n") }
sub touch { open(my $f, '>', $_[0]) or die "$_[0]: $!"; close $f }
sub wait_for { my $t = time + 60; sleep 0.02 until -e $_[0] or time > $t }
sub read_all { my ($s) = @_; my ($all, $buf) = (''); $all .= $buf while sysread($s, $buf, 65536); $all }

if ($cmd eq 'hold') {
  # N connections, every other one with half a head; held until RELEASE.
  my ($port, $n, $ready, $release) = @ARGV;
  my @held = map { dial($port) } 1 .. $n;
  syswrite($held[$_], "GET /index.html HTTP/1.0\r\nX-Slow: ") for grep { $_ % 2 } 0 .. $#held;
  touch($ready); wait_for($release);
  close $_ for @held;
} elsif ($cmd eq 'slow') {
  # A small receive window, then one byte a second.
  my ($port, $path, $seconds, $out) = @ARGV;
  socket(my $s, PF_INET, SOCK_STREAM, 0) or die;
  setsockopt($s, SOL_SOCKET, SO_RCVBUF, 4096);
  connect($s, sockaddr_in($port, inet_aton('127.0.0.1'))) or die "connect: $!";
  get($s, $path);
  my ($got, $c) = ('');
  for (1 .. $seconds) { sysread($s, $c, 1) or last; $got .= $c; sleep 1 }
  open(my $f, '>', $out) or die; print $f $got; close $f;
  close $s;
} elsif ($cmd eq 'vanish') {
  # N downloads at once; each client leaves in its own way: at once, after a
  # little of the body, or after a little with a reset.
  my ($port, $path, $n) = @ARGV;
  my @s = map { my $s = dial($port); get($s, $path); $s } 1 .. $n;
  for my $i (0 .. $#s) {
    my $buf;
    if ($i % 3) { my $got = 0; while ($got < 16384) { my $r = sysread($s[$i], $buf, 16384 - $got) or last; $got += $r } }
    setsockopt($s[$i], SOL_SOCKET, SO_LINGER, pack('ii', 1, 0)) if $i % 3 == 2;
    close $s[$i];
  }
} elsif ($cmd eq 'leave') {
  # Reads for a while, then goes with the rest unread.
  my ($port, $path, $seconds) = @ARGV;
  my $s = dial($port); get($s, $path);
  my ($got, $buf, $end) = (0, '', time + $seconds);
  my $sel = IO::Select->new($s);
  while ((my $left = $end - time) > 0) {
    next unless $sel->can_read($left);
    my $r = sysread($s, $buf, 65536) or last; $got += $r;
  }
  print "read=$got\n";
  close $s;
} elsif ($cmd eq 'drain') {
  # Takes the whole answer, slower than the program writes it.
  my ($port, $path, $pause) = @ARGV;
  my $s = dial($port); get($s, $path);
  my ($head, $body, $buf) = ('', 0);
  while (my $r = sysread($s, $buf, 65536)) {
    if ($head !~ /\r\n\r\n/) { $head .= $buf; if ($head =~ /\r\n\r\n/) { $body = length($head) - $+[0]; $head = substr($head, 0, $+[0]) } }
    else { $body += $r }
    sleep $pause;
  }
  my ($status) = $head =~ /^(.*?)\r\n/;
  print "status=", $status // 'none', "\nbody=$body\n";
} elsif ($cmd eq 'crowd') {
  # N connections that wait for GO, then ask in turn for the targets given
  # as PATH=TEXT; prints a count per target and status line, and per target
  # how many answers of 200 carried its text.
  my ($port, $n, $ready, $go, @targets) = @ARGV;
  my @s = map { dial($port) } 1 .. $n;
  touch($ready); wait_for($go);
  my @asked = map { [split /=/, $targets[$_ % @targets], 2] } 0 .. $#s;
  get($s[$_], $asked[$_][0]) for 0 .. $#s;
  my (%count, %complete);
  for my $i (0 .. $#s) {
    my ($path, $text) = @{$asked[$i]};
    my $answer = read_all($s[$i]);
    my ($status) = $answer =~ /^HTTP\/1\.0 (.*?)\r\n/;
    $count{"$path " . ($status // 'no answer')}++;
    $complete{$path}++ if ($status // '') eq '200 OK' && index($answer, $text) >= 0;
  }
  print "answer[$_]=$count{$_}\n" for sort keys %count;
  print "complete[$_]=$complete{$_}\n" for sort keys %complete;
} elsif ($cmd eq 'slowloris') {
  # N connections that each send half a head and then a byte every half
  # second, for SECONDS; every one the server closes is opened again.
  my ($port, $n, $seconds, $ready) = @ARGV;
  my $open = sub { my $s = dial($port); syswrite($s, "GET /index.html HTTP/1.0\r\nX-Slow: "); $s };
  my @s = map { $open->() } 1 .. $n;
  touch($ready);
  my ($reopened, $end) = (0, time + $seconds);
  while (time < $end) {
    for my $i (0 .. $#s) {
      my $buf;
      my $gone = !defined syswrite($s[$i], 'a') || (IO::Select->new($s[$i])->can_read(0) && !sysread($s[$i], $buf, 1));
      if ($gone) { close $s[$i]; $s[$i] = $open->(); $reopened++ }
    }
    sleep 0.5;
  }
  print "reopened=$reopened\n";
  close $_ for @s;
} elsif ($cmd eq 'ticker') {
  # Asks for PATH every INTERVAL milliseconds until STOP exists, making
  # READY (when given) after the first answer; prints how many answers there
  # were, how many were whole (carried TEXT), and the slowest and the 99th
  # percentile in milliseconds.
  my ($port, $path, $text, $interval, $stop, $ready) = @ARGV;
  my @ms;
  my $whole = 0;
  until (-e $stop) {
    my $t0 = time;
    my $s = dial($port); get($s, $path);
    $whole++ if index(read_all($s), $text) >= 0;
    push @ms, (time - $t0) * 1000;
    touch($ready) if defined $ready && @ms == 1;
    my $left = $interval / 1000 - (time - $t0);
    sleep $left if $left > 0;
  }
  @ms = sort { $a <=> $b } @ms;
  printf "ticks=%d\nwhole=%d\nslowest_ms=%.1f\np99_ms=%.1f\n", scalar @ms, $whole, $ms[-1], $ms[int(0.99 * $#ms)];
} elsif ($cmd eq 'listings') {
  # ROUNDS rounds of N listings of PATH at once; prints how many ended with
  # the page's last line and held ENTRIES links.
  my ($port, $path, $n, $rounds, $entries) = @ARGV;
  my $complete = 0;
  for (1 .. $rounds) {
    my @s = map { my $s = dial($port); get($s, $path); $s } 1 .. $n;
    for my $s (@s) { my $page = read_all($s); my $links = () = $page =~ /<a href=/g; $complete++ if $page =~ /Parent Folder<\/a><\/h3>\n \r\n\z/ && $links == $entries }
  }
  print "listings_complete=$complete\n";
} elsif ($cmd eq 'bodies') {
  # N POSTs in turn to the paths given, each announcing LENGTH bytes and
  # sending all but the last mebibyte, a mebibyte at a time across them;
  # held unfinished until RELEASE. Prints how many the server answered early.
  my ($port, $n, $length, $ready, $release, @paths) = @ARGV;
  my @s = map { my $s = dial($port); syswrite($s, "POST $paths[$_ % @paths] HTTP/1.0\r\nContent-Length: $length\r\n\r\n"); $s } 0 .. $n - 1;
  my $piece = 'p' x 1048576;
  my %gone;
  for my $round (1 .. $length / 1048576 - 1) {
    for my $i (0 .. $#s) { next if $gone{$i}; my $w = syswrite($s[$i], $piece); $gone{$i} = 1 unless defined $w && $w == length $piece }
  }
  my $answered = 0;
  for my $i (keys %gone) { my $buf; $answered++ if sysread($s[$i], $buf, 100) && $buf =~ /^HTTP\/1\.0 404 /; }
  print "answered_early=$answered\n";
  touch($ready); wait_for($release);
  close $_ for @s;
} elsif ($cmd eq 'post') {
  # One whole POST of LENGTH bytes; prints the answer's body.
  my ($port, $path, $length) = @ARGV;
  my $s = dial($port);
  syswrite($s, "POST $path HTTP/1.0\r\nContent-Length: $length\r\n\r\n");
  my $piece = 'q' x 65536;
  for (my $left = $length; $left > 0; $left -= 65536) { syswrite($s, $left < 65536 ? substr($piece, 0, $left) : $piece) or die "send: $!" }
  my $answer = read_all($s);
  $answer =~ s/^.*?\r\n\r\n//s;
  print "posted=$answer";
} elsif ($cmd eq 'halfclose') {
  # Shuts down its side while the answer streams in (the burst has filled
  # the connection), takes the burst, then goes while the program writes
  # nothing more: with a reset, or quietly.
  my ($port, $path, $mode) = @ARGV;
  socket(my $s, PF_INET, SOCK_STREAM, 0) or die;
  setsockopt($s, SOL_SOCKET, SO_RCVBUF, 65536);
  connect($s, sockaddr_in($port, inet_aton('127.0.0.1'))) or die "connect: $!";
  get($s, $path);
  # The connection is full once what waits here stops growing (FIONREAD).
  my ($queued, $steady) = (0, 0);
  for (1 .. 500) {
    sleep 0.02; my $n = pack('L', 0); ioctl($s, 0x541B, $n);
    $steady = (unpack('L', $n) == $queued && $queued > 0) ? $steady + 1 : 0; $queued = unpack('L', $n);
    last if $steady >= 5;
  }
  shutdown($s, 1);
  my ($buf, $tail) = ('', '');
  while (index($tail, "END-OF-BURST\n") < 0) { sysread($s, $buf, 65536) or last; $tail = substr($tail . $buf, -64) }
  print "burst=", (index($tail, "END-OF-BURST\n") >= 0 ? 1 : 0), "\n";
  setsockopt($s, SOL_SOCKET, SO_LINGER, pack('ii', 1, 0)) if $mode eq 'reset';
  close $s;
} else { die "unknown $cmd" }
)PL";

// Shell functions for the scenarios, after the prelude's start and fetch:
// descriptors, processor ticks and resident memory of a process, and a wait
// until its descriptors are back to a count.
constexpr const char* kHelpers = R"SH(
clients() { perl "$T/clients.pl" "$@"; }
fds() { ls "/proc/$1/fd" | wc -l; }
ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# Processor time of the server's loop (its main thread) in microseconds.
loop_us() { awk '{ printf "%d\n", $1 / 1000 }' "/proc/$1/task/$1/schedstat"; }
rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }
# The descriptors of a server that has run a program: the first program
# makes the watch of programs, whose thread keeps two of its own for good.
program_fds() { (fetch 80 /cgi-bin/first.exe >/dev/null); fds "$1"; }
settle_fds() {
  for i in $(seq 200); do [ "$(fds "$1")" -le "$2" ] && break; sleep 0.05; done
  fds "$1"
}
wait_file() { for i in $(seq 1200); do [ -e "$1" ] && return 0; sleep 0.05; done; return 1; }
zombies_of() {
  for s in /proc/[0-9]*/stat; do
    sed 's/^.*) //' "$s" 2>/dev/null | awk -v p="$1" '$1 == "Z" && $2 == p { found = 1 } END { exit !found }' && echo "$s"
  done
}
started() { start site || { echo "start failed"; cat "$T/site.err"; exit 1; }; pid=$(cat "$T/site.pid"); }
stop() {
  kill -TERM "$pid"; wait "$pid"; local code=$?; echo "exit=$code"
  [ "$code" = 0 ] || { echo "the server's standard error:"; cat "$T/site.err"; }
}
)SH";

// The value printed as "key=value" by a scenario script; empty when absent.
std::string Value(const std::string& output, const std::string& key)
{
    std::string prefix = key + "=";
    for (size_t at = 0; at < output.size();) {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        if (output.compare(at, prefix.size(), prefix) == 0)
            return output.substr(at + prefix.size(), end - at - prefix.size());
        at = end + 1;
    }
    return {};
}

long Number(const std::string& output, const std::string& key)
{
    std::string text = Value(output, key);
    return text.empty() ? -1 : std::strtol(text.c_str(), nullptr, 10);
}

std::string ShellProgram(const std::string& body)
{
    return "#!/bin/sh\nprintf 'Content-type: text/plain\\r\\n\\r\\n'\n" + body;
}

class FaultScenario : public testing::Test {
protected:
    void SetUp() override
    {
        m_dir.Write("clients.pl", kClients);
        m_dir.Write("site/ostrelin.ini", "[OPTIONS]\nhostName=default\nbrowser=none\n");
        m_dir.Write("site/index.html", "HOME-PAGE\n");
        MakeProgram("cgi-bin/first.exe", ShellProgram("echo FIRST\n"));
    }

    // A file of n bytes below the site.
    void MakeFile(const std::string& relative, size_t n) { m_dir.Write("site/" + relative, std::string(n, 'z')); }

    void MakeProgram(const std::string& relative, const std::string& text)
    {
        fs::permissions(m_dir.Write("site/" + relative, text), fs::perms::owner_all, fs::perm_options::add);
    }

    void CrowdOfPrograms(const std::string& wrapper)
    {
        MakeProgram("cgi-bin/hello.exe", ShellProgram("echo PROGRAM-RAN\n"));
        fs::copy_file(std::string(OSTRELIN_BINARY_DIR) + "/ssi.exe", m_dir.Path() + "/site/ssi.exe");
        m_dir.Write("site/page.shtml", "INCLUDED <!--#echo var=\"DOCUMENT_URI\" -->\n");
        // clang-format off
        std::string start = wrapper.empty() ? "started\n"
            : "printf '#!/bin/sh\\nexec \"%s\" \"%s\" \"$@\"\\n' '" + wrapper + "' \"$PROGRAM\" > \"$T/wrapped\"; chmod +x \"$T/wrapped\"\n"
              "PROGRAM=\"$T/wrapped\" started\n";
        // clang-format on
        ProgramRun run = Run(R"SH(
# The clients' descriptors: one per connection.
ulimit -n "$(ulimit -Hn)"
[ "$(ulimit -n)" -ge 2100 ] || { echo "descriptor limit $(ulimit -n) too low"; exit 1; }
)SH" + start + R"SH(
clients crowd 80 2000 "$T/ready" "$T/go" /cgi-bin/hello.exe=PROGRAM-RAN /page.shtml=INCLUDED > "$T/crowd" &
crowd=$!
wait_file "$T/ready"
touch "$T/go"; wait $crowd
cat "$T/crowd"
for i in $(seq 100); do [ "$(zombies_of "$pid" | wc -l)" = 0 ] && break; sleep 0.05; done
echo "zombies=$(zombies_of "$pid" | wc -l)"
stop
)SH");
        for (const char* path : { "/cgi-bin/hello.exe", "/page.shtml" }) {
            SCOPED_TRACE(path);
            EXPECT_EQ(Number(run.strOutput, std::string("complete[") + path + "]"), 1000) << run.strOutput;
        }
        EXPECT_EQ(Number(run.strOutput, "zombies"), 0) << run.strOutput;
    }

    ProgramRun Run(const std::string& script)
    {
        ProgramRun run = RunInNamespace(m_dir.Path(), std::string(kHelpers) + script);
        EXPECT_NE(run.strOutput.find("exit=0"), std::string::npos) << "the server ended cleanly\n"
                                                                   << run.strOutput;
        return run;
    }

    // The answer of a fetch the script saved: 200 with the whole body.
    void ExpectWhole(const std::string& name, size_t bodySize, const std::string& output)
    {
        std::string answer = ReadFile(m_dir.Path() + "/" + name);
        size_t end = answer.find("\r\n\r\n");
        EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << name << ": " << answer.substr(0, 200) << output;
        EXPECT_TRUE(end != std::string::npos && answer.size() - end - 4 == bodySize) << name << ": " << answer.size();
    }

    TempDir m_dir;
};

// A thousand connections, half of them with an unfinished head, are held at
// once; normal requests are answered meanwhile, and every descriptor is given
// back when the idle clients go.
TEST_F(FaultScenario, ThousandIdleConnections)
{
    ProgramRun run = Run(R"SH(
started
base=$(fds "$pid")
clients hold 80 1000 "$T/held" "$T/release" &
holder=$!
wait_file "$T/held"
for i in $(seq 200); do [ "$(fds "$pid")" -ge $((base + 1000)) ] && break; sleep 0.05; done
echo "held=$(( $(fds "$pid") - base ))"
for i in $(seq 20); do timeout 10 bash -c "$(declare -f fetch); fetch 80 /index.html" > "$T/normal$i"; done
touch "$T/release"; wait $holder
echo "left=$(( $(settle_fds "$pid" "$base") - base ))"
stop
)SH");
    EXPECT_GE(Number(run.strOutput, "held"), 1000) << run.strOutput;
    for (int i = 1; i <= 20; ++i)
        ExpectWhole("normal" + std::to_string(i), 10, run.strOutput);
    EXPECT_EQ(Number(run.strOutput, "left"), 0) << run.strOutput;
}

// One client takes a large file one byte a second through a small window:
// its connection waits without costing processor time, others get whole
// answers meanwhile, and its descriptor goes when it leaves.
TEST_F(FaultScenario, ReaderTakingOneByteASecond)
{
    MakeFile("big.bin", 8 << 20);
    MakeFile("medium.bin", 1 << 20);
    ProgramRun run = Run(R"SH(
started
base=$(fds "$pid")
clients slow 80 /big.bin 6 "$T/slow.got" &
slow=$!
sleep 1
for i in $(seq 5); do
  timeout 20 bash -c "$(declare -f fetch); fetch 80 /medium.bin" > "$T/medium$i"
  timeout 20 bash -c "$(declare -f fetch); fetch 80 /index.html" > "$T/page$i"
done
t0=$(ticks "$pid"); sleep 2; echo "waiting_ticks=$(( $(ticks "$pid") - t0 ))"
echo "during=$(( $(fds "$pid") - base ))"
wait $slow
echo "left=$(( $(settle_fds "$pid" "$base") - base ))"
stop
)SH");
    for (int i = 1; i <= 5; ++i) {
        ExpectWhole("medium" + std::to_string(i), 1 << 20, run.strOutput);
        ExpectWhole("page" + std::to_string(i), 10, run.strOutput);
    }
    EXPECT_EQ(ReadFile(m_dir.Path() + "/slow.got").substr(0, 6), "HTTP/1") << run.strOutput;
    // Its socket, and its file while the rest does not fit in the socket's
    // buffers.
    long during = Number(run.strOutput, "during");
    EXPECT_TRUE(during == 1 || during == 2) << "the slow reader's connection is still open\n"
                                            << run.strOutput;
    // Two seconds are 200 ticks of one processor: a server polling a full
    // socket would use most of them.
    long ticks = Number(run.strOutput, "waiting_ticks");
    EXPECT_GE(ticks, 0) << run.strOutput;
    EXPECT_LT(ticks, 40) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "left"), 0) << run.strOutput;
}

// Forty downloads whose clients leave at once, after a little of the body,
// or with a reset: the server keeps serving and keeps no connection.
TEST_F(FaultScenario, ClientsVanishingMidDownload)
{
    MakeFile("big.bin", 4 << 20);
    ProgramRun run = Run(R"SH(
started
base=$(fds "$pid")
clients vanish 80 /big.bin 40
fetch 80 /big.bin > "$T/after"
echo "left=$(( $(settle_fds "$pid" "$base") - base ))"
stop
)SH");
    ExpectWhole("after", 4 << 20, run.strOutput);
    EXPECT_EQ(Number(run.strOutput, "left"), 0) << run.strOutput;
}

// Programs that never end, each with a child of its own: one that writes
// nothing, one that writes its head and waits, and one that writes without
// end. When the client leaves, the program and its child are gone, the
// program reaped (no zombie of the server), and its descriptors closed.
TEST_F(FaultScenario, EndlessProgramWhoseClientLeaves)
{
    const std::string t = m_dir.Path();
    auto endless = [&](const std::string& name, const std::string& loop) {
        MakeProgram("cgi-bin/" + name + ".exe",
            "#!/bin/sh\necho $$ > '" + t + "/" + name + ".pid'\nsleep 100000 &\necho $! > '" + t + "/" + name
                + ".child'\n" + loop);
    };
    endless("silent", "wait\n");
    endless("quiet", "printf 'Content-type: text/plain\\r\\n\\r\\nstarted\\n'\nwait\n");
    endless("chatty", "printf 'Content-type: text/plain\\r\\n\\r\\n'\nexec yes endless\n");
    ProgramRun run = Run(R"SH(
started
base=$(program_fds "$pid")
for name in silent quiet chatty; do
  rm -f "$T/$name.pid" "$T/$name.child"
  clients leave 80 "/cgi-bin/$name.exe" 1 | sed "s/^/$name./"
  program=$(cat "$T/$name.pid") child=$(cat "$T/$name.child")
  for i in $(seq 200); do [ -e "/proc/$program" ] || break; sleep 0.05; done
  pstate=$(sed 's/^.*) //' "/proc/$program/stat" 2>/dev/null | cut -c1)
  echo "$name.program=${pstate:-gone}"
  # The child's new parent may not reap it: a zombie is as ended as gone.
  for i in $(seq 200); do state=$(sed 's/^.*) //' "/proc/$child/stat" 2>/dev/null | cut -c1); [ -z "$state" ] || [ "$state" = Z ] && break; sleep 0.05; done
  echo "$name.child=${state:-gone}"
  # Left running by a faulty server: not left behind by the test.
  case "$pstate" in [SR]) kill -KILL "$program";; esac
  case "$state" in [SR]) kill -KILL "$child";; esac
done
echo "zombies=$(zombies_of "$pid" | wc -l)"
echo "left=$(( $(settle_fds "$pid" "$base") - base ))"
stop
)SH");
    for (const char* name : { "silent", "quiet", "chatty" }) {
        SCOPED_TRACE(name);
        std::string n(name);
        EXPECT_EQ(Value(run.strOutput, n + ".program"), "gone") << run.strOutput;
        std::string child = Value(run.strOutput, n + ".child");
        EXPECT_TRUE(child == "gone" || child == "Z") << run.strOutput;
    }
    EXPECT_GT(Number(run.strOutput, "chatty.read"), 0) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "zombies"), 0) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "left"), 0) << run.strOutput;
}

// A client shuts down its sending side while its answer streams in, takes
// what the program wrote, and goes while the program writes nothing more:
// with a reset, noticed at once, or quietly, which cannot be told from a
// client that waits and is noticed when the send limit (shortened here) has
// passed. Either way the program is stopped and every descriptor is back.
TEST_F(FaultScenario, HalfClosedClientLeavingASilentProgram)
{
    const std::string t = m_dir.Path();
    MakeProgram("cgi-bin/burst.exe",
        ShellProgram("echo $$ > '" + t + "/burst.pid'\nhead -c 8000000 /dev/zero\necho END-OF-BURST\nexec sleep 100000\n"));
    ProgramRun run = Run(R"SH(
export OSTRELIN_SEND_STALL_SECONDS=2
started
base=$(program_fds "$pid")
for mode in reset quiet; do
  rm -f "$T/burst.pid"
  clients halfclose 80 /cgi-bin/burst.exe $mode | sed "s/^/$mode./"
  program=$(cat "$T/burst.pid")
  for i in $(seq 300); do [ -e "/proc/$program" ] || break; sleep 0.05; done
  pstate=$(sed 's/^.*) //' "/proc/$program/stat" 2>/dev/null | cut -c1)
  echo "$mode.program=${pstate:-gone}"
  case "$pstate" in [SR]) kill -KILL "$program";; esac
  echo "$mode.left=$(( $(settle_fds "$pid" "$base") - base ))"
done
echo "zombies=$(zombies_of "$pid" | wc -l)"
stop
)SH");
    for (const char* mode : { "reset", "quiet" }) {
        SCOPED_TRACE(mode);
        std::string m(mode);
        EXPECT_EQ(Number(run.strOutput, m + ".burst"), 1) << run.strOutput;
        EXPECT_EQ(Value(run.strOutput, m + ".program"), "gone") << run.strOutput;
        EXPECT_EQ(Number(run.strOutput, m + ".left"), 0) << run.strOutput;
    }
    EXPECT_EQ(Number(run.strOutput, "zombies"), 0) << run.strOutput;
}

// A program writes 200 MB to a client that takes it more slowly than it is
// written: the output waits in the pipe, not in the server, whose resident
// memory stays flat, and the client gets every byte.
TEST_F(FaultScenario, ProgramWriting200MegabytesToASlowClient)
{
    MakeProgram("cgi-bin/big.exe", ShellProgram("exec head -c 200000000 /dev/zero\n"));
    ProgramRun run = Run(R"SH(
started
base=$(rss "$pid")
( peak=0; while [ ! -e "$T/done" ]; do r=$(rss "$pid"); [ "$r" -gt "$peak" ] && peak=$r; echo "$peak" > "$T/peak"; sleep 0.05; done ) &
sampler=$!
clients drain 80 /cgi-bin/big.exe 0.0005
touch "$T/done"; wait $sampler
echo "growth_kb=$(( $(cat "$T/peak") - base ))"
echo "zombies=$(zombies_of "$pid" | wc -l)"
stop
)SH");
    EXPECT_EQ(Value(run.strOutput, "status"), "HTTP/1.0 200 OK") << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "body"), 200000000) << run.strOutput;
    long growth = Number(run.strOutput, "growth_kb");
    EXPECT_GE(growth, 0) << run.strOutput;
    EXPECT_LT(growth, 32 * 1024) << "a server holding the output would grow by up to 200 MB\n"
                                 << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "zombies"), 0) << run.strOutput;
}

// Two thousand clients ask at once for programs and include pages (each run
// by the include program), so that hundreds of programs end within the same
// moment: every client gets its whole answer, and no program is left behind
// as a zombie of the server.
TEST_F(FaultScenario, TwoThousandProgramsAtOnce)
{
    CrowdOfPrograms("");
}

// The same where the system has no process descriptors: the ends of the
// programs come through one SIGCHLD handler for the whole server.
TEST_F(FaultScenario, TwoThousandProgramsAtOnceWithoutProcessDescriptors)
{
    CrowdOfPrograms(std::string(OSTRELIN_BINARY_DIR) + "/tests/without_pidfd");
}

// Five hundred program requests at once with four programs allowed at a time:
// the others wait their turn, and every client is answered in full (or, past
// the waiting room, refused with 503); never more than four run together.
TEST_F(FaultScenario, FiveHundredProgramsTakingTurns)
{
    const std::string t = m_dir.Path();
    m_dir.Write("site/ostrelin.ini", "[OPTIONS]\nhostName=default\nbrowser=none\nmaxPrograms=4\n");
    m_dir.MakeDir("running");
    MakeProgram("cgi-bin/turn.exe",
        ShellProgram("touch '" + t + "/running/'$$\nls '" + t + "/running' | wc -l >> '" + t
            + "/counts'\nsleep 0.01\nrm '" + t + "/running/'$$\necho PROGRAM-RAN\n"));
    ProgramRun run = Run(R"SH(
ulimit -n "$(ulimit -Hn)"
started
clients crowd 80 500 "$T/ready" "$T/go" /cgi-bin/turn.exe=PROGRAM-RAN > "$T/crowd" &
crowd=$!
wait_file "$T/ready"
touch "$T/go"; wait $crowd
cat "$T/crowd"
echo "most=$(sort -n "$T/counts" | tail -1)"
echo "runs=$(wc -l < "$T/counts")"
stop
)SH");
    const std::string program = "/cgi-bin/turn.exe";
    long whole = std::max(Number(run.strOutput, "complete[" + program + "]"), 0L);
    long refused = std::max(Number(run.strOutput, "answer[" + program + " 503 Service Unavailable]"), 0L);
    EXPECT_EQ(whole + refused, 500) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "runs"), whole) << run.strOutput;
    long most = Number(run.strOutput, "most");
    EXPECT_GE(most, 1) << run.strOutput;
    EXPECT_LE(most, 4) << run.strOutput;
}

// The server ends on TERM while programs run, each with a child of its own,
// whose answers have begun: none of them, nor any child, is left running.
TEST_F(FaultScenario, TermWithProgramsRunning)
{
    const std::string t = m_dir.Path();
    MakeProgram("cgi-bin/endless.exe",
        "#!/bin/sh\nprintf 'Content-type: text/plain\\r\\n\\r\\nstarted\\n'\nsleep 100000 &\necho $$ $! > '" + t
            + "/run.'$QUERY_STRING\nwait\n");
    ProgramRun run = Run(R"SH(
started
for i in 1 2 3; do clients leave 80 "/cgi-bin/endless.exe?$i" 30 > /dev/null & done
for i in 1 2 3; do wait_file "$T/run.$i"; done
sleep 0.2
stop
running=0
for i in 1 2 3; do
  for p in $(cat "$T/run.$i"); do
    for n in $(seq 100); do state=$(sed 's/^.*) //' "/proc/$p/stat" 2>/dev/null | cut -c1); [ -z "$state" ] || [ "$state" = Z ] && break; sleep 0.05; done
    # Left running by a faulty server: counted, and not left behind by the test.
    [ -n "$state" ] && [ "$state" != Z ] && { running=$((running + 1)); kill -KILL "$p"; }
  done
done
echo "running=$running"
)SH");
    EXPECT_EQ(Number(run.strOutput, "running"), 0) << run.strOutput;
}

// A client asks for a program in show mode whose output, echoing the query,
// would drive the server's terminal: on the terminal its controls appear as
// visible escapes, its text and line ends as they are.
TEST_F(FaultScenario, ShowModeOutputOnATerminal)
{
    MakeProgram("cgi-bin/echo.exe", "#!/bin/sh\nprintf 'shown: %s\\n' \"$1\"\nprintf 'bell\\a and title \\033]0;owned\\007\\n' >&2\n");
    ProgramRun run = Run(R"SH(
# The server on a terminal of its own, recorded by script.
(cd "$T/site" && exec script -qfec "exec '$PROGRAM'" "$T/terminal" </dev/null >/dev/null 2>&1) &
shown=$!
for i in $(seq 200); do grep -q ' serving ' "$T/terminal" 2>/dev/null && break; sleep 0.05; done
fetch 80 '/show_cgi/cgi-bin/echo.exe?%1B%5B2J%1B%5D0%3Bx%07' > "$T/answer"
for i in $(seq 100); do grep -q 'owned' "$T/terminal" && break; sleep 0.05; done
pid=$(pgrep -P "$shown")
tr -d '\r' < "$T/terminal" > "$T/lines"
echo "escaped=$(grep -c '^shown: \\x1b\[2J\\x1b\]0;x\\x07$' "$T/lines")"
echo "stderr_escaped=$(grep -c '^bell\\x07 and title \\x1b\]0;owned\\x07$' "$T/lines")"
echo "raw_escapes=$(grep -c "$(printf '\033')" "$T/lines")"
cat -A "$T/lines"
echo "answer=$(head -c 15 "$T/answer")"
kill -TERM "$pid"; wait "$shown"; echo "exit=$?"
)SH");
    EXPECT_EQ(Number(run.strOutput, "escaped"), 1) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "stderr_escaped"), 1) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "raw_escapes"), 0) << run.strOutput;
    EXPECT_EQ(Value(run.strOutput, "answer"), "HTTP/1.0 200 OK") << run.strOutput;
}

// With 64 descriptors and a hundred clients that all connect before they
// ask: the server keeps no more connections than its cap (three quarters of
// the descriptors), closing the oldest that have sent nothing to make room
// for new ones, and waits without spinning on its listening socket. When the
// crowd asks for a program and a page, each connection it kept gets an
// answer: 200, or 500 where no descriptors were left for the program's pipes,
// 503 where none was left to open the page. Once the clients have gone,
// programs and pages are served again and every descriptor is back.
TEST_F(FaultScenario, DescriptorLimitBelowTheClients)
{
    MakeProgram("cgi-bin/hello.exe", ShellProgram("echo PROGRAM-RAN\n"));
    ProgramRun run = Run(R"SH(
# The program starts under the lowered limit, as after "ulimit -n 64".
printf '#!/bin/sh\nulimit -n 64\nexec "%s" "$@"\n' "$PROGRAM" > "$T/limited"; chmod +x "$T/limited"
PROGRAM="$T/limited" started
base=$(program_fds "$pid")
clients crowd 80 100 "$T/ready" "$T/go" /cgi-bin/hello.exe=PROGRAM-RAN /index.html=HOME-PAGE > "$T/crowd" &
crowd=$!
wait_file "$T/ready"
for i in $(seq 100); do [ "$(fds "$pid")" -ge $((base + 48)) ] && break; sleep 0.05; done
echo "taken=$(fds "$pid")"
t0=$(ticks "$pid"); sleep 2; echo "waiting_ticks=$(( $(ticks "$pid") - t0 ))"
touch "$T/go"; wait $crowd
cat "$T/crowd"
echo "left=$(( $(settle_fds "$pid" "$base") - base ))"
fetch 80 /cgi-bin/hello.exe > "$T/program"
fetch 80 /index.html > "$T/page"
echo "zombies=$(zombies_of "$pid" | wc -l)"
stop
)SH");
    EXPECT_LE(Number(run.strOutput, "taken"), 64) << run.strOutput;
    long ticks = Number(run.strOutput, "waiting_ticks");
    EXPECT_GE(ticks, 0) << run.strOutput;
    EXPECT_LT(ticks, 40) << "two seconds are 200 ticks: the server spun on its listening socket\n"
                         << run.strOutput;

    // Programs need descriptors for their pipes, pages for their files.
    const std::string program = "/cgi-bin/hello.exe", page = "/index.html";
    long ran = std::max(Number(run.strOutput, "answer[" + program + " 200 OK]"), 0L);
    long refused = std::max(Number(run.strOutput, "answer[" + program + " 500 Internal Server Error]"), 0L);
    long served = std::max(Number(run.strOutput, "answer[" + page + " 200 OK]"), 0L);
    long unopened = std::max(Number(run.strOutput, "answer[" + page + " 503 Service Unavailable]"), 0L);
    long shed = std::max(Number(run.strOutput, "answer[" + program + " no answer]"), 0L)
        + std::max(Number(run.strOutput, "answer[" + page + " no answer]"), 0L);
    EXPECT_GE(ran + refused + served + unopened, 48) << "every connection kept has an answer\n"
                                                     << run.strOutput;
    EXPECT_EQ(ran + refused + served + unopened + shed, 100) << run.strOutput;
    EXPECT_EQ(std::max(Number(run.strOutput, "complete[" + program + "]"), 0L), ran) << run.strOutput;
    EXPECT_EQ(std::max(Number(run.strOutput, "complete[" + page + "]"), 0L), served) << run.strOutput;

    EXPECT_EQ(Number(run.strOutput, "left"), 0) << run.strOutput;
    std::string after = ReadFile(m_dir.Path() + "/program");
    EXPECT_EQ(after.rfind("HTTP/1.0 200 OK\r\n", 0), 0u) << after;
    EXPECT_NE(after.find("PROGRAM-RAN"), std::string::npos) << after;
    ExpectWhole("page", 10, run.strOutput);
    EXPECT_EQ(Number(run.strOutput, "zombies"), 0) << run.strOutput;
}

// A thousand slow clients, each dripping its head and coming back when it is
// closed, against a server limited to 256 descriptors: the server keeps its
// cap of connections by closing the oldest unfinished ones, so that a normal
// client is answered while they go on. (The time it waits is shown by the
// load harness; here it only has to be answered.)
TEST_F(FaultScenario, ThousandSlowClientsAndANormalOne)
{
    ProgramRun run = Run(R"SH(
printf '#!/bin/sh\nulimit -n 256\nexec "%s" "$@"\n' "$PROGRAM" > "$T/limited"; chmod +x "$T/limited"
PROGRAM="$T/limited" started
clients slowloris 80 1000 12 "$T/ready" &
slow=$!
wait_file "$T/ready"
sleep 1
for i in $(seq 5); do
  t0=$(date +%s%N)
  timeout 10 bash -c "$(declare -f fetch); fetch 80 /index.html" > "$T/normal$i"
  echo "normal_ms=$(( ($(date +%s%N) - t0) / 1000000 ))"
  sleep 0.5
done
wait $slow
stop
)SH");
    for (int i = 1; i <= 5; ++i)
        ExpectWhole("normal" + std::to_string(i), 10, run.strOutput);
    EXPECT_GT(Number(run.strOutput, "reopened"), 0) << "the server closed slow clients to make room\n"
                                                    << run.strOutput;
}

// Sixteen unfinished POSTs of 64 MiB each, half to a program and half to a
// page that does not exist: the program's bodies go to files without names in
// $TMPDIR, the others are answered before their bodies are read, and the
// server's resident memory stays small. A whole body of 64 MiB reaches the
// program intact.
TEST_F(FaultScenario, SixteenUnfinishedLargeBodies)
{
    MakeProgram("cgi-bin/count.bat", ShellProgram("wc -c\n"));
    ProgramRun run = Run(R"SH(
mkdir "$T/tmp"; export TMPDIR="$T/tmp"
started
clients bodies 80 16 $((64 << 20)) "$T/ready" "$T/release" /cgi-bin/count.bat /missing.html &
bodies=$!
wait_file "$T/ready"
echo "rss_kb=$(rss "$pid")"
echo "names=$(ls -A "$T/tmp" | wc -l)"
touch "$T/release"; wait $bodies
clients post 80 /cgi-bin/count.bat $((64 << 20))
stop
)SH");
    EXPECT_EQ(Number(run.strOutput, "answered_early"), 8) << run.strOutput;
    long rss = Number(run.strOutput, "rss_kb");
    EXPECT_GT(rss, 0) << run.strOutput;
    EXPECT_LT(rss, 100 * 1000) << "a server holding the bodies would pass 500 MB\n"
                               << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "names"), 0) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "posted"), 64 << 20) << run.strOutput;
}

// Listings of a folder of 100,000 names, four at a time, while a page is
// asked for every 10 ms from before the folder's first request on: the
// listings are built away from the loop, and so are the folder's names that
// the first request, looking for a default page without regard to case, must
// read. The page keeps being answered meanwhile. (How long it waits is
// reported; the load harness shows it too.)
TEST_F(FaultScenario, HundredThousandNameListingWhileAPageIsFetched)
{
    m_dir.Write("site/ostrelin.ini", "[OPTIONS]\nhostName=default\nbrowser=none\n");
    ProgramRun run = Run(R"SH(
mkdir "$T/site/big" && (cd "$T/site/big" && seq -w 100000 | sed 's/$/.txt/' | xargs touch)
started
clients ticker 80 /index.html HOME-PAGE 10 "$T/stop" "$T/ticking" > "$T/ticker" &
ticker=$!
wait_file "$T/ticking"
t0=$(loop_us "$pid")
exec 3<>/dev/tcp/127.0.0.1/80; printf 'HEAD /big/ HTTP/1.0\r\n\r\n' >&3; head -1 <&3 | sed 's/^/first_head=/'; exec 3<&-
echo "first_request_loop_us=$(( $(loop_us "$pid") - t0 ))"
clients listings 80 /big/ 4 3 100001
touch "$T/stop"; wait $ticker
cat "$T/ticker"
stop
)SH");
    EXPECT_EQ(Value(run.strOutput, "first_head"), "HTTP/1.0 200 OK\r") << run.strOutput;
    // Reading 100,000 names costs the reader 20 to 400 ms of processor time;
    // the loop's own share of the first request is a fraction of one.
    long loopUs = Number(run.strOutput, "first_request_loop_us");
    EXPECT_GE(loopUs, 0) << run.strOutput;
    EXPECT_LT(loopUs, 5000) << "the loop read the folder's names itself\n"
                            << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "listings_complete"), 12) << run.strOutput;
    long ticks = Number(run.strOutput, "ticks");
    EXPECT_GT(ticks, 0) << run.strOutput;
    EXPECT_EQ(Number(run.strOutput, "whole"), ticks) << run.strOutput;
    std::printf("page every 10 ms from the folder's first request on: %ld answers, slowest %s ms, 99th percentile %s "
                "ms; the loop's processor time for the first request: %ld us\n",
        ticks, Value(run.strOutput, "slowest_ms").c_str(), Value(run.strOutput, "p99_ms").c_str(), loopUs);
}

// A FIFO where the registry store should be: the program starts and serves
// without waiting for a writer, says what is wrong, and leaves the FIFO alone.
TEST_F(FaultScenario, FifoAsRegistryStore)
{
    ProgramRun run = Run(R"SH(
mkfifo "$OSTRELIN_REGISTRY"
started
fetch 80 /index.html > "$T/page"
stop
[ -p "$OSTRELIN_REGISTRY" ] && echo "fifo=kept"
grep -c "is not a regular file" "$T/site.err" | sed 's/^/reported=/'
)SH");
    ExpectWhole("page", 10, run.strOutput);
    EXPECT_EQ(Value(run.strOutput, "fifo"), "kept") << run.strOutput;
    EXPECT_GE(Number(run.strOutput, "reported"), 1) << run.strOutput;
}

} // namespace
