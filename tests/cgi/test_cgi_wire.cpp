// Programs run for requests on a real loopback socket: what they receive
// (environment, arguments, body, working folder, descriptors), what the client
// receives back, and what happens to a program whose client goes away.

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "support/cgi_fixture.h"
#include "cgi/cgi_globals.h"
#include "cgi/cgi_run.h"
#include "http/connection_timeouts.h"
#include "http/request_socket.h"
#include "platform/process.h"
#include "support/scoped_environment.h"
#include "support/stderr_capture.h"

namespace {

// Builds the form /proc/<pid>/environ has: a NUL after each entry, the last one included. The NUL
// is added as a char, because a string literal holding it would append nothing.
std::string EnvBlock(const std::vector<std::string>& entries)
{
    std::string block;
    for (const std::string& entry : entries)
        block += entry + '\0';
    return block;
}

// Signal 0 delivers nothing and only asks whether the process exists. A failure other than ESRCH,
// such as a lack of permission, means it is still there.
bool ProcessGone(pid_t pid)
{
    if (kill(pid, 0) != 0)
        return errno == ESRCH;
    // A child of the program is reaped by whoever adopted it; until then it is
    // a zombie, which runs nothing.
    std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The line reads like "42 (sh) Z 1 ...". The name may itself hold spaces or parentheses, so
    // the last ')' is the one that closes it, and the state letter stands two characters further
    // on.
    size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// $$ is the shell's own process, and its environ file shows the block it was started with, before
// the shell adds or changes variables. The output therefore has exactly the server's entries in
// the server's order.
constexpr const char* kEnvProgram = "printf 'Content-type: text/plain\\r\\n\\r\\n'\ncat /proc/$$/environ\n";

class CgiWire : public CgiFixture {
protected:
    void SetUp() override
    {
        // Temporary folders are made from TEMP and TMP, so they must exist and
        // are put back afterwards.
        m_environment.Set("TEMP", m_work.Path() + "/temp");
        m_environment.Set("TMP", m_work.Path() + "/tmp");
        m_work.MakeDir("temp");
        m_work.MakeDir("tmp");
        // With these three unset the expected block is the same on each machine: COMSPEC and
        // WINDIR come out empty, and PERL5LIB holds only the server's own folders.
        m_environment.Unset("WINDIR");
        m_environment.Unset("COMSPEC");
        m_environment.Unset("PERL5LIB");
        // The base set-up runs after the environment is prepared, and TearDown undoes the two in
        // the opposite order.
        CgiFixture::SetUp();
    }

    void TearDown() override
    {
        CgiFixture::TearDown();
        m_environment.Restore();
    }

    std::string Answer200(const std::string& output) const { return StatusHead("200 OK") + output; }

    ScopedEnvironment m_environment;
};

} // namespace

TEST_F(CgiWire, EnvironmentOfPostWithExtraPath)
{
    WriteProgram("cgi-bin/env.bat", kEnvProgram);
    std::string request = "POST /cgi-bin/env.bat/extra/more?a+b%21 HTTP/1.1\r\n"
                          "User-Agent: probe/1.0\r\n"
                          "Accept: */*\r\n"
                          "XA: 2\r\n"
                          "X-A: 1\r\n"
                          "Proxy: http://evil.example:3128/\r\n"
                          "Bad.Name: x\r\n"
                          "Content-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: 5\r\n"
                          "\r\nhello";
    std::string root = m_site.Path();
    std::string expected = EnvBlock({
        "COMSPEC=",
        "CONTENT_LENGTH=5",
        "CONTENT_TYPE=application/x-www-form-urlencoded",
        "DOCUMENT_ROOT=" + root,
        "GATEWAY_INTERFACE=CGI/1.1",
        "HTTP_ACCEPT=*/*",
        "HTTP_CONTENT_LENGTH=5",
        "HTTP_CONTENT_TYPE=application/x-www-form-urlencoded",
        "HTTP_USER_AGENT=probe/1.0",
        "HTTP_X_A=1",
        "HTTP_XA=2",
        std::string("PATH=") + std::getenv("PATH"),
        "PATH_INFO=/extra/more",
        "PATH_TRANSLATED=" + root + "/extra/more",
        "PERL5LIB=/usr/lib:/usr/lib/site:/usr/site/lib:",
        "QUERY_STRING=a+b%21",
        "REMOTE_ADDR=127.0.0.1",
        "REQUEST_METHOD=POST",
        "SCRIPT_NAME=/cgi-bin/env.bat/extra/more",
        "SERVER_NAME=testhost",
        "SERVER_PORT=" + std::to_string(m_nPort),
        "SERVER_PROTOCOL=HTTP/1.0",
        "SERVER_SOFTWARE=MS-MFC-Ostrelin/1.0",
        "TEMP=" + m_work.Path() + "/temp",
        "TMP=" + m_work.Path() + "/tmp",
        "WINDIR=",
    });
    EXPECT_EQ(Ask(request).strAnswer, Answer200("Content-type: text/plain\r\n\r\n" + expected));
}

TEST_F(CgiWire, EnvironmentOfGetHasNoBodyOrPathVariables)
{
    WriteProgram("cgi-bin/env.bat", kEnvProgram);
    // Set after the fixture has started, so the value can only be found if the variable is read
    // when the program is launched. It is appended to the server's own folders.
    setenv("PERL5LIB", "/home/lib", 1);
    std::string answer = Get("/cgi-bin/env.bat");
    unsetenv("PERL5LIB");
    std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
    body = body.substr(body.find("\r\n\r\n") + 4);
    // The NUL in front ties a match to the start of an entry; without it CONTENT_LENGTH= would
    // also be found inside HTTP_CONTENT_LENGTH=. The length 1 is needed because a string made from
    // "\0" alone is empty. Below, the NUL at the end makes "QUERY_STRING=" mean an empty value and
    // not just any value.
    for (const char* absent : { "CONTENT_LENGTH=", "CONTENT_TYPE=", "PATH_INFO=", "PATH_TRANSLATED=" })
        EXPECT_EQ(body.find(std::string("\0", 1) + absent), std::string::npos) << absent;
    for (const char* present : { "QUERY_STRING=", "REQUEST_METHOD=GET", "SCRIPT_NAME=/cgi-bin/env.bat",
             "PERL5LIB=/usr/lib:/usr/lib/site:/usr/site/lib:/home/lib" })
        EXPECT_NE(body.find(std::string("\0", 1) + present + '\0'), std::string::npos) << present;
}

// The words reach the program as argv entries: nothing in them is ever
// interpreted by a shell, neither for a shell program nor for a Perl script.
TEST_F(CgiWire, QueryWordsArriveAsPlainArguments)
{
    WriteTextProgram("cgi-bin/args.bat", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n");
    WriteProgram("cgi-bin/args.pl", "print \"Content-type: text/plain\\r\\n\\r\\n\";\nprint \"[$_]\\n\" for @ARGV;\n");
    struct Row {
        const char* query;
        const char* lines;
    };
    // The query is split at each + first and decoded afterwards: "a+b%21" gives "a" and "b!". A
    // decoded tab or newline therefore stays inside its word, and quotes group nothing. The row
    // "-e+-c" shows that words after the script's name are not taken as switches by the
    // interpreter.
    const Row rows[] = {
        { "a+b%21", "[a]\n[b!]\n" },
        { "%22quoted+words%22", "[\"quoted]\n[words\"]\n" },
        { "x%3Btouch+pwned1%3B", "[x;touch]\n[pwned1;]\n" },
        { "%24(touch+pwned2)", "[$(touch]\n[pwned2)]\n" },
        { "%60touch%09pwned3%60", "[`touch\tpwned3`]\n" },
        { "one%0Atouch%09pwned4", "[one\ntouch\tpwned4]\n" },
        { "%3Epwned5+%7C+cat", "[>pwned5]\n[|]\n[cat]\n" },
        { "-e+-c", "[-e]\n[-c]\n" },
    };
    for (const char* program : { "/cgi-bin/args.bat", "/cgi-bin/args.pl" })
        for (const Row& row : rows)
            EXPECT_EQ(Get(std::string(program) + "?" + row.query),
                Answer200(std::string("Content-type: text/plain\r\n\r\n") + row.lines))
                << program << "?" << row.query;
    // A shell that interpreted one of the words would run touch, or follow the redirection, and
    // leave a file behind. Programs run in their own folder, so that is the first place to look.
    for (const char* name : { "pwned1", "pwned2", "pwned3", "pwned4", "pwned5" }) {
        EXPECT_NE(access((m_site.Path() + "/cgi-bin/" + name).c_str(), F_OK), 0) << name;
        EXPECT_NE(access((m_work.Path() + "/" + name).c_str(), F_OK), 0) << name;
    }
}

// A body larger than the pipe goes in as the program takes it; one larger
// than the server keeps in memory is read by the program from its file.
TEST_F(CgiWire, BodyLargerThanThePipeArrivesExactly)
{
    WriteTextProgram("cgi-bin/echo.bat", "cat\n");
    for (int size : { 300 * 1024, 3 * 1024 * 1024 + 5 }) {
        std::string body;
        for (int i = 0; i < size; ++i)
            body += static_cast<char>((i * 7 + i / 251) & 0xFF);
        std::string request = "POST /cgi-bin/echo.bat HTTP/1.0\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
        // cat ends only at the end of its input, so the body is followed by it.
        EXPECT_TRUE(Ask(request).strAnswer == Answer200("Content-type: text/plain\r\n\r\n" + body)) << size;
    }
}

// A body has a time limit that grows with what has come: one that keeps
// coming at the minimum rate is served however long it takes, one that comes
// more slowly is dropped without an answer and its program never runs.
TEST_F(CgiWire, BodyMustKeepAMinimumRate)
{
    CConnectionLimits saved = ConnectionLimits();
    ConnectionLimits() = { 60000, 60000, 300000, 600, 100 };
    WriteTextProgram("cgi-bin/count.bat", "wc -c\n");
    // 300 bytes in 1.5 s: 200 bytes a second, twice the minimum.
    RawExchange steady = Ask("POST /cgi-bin/count.bat HTTP/1.0\r\nContent-Length: 300\r\n\r\n" + std::string(300, 's'), 10, 50);
    EXPECT_EQ(steady.strAnswer, Answer200("Content-type: text/plain\r\n\r\n300\n"));
    // 20 bytes a second, a fifth of the minimum: dropped within the sweep
    // after its time is up.
    RawExchange slow = WithClient([&] {
        RawExchange r;
        int fd = ConnectLoopback(m_nPort);
        SendAll(fd, "POST /cgi-bin/count.bat HTTP/1.0\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 200; ++i) {
            char c;
            if (!SendAll(fd, "b") || recv(fd, &c, 1, MSG_DONTWAIT) == 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        r.strAnswer = ReadAll(fd, &r.bReset);
        close(fd);
        return r;
    });
    ConnectionLimits() = saved;
    EXPECT_EQ(slow.strAnswer, "");
    EXPECT_TRUE(RunUntil([] { return CRequestSocket::LiveCount() == 0; }));
}

// The program writes a megabyte before it reads a megabyte: its output must
// keep being read while its input is written.
TEST_F(CgiWire, OutputBeforeInputDoesNotDeadlock)
{
    // The numbers take 938895 bytes, far more than a pipe holds, so seq blocks until the server
    // reads. Only then does wc start on the input, and its count proves that the whole body
    // arrived.
    WriteTextProgram("cgi-bin/seq.bat", "seq 1 150000\nwc -c\n");
    std::string numbers;
    for (int i = 1; i <= 150000; ++i)
        numbers += std::to_string(i) + "\n";
    std::string body(1000000, 'q');
    std::string request = "POST /cgi-bin/seq.bat HTTP/1.0\r\nContent-Length: 1000000\r\n\r\n" + body;
    EXPECT_EQ(Ask(request).strAnswer, Answer200("Content-type: text/plain\r\n\r\n" + numbers + "1000000\n"));
}

TEST_F(CgiWire, AnswerFollowsTheFirstPiece)
{
    // A null commands field reuses the program an earlier row wrote under the same name, so the
    // order of the loc.bat rows matters.
    struct Row {
        const char* name;
        const char* commands;
        const char* url;
        bool debugSwitch;
        std::string expected; // after the status head
    };
    const std::string location = "Location: /moved.html\r\n\r\n";
    const std::string textHead = "Content-type: text/plain\r\n\r\n";
    const std::string html = "Content-type: text/html\r\n\r\n<p>hi</p>\n";
    // The output must begin with exactly "Location: ", ten bytes with the capital and the space,
    // to turn the status into 302; lower.bat and nospace.bat miss it and stay at 200. A Status
    // line is passed on without changing the server's status. Debug mode puts a text head in front
    // and does not redirect. Errors written to stderr join the output in order.
    const Row rows[] = {
        { "page.bat", "printf 'Content-type: text/html\\r\\n\\r\\n<p>hi</p>\\n'", "/cgi-bin/page.bat", false, html },
        { "loc.bat", "printf 'Location: /moved.html\\r\\n\\r\\n'", "/cgi-bin/loc.bat", false, location },
        { "loc.bat", nullptr, "/debug_cgi/cgi-bin/loc.bat", false, textHead + location },
        { "loc.bat", nullptr, "/cgi-bin/loc.bat", true, textHead + location },
        { "lower.bat", "printf 'location: /x\\r\\n\\r\\n'", "/cgi-bin/lower.bat", false, "location: /x\r\n\r\n" },
        { "nospace.bat", "printf 'Location:/x\\r\\n\\r\\n'", "/cgi-bin/nospace.bat", false, "Location:/x\r\n\r\n" },
        { "status.bat", "printf 'Status: 404 Not Found\\r\\nContent-type: text/plain\\r\\n\\r\\ngone\\n'",
            "/cgi-bin/status.bat", false, "Status: 404 Not Found\r\nContent-type: text/plain\r\n\r\ngone\n" },
        // Ten bytes decide, however the program splits them.
        { "slow.bat", "printf 'Loc'; sleep 0.3; printf 'ation: /x\\r\\n\\r\\n'", "/cgi-bin/slow.bat", false, "Location: /x\r\n\r\n" },
        { "silent.bat", "exit 0", "/cgi-bin/silent.bat", false, "" },
        { "mixed.bat", "echo one; echo two >&2; echo three", "/cgi-bin/mixed.bat", false, "one\ntwo\nthree\n" },
    };
    for (const Row& row : rows) {
        if (row.commands)
            WriteProgram(std::string("cgi-bin/") + row.name, std::string(row.commands) + "\n");
        // Assigned for every row, so the one row that turns the switch on does not affect those
        // after it.
        g_bDebugCgi = row.debugSwitch;
        // rfind from position 0 can match only at the very start of the text.
        bool redirect = !row.debugSwitch && row.expected.rfind("Location: ", 0) == 0 && std::string(row.url).find("debug") == std::string::npos;
        EXPECT_EQ(Get(row.url), StatusHead(redirect ? "302 Redirection" : "200 OK") + row.expected) << row.url;
    }
}

TEST_F(CgiWire, HeadRunsTheProgramAndSendsAllItsOutput)
{
    WriteTextProgram("cgi-bin/hello.bat", "echo hello\n");
    // A folder listing answers HEAD with the head alone; a program's output is passed on whole.
    EXPECT_EQ(Ask("HEAD /cgi-bin/hello.bat HTTP/1.0\r\n\r\n").strAnswer, Answer200("Content-type: text/plain\r\n\r\nhello\n"));
}

TEST_F(CgiWire, WorkingFolderIsTheProgramsFolder)
{
    m_site.Write("cgi-bin/data.txt", "beside the program\n");
    WriteTextProgram("cgi-bin/read.bat", "cat data.txt\n");
    EXPECT_EQ(Get("/cgi-bin/read.bat"), Answer200("Content-type: text/plain\r\n\r\nbeside the program\n"));
}

TEST_F(CgiWire, DefaultProgramOfAFolder)
{
    // SCRIPT_NAME is the URL as requested, "/app/", and does not name the default.pl that was
    // chosen for it.
    WriteProgram("app/default.pl", "print \"Content-type: text/plain\\r\\n\\r\\n$ENV{SCRIPT_NAME}\\n\";\n");
    EXPECT_EQ(Get("/app/"), Answer200("Content-type: text/plain\r\n\r\n/app/\n"));
}

// Show mode: the output goes to the server's own terminal, and the client gets
// the status head alone once the program has ended.
TEST_F(CgiWire, ShowModeWritesToTheServersTerminal)
{
    WriteTextProgram("cgi-bin/shown.bat", "echo shown output\n");
    std::string terminal = m_work.Write("terminal.txt", "");
    // Text still buffered for the real terminal must leave before descriptor 1 changes, or it
    // would end up in the file.
    fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    int file = open(terminal.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(file, 0);
    // The copy made by dup2 does not carry the close-on-exec flag of the original, so programs
    // started by the server can inherit it.
    dup2(file, STDOUT_FILENO);
    close(file);

    // Show mode is reached in three ways: by the URL, by the URL together with debug mode, and by
    // the global switch. The runs share one open file and its offset, so their outputs follow one
    // another.
    std::string plain = Get("/show_cgi/cgi-bin/shown.bat");
    std::string debug = Get("/show_cgi/debug_cgi/cgi-bin/shown.bat");
    g_bShowCgi = true;
    std::string bySwitch = Get("/cgi-bin/shown.bat");

    // The terminal comes back before the first expectation, so that a failure message is printed
    // there and not into the file.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    EXPECT_EQ(plain, StatusHead("200 OK"));
    EXPECT_EQ(debug, StatusHead("200 OK") + "Content-type: text/plain\r\n\r\n");
    EXPECT_EQ(bySwitch, StatusHead("200 OK"));
    std::string once = "Content-type: text/plain\r\n\r\nshown output\n";
    // The text head that debug mode adds goes to the client alone, so the terminal receives the
    // same text from all three runs.
    EXPECT_EQ(ReadFile(terminal), once + once + once);
}

// The client gets a bare 500; the reason goes to the terminal, once for each
// failure in a row.
TEST_F(CgiWire, LaunchesThatCannotRun)
{
    WriteProgram("cgi-bin/lib.dll", "not a program\n");
    WriteProgram("cgi-bin/script.pl", "print \"Content-type: text/plain\\r\\n\\r\\n\";\n");
    m_site.Write("cgi-bin/plain.exe", "#!/bin/sh\necho not executable\n");
    // clang-format off
    WriteProgram("cgi-bin/noshebang.exe", std::string("\x7f" "ELF broken", 11));
    // clang-format on
    m_site.Write("page.shtml", "<!--#echo var=\"DATE_LOCAL\" -->\n");
    StandardErrorCapture terminal(m_work.Path() + "/terminal");

    EXPECT_EQ(Get("/cgi-bin/lib.dll"), ErrorAnswer("501 Not Implemented"));
    EXPECT_EQ(Get("/cgi-bin/lib.dll?x"), ErrorAnswer("501 Not Implemented"));
    EXPECT_EQ(Get("/cgi-bin/plain.exe"), ErrorAnswer("500 Internal Server Error"));
    EXPECT_EQ(Get("/cgi-bin/noshebang.exe"), ErrorAnswer("500 Internal Server Error"));
    EXPECT_EQ(Get("/page.shtml"), ErrorAnswer("500 Internal Server Error")) << "no ssi.exe in the root";
    WriteSettings("perlDirectory=/nonexistent/perl\n");
    EXPECT_EQ(Get("/cgi-bin/script.pl"), ErrorAnswer("500 Internal Server Error"));
    EXPECT_EQ(Ask("POST /cgi-bin/script.pl HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc").strAnswer,
        ErrorAnswer("500 Internal Server Error"));
    EXPECT_EQ(Get("/cgi-bin/plain.exe"), ErrorAnswer("500 Internal Server Error"));

    std::string site = m_site.Path();
    // clang-format off
    EXPECT_EQ(terminal.Stop(),
        "Ostrelin Server: Cannot run /cgi-bin/plain.exe: " + site + "/cgi-bin/plain.exe is not executable\n"
        "Ostrelin Server: Cannot run /cgi-bin/noshebang.exe: " + site
            + "/cgi-bin/noshebang.exe is not a program this system can run\n"
              "Ostrelin Server: Cannot run /page.shtml: no ssi.exe in the root folder, and none installed with the "
              "server\n"
              "Ostrelin Server: Cannot run /cgi-bin/script.pl: /nonexistent/perl/bin/perl not found\n"
              "Ostrelin Server: Cannot run /cgi-bin/plain.exe: "
            + site + "/cgi-bin/plain.exe is not executable\n");
    // clang-format on
}

// A script written on Windows (CR LF line ends, the Windows interpreter's path
// in its first line) runs with the system's Perl when the site brings none and
// no Perl folder is set.
TEST_F(CgiWire, WindowsPerlScriptRunsWithTheSystemsPerl)
{
    WriteSettings("");
    WriteProgram("cgi-bin/hello.pl",
        "#!c:/perl/bin/perl.exe\r\nprint \"Content-type: text/plain\\r\\n\\r\\n\";\r\nprint \"hello $^X\\n\";\r\n");
    std::string interpreter = FindProgramOnPath("perl");
    ASSERT_FALSE(interpreter.empty());
    EXPECT_EQ(Get("/cgi-bin/hello.pl"), Answer200("Content-type: text/plain\r\n\r\nhello " + interpreter + "\n"));
}

// A program that never writes and never ends holds up nobody, and is killed
// with its children when its client goes; so are the children of a program
// that has ended while they still hold its output.
TEST_F(CgiWire, ClientThatLeavesTakesItsProgramAlong)
{
    // The first program stays alive and writes nothing. The second ends at once, but its sleep has
    // inherited the output and holds it open, so the server sees no end of output. $! is the child
    // and $$ the program itself.
    const char* programs[] = {
        "sleep 1000 &\necho $! > child.pid\necho $$ > program.pid\nwait\n",
        "printf 'Content-type: text/plain\\r\\n\\r\\npartial\\n'\n"
        "sleep 1000 &\necho $! > child.pid\necho $$ > program.pid\n",
    };
    m_site.Write("static.txt", "served meanwhile\n");
    std::string folder = m_site.Path() + "/cgi-bin/";
    for (const char* text : programs) {
        // The pid files of the round before must go first, or WaitForFile would find them and the
        // test would watch the wrong processes.
        unlink((folder + "program.pid").c_str());
        unlink((folder + "child.pid").c_str());
        WriteProgram("cgi-bin/stuck.bat", text);

        auto [program, child, other] = WithClient([&] {
            int fd = ConnectLoopback(m_nPort);
            SendAll(fd, "GET /cgi-bin/stuck.bat HTTP/1.0\r\n\r\n");
            std::string programPid = WaitForFile(folder + "program.pid");
            std::string childPid = WaitForFile(folder + "child.pid");
            // Answered while the first connection is still open and its program hangs, which shows
            // that the server is not blocked by it.
            RawExchange meanwhile = Exchange(m_nPort, "GET /static.txt HTTP/1.0\r\n\r\n");
            close(fd);
            return std::make_tuple(std::atoi(programPid.c_str()), std::atoi(childPid.c_str()), meanwhile.strAnswer);
        });
        // atoi gives 0 for unreadable text, and kill with pid 0 addresses the test's own process
        // group, so the checks below would mean nothing.
        ASSERT_GT(program, 0);
        ASSERT_GT(child, 0);
        EXPECT_NE(other.find("served meanwhile"), std::string::npos);
        EXPECT_TRUE(RunUntil([] { return CCgiRun::LiveCount() == 0 && CRequestSocket::LiveCount() == 0; }));
        EXPECT_TRUE(ProcessGone(program)) << text;
        // The program must be gone as soon as no run is left, but its child is reaped by another
        // process at a time of its own, so this check is repeated.
        EXPECT_TRUE(RunUntil([&] { return ProcessGone(child); })) << text;
    }
}

// A client shuts down its sending side while its answer is being sent (the
// program's burst fills the connection), takes the burst, and goes while the
// program writes nothing more. Whether it leaves with a reset or quietly, the
// connection goes and the program with it: at once on a reset, within the
// send limit otherwise, since a client that is gone cannot be told from one
// that waits.
TEST_F(CgiWire, SilentProgramWhoseHalfClosedClientGoesIsStopped)
{
    CConnectionLimits saved = ConnectionLimits();
    std::string folder = m_site.Path() + "/cgi-bin/";
    WriteTextProgram("cgi-bin/burst.bat", "head -c 8000000 /dev/zero\necho END-OF-BURST\necho $$ > program.pid\nexec sleep 1000\n");
    for (bool reset : { true, false }) {
        SCOPED_TRACE(reset ? "the client resets" : "the client leaves quietly");
        // Only the watch for the reset can end the first; the second needs
        // the limit.
        ConnectionLimits().nSendStalledMs = reset ? 600 * 1000 : 500;
        unlink((folder + "program.pid").c_str());
        auto [program, tail] = WithClient([&] {
            int fd = ConnectLoopback(m_nPort);
            int window = 65536;
            setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &window, sizeof window);
            SendAll(fd, "GET /cgi-bin/burst.bat HTTP/1.0\r\n\r\n");
            // Once what waits here stops growing, the connection is full and
            // the server is sending, not waiting for the program.
            for (int i = 0, queued = 0, steady = 0; i < 500 && steady < 5; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                int now = 0;
                ioctl(fd, FIONREAD, &now);
                steady = now == queued && now > 0 ? steady + 1 : 0;
                queued = now;
            }
            shutdown(fd, SHUT_WR);
            std::string got, tailText;
            char buf[65536];
            while (got.find("END-OF-BURST\n") == std::string::npos) {
                ssize_t n = recv(fd, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                got.append(buf, static_cast<size_t>(n));
                if (got.size() > 64)
                    got.erase(0, got.size() - 64);
            }
            std::string programPid = WaitForFile(folder + "program.pid");
            if (reset) {
                linger hard { 1, 0 };
                setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            close(fd);
            return std::make_pair(std::atoi(programPid.c_str()), got);
        });
        ASSERT_GT(program, 0);
        EXPECT_NE(tail.find("END-OF-BURST\n"), std::string::npos) << "the burst arrived whole";
        EXPECT_TRUE(RunUntil([] { return CCgiRun::LiveCount() == 0 && CRequestSocket::LiveCount() == 0; }));
        EXPECT_TRUE(ProcessGone(program));
    }
    ConnectionLimits() = saved;
}

// A program inherits its standard descriptors and nothing else: not the
// listening socket, not other clients' connections, not the pipes of another
// program, not what the server itself inherited.
TEST_F(CgiWire, ProgramInheritsOnlyItsStandardDescriptors)
{
    WriteProgram("cgi-bin/stuck.bat", "echo $$ > program.pid\nexec sleep 1000\n");
    // Reading /proc/self/fd opens one more descriptor, for the folder itself. Its link points into
    // /proc, and the filter on readlink drops it.
    WriteProgram("cgi-bin/fds.pl",
        "print \"Content-type: text/plain\\r\\n\\r\\n\";\n"
        "opendir my $d, '/proc/self/fd' or die;\n"
        "my @fds = sort { $a <=> $b } grep { /^\\d+$/ && readlink(\"/proc/self/fd/$_\") !~ m{^/proc/} } readdir $d;\n"
        "print join(' ', @fds), \"\\n\";\n");
    std::string folder = m_site.Path() + "/cgi-bin/";

    std::string answer = WithClient([&] {
        // While fds.pl runs, another program with its pipes and an idle connection are open, so
        // there are descriptors it could wrongly inherit. Waiting for program.pid makes sure the
        // other program has really started.
        int busy = ConnectLoopback(m_nPort);
        SendAll(busy, "GET /cgi-bin/stuck.bat HTTP/1.0\r\n\r\n");
        WaitForFile(folder + "program.pid");
        int idle = ConnectLoopback(m_nPort);
        std::string listing = Exchange(m_nPort, "GET /cgi-bin/fds.pl HTTP/1.0\r\n\r\n").strAnswer;
        close(idle);
        close(busy);
        return listing;
    });
    EXPECT_EQ(answer, Answer200("Content-type: text/plain\r\n\r\n0 1 2\n"));
}
