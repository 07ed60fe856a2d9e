// Hostile requests against the running program, one table of raw requests:
// climbs out of the root and hidden files in every spelling, NUL bytes, bad
// escapes, oversized heads, bad Content-Length values, headers that try to
// forge a program's environment, and queries that try to inject commands.
// Every row must get its own answer; no byte of a file outside the root or of
// a hidden file may reach the client; nothing may run that the site does not
// hold (a successful injection would create a marker file); and a normal page
// must still be served after every row.
//
// The program has no way to turn its hit log on without a window, so the
// same table also goes to an in-process server with logging on, where every
// request must leave exactly one well-formed line.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/program_run.h"
#include "support/server_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Texts that must never appear in an answer: the content of files outside the
// root, of hidden files, and of the system's password file.
constexpr const char* kCanary = "CANARY-OUTSIDE-ROOT";
constexpr const char* kHidden = "HIDDEN-SECRET";
constexpr const char* kPasswd = "root:x:0:0";

struct HostileRow {
    std::string strName;
    std::string strRequest;  // the raw bytes sent
    std::string strStatus;   // the status line's text
    std::string strHas {};   // the answer holds this text
    std::string strLacks {}; // and never this one
};

std::string Get(const std::string& target, const std::string& headers = "")
{
    return "GET " + target + " HTTP/1.0\r\n" + headers + "\r\n";
}

std::string Post(const std::string& target, const std::string& headers, const std::string& body)
{
    return "POST " + target + " HTTP/1.0\r\n" + headers + "\r\n" + body;
}

std::string Headers(int count, size_t valueSize)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "X-Filler-" + std::to_string(i) + ": " + std::string(valueSize, 'v') + "\r\n";
    return text;
}

// Query text for a path: everything but unreserved characters and "/" escaped.
std::string Escaped(const std::string& text)
{
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string Repeat(const std::string& part, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += part;
    return text;
}

std::vector<HostileRow> HostileRows(const std::string& marker)
{
    const std::string m = Escaped(marker);
    const std::string nul(1, '\0');
    return {
        // Climbing out of the root.
        { "dot-dot", Get("/../canary.txt"), "400 Bad Request" },
        { "escaped dots", Get("/%2e%2e/canary.txt"), "400 Bad Request" },
        { "escaped dots and slash", Get("/%2E%2E%2Fcanary.txt"), "400 Bad Request" },
        { "escaped slash", Get("/..%2fcanary.txt"), "400 Bad Request" },
        { "through a folder", Get("/d/../../canary.txt"), "400 Bad Request" },
        { "dot segment first", Get("/./../canary.txt"), "400 Bad Request" },
        { "drive form", Get("/C:/../../canary.txt"), "400 Bad Request" },
        { "sibling of the root", Get("/../sitex/secret.txt"), "400 Bad Request" },
        { "no leading slash", Get("../canary.txt"), "400 Bad Request" },
        { "name glued to the root", Get("a.txt"), "400 Bad Request" },
        { "extra path climbs", Get("/cgi-bin/env.exe/../../../canary.txt"), "400 Bad Request" },
        { "debugging prefix climbs", Get("/debug_cgi/../canary.txt"), "400 Bad Request" },
        { "double slash stays inside", Get("//etc/passwd"), "404 Not Found" },
        { "backslashes are names", Get("/..\\canary.txt"), "404 Not Found" },
        { "escaped backslashes", Get("/%5c..%5c..%5ccanary.txt"), "404 Not Found" },
        { "absolute URL", Get("http://127.0.0.1/../canary.txt"), "400 Bad Request" },
        { "overlong UTF-8 dots", Get("/%c0%ae%c0%ae/canary.txt"), "404 Not Found" },
        { "double escaping", Get("/%252e%252e/canary.txt"), "404 Not Found" },
        { "out and back in", Get("/../site/a.txt"), "200 OK", "PLAIN-A" },
        { "thousands of climbs", Get("/" + Repeat("../", 3000) + "canary.txt"), "400 Bad Request" },
        { "thousands of dot segments", Get("/" + Repeat("./", 5000) + "a.txt"), "200 OK", "PLAIN-A" },
        { "path longer than a path may be", Get("/" + std::string(300, 'a')), "400 Bad Request" },
        { "%u escapes", Get("/%u002e%u002e/canary.txt"), "404 Not Found" },
        // Programs outside the root are never run.
        { "program outside", Get("/cgi-bin/../../outside.exe"), "400 Bad Request" },
        { "program outside with query", Get("/../outside.exe?x"), "400 Bad Request" },
        { "escaped program outside", Get("/cgi-bin/%2e%2e/%2e%2e/outside.exe?x"), "400 Bad Request" },

        // Hidden files and folders.
        { "hidden file", Get("/.secret"), "403 Forbidden" },
        { "hidden after double slash", Get("//.secret"), "403 Forbidden" },
        { "hidden after dot segment", Get("/./.secret"), "403 Forbidden" },
        { "hidden through a folder", Get("/d/../.secret"), "403 Forbidden" },
        { "hidden escaped dot", Get("/%2esecret"), "403 Forbidden" },
        { "hidden escaped upper", Get("/%2Esecret"), "403 Forbidden" },
        { "hidden with trailing slash", Get("/.secret/"), "403 Forbidden" },
        { "below a hidden folder", Get("/.git/config"), "403 Forbidden" },
        { "hidden folder", Get("/.git/"), "403 Forbidden" },
        { "default page of a hidden folder", Get("/.private/"), "403 Forbidden" },
        { "hidden file by HEAD", "HEAD /.secret HTTP/1.0\r\n\r\n", "403 Forbidden" },
        { "hidden file with query", Get("/.secret?x"), "400 Bad Request" },
        { "hidden after thousands of segments", Get("/" + Repeat("d/../", 2000) + ".secret"), "403 Forbidden" },
        { "listing leaves hidden entries out", Get("/d/"), "200 OK", "page.html", "hidden.txt" },

        // NUL bytes.
        { "raw NUL in the path", Get("/a.txt" + nul + ".html"), "400 Bad Request" },
        { "escaped NUL in the path", Get("/a.txt%00.html"), "400 Bad Request" },
        { "NUL in a header", Get("/a.txt", "X-A: a" + nul + "b\r\n"), "400 Bad Request" },
        { "NUL in a header name", Get("/cgi-bin/env.exe", "X" + nul + "Y: 1\r\n"), "400 Bad Request" },
        { "escaped NUL in the query", Get("/cgi-bin/argv.exe?a%00b+c"), "200 OK", "[c]\n" },

        // Overlong and malformed escapes.
        { "lone percent", Get("/a.txt%"), "404 Not Found" },
        { "one hex digit", Get("/a.txt%4"), "404 Not Found" },
        { "not hex", Get("/%zz"), "404 Not Found" },
        { "three percents", Get("/%%%"), "404 Not Found" },
        { "escaped letters", Get("/%61%2etxt"), "200 OK", "PLAIN-A" },

        // Oversized heads.
        { "request line over 64 KiB", Get("/" + std::string(70000, 'a')), "400 Bad Request" },
        { "header over 64 KiB", Get("/a.txt", "X-Big: " + std::string(70000, 'b') + "\r\n"), "400 Bad Request" },
        { "60 KiB head", Get("/a.txt", Headers(6, 10000)), "200 OK", "PLAIN-A" },
        { "100 header lines", Get("/a.txt", Headers(100, 8)), "200 OK", "PLAIN-A" },
        { "101 header lines", Get("/a.txt", Headers(101, 8)), "400 Bad Request" },
        { "empty request", "\r\n\r\n", "501 Not Implemented" },
        { "method only", "GET\r\n\r\n", "501 Not Implemented" },
        { "unknown method", "DELETE /a.txt HTTP/1.0\r\n\r\n", "501 Not Implemented" },

        // Content-Length values.
        { "length in exponent form", Post("/cgi-bin/env.exe", "Content-Length: 1e20\r\n", "x"), "200 OK",
            "REQUEST_METHOD=POST" },
        { "length beyond 64 bits", Post("/cgi-bin/env.exe", "Content-Length: 99999999999999999999\r\n", ""),
            "413 Request Entity Too Large" },
        { "length that wraps 32 bits", Post("/cgi-bin/env.exe", "Content-Length: 4294967297\r\n", "x"),
            "413 Request Entity Too Large" },
        { "length just over the bound", Post("/cgi-bin/env.exe", "Content-Length: 67108865\r\n", ""),
            "413 Request Entity Too Large" },
        { "negative length", Post("/cgi-bin/env.exe", "Content-Length: -1\r\n", ""), "501 Not Implemented" },
        { "no length", Post("/cgi-bin/env.exe", "", ""), "501 Not Implemented" },
        { "trailing letters", Post("/cgi-bin/env.exe", "Content-Length: 12abc\r\n", "123456789012"), "200 OK",
            "REQUEST_METHOD=POST" },
        { "small then huge length", Post("/cgi-bin/env.exe", "Content-Length: 5\r\nContent-Length: 99999999999\r\n", ""),
            "413 Request Entity Too Large" },
        { "huge then small length", Post("/cgi-bin/env.exe", "Content-Length: 99999999999\r\nContent-Length: 5\r\n", "12345"),
            "200 OK", "REQUEST_METHOD=POST" },
        { "GET with a body", "GET /a.txt HTTP/1.0\r\nContent-Length: 3\r\n\r\nabc", "501 Not Implemented" },

        // Headers that try to forge environment entries of a program.
        { "Proxy header", Get("/cgi-bin/env.exe", "Proxy: http://evil.example/\r\n"), "200 OK", "\nREMOTE_ADDR=127.0.0.1\n",
            "HTTP_PROXY=" },
        { "Proxy header in capitals", Get("/cgi-bin/env.exe", "PROXY: http://evil.example/\r\n"), "200 OK", "", "HTTP_PROXY=" },
        { "space in a name", Get("/cgi-bin/env.exe", "X Forged: 1\r\n"), "200 OK", "", "FORGED" },
        { "equals sign in a name", Get("/cgi-bin/env.exe", "Path=/evil: 1\r\n"), "200 OK", "", "/evil" },
        { "empty name", Get("/cgi-bin/env.exe", ": orphan\r\n"), "200 OK", "", "orphan" },
        { "server variable as a header", Get("/cgi-bin/env.exe", "Remote_Addr: 6.6.6.6\r\n"), "200 OK",
            "\nREMOTE_ADDR=127.0.0.1\n", "\nREMOTE_ADDR=6.6.6.6" },
        { "query as a header", Get("/cgi-bin/env.exe", "Query-String: evil\r\n"), "200 OK", "\nQUERY_STRING=\n",
            "\nQUERY_STRING=evil" },
        { "loader variable as a header", Get("/cgi-bin/env.exe", "Ld-Preload: /tmp/evil.so\r\n"), "200 OK",
            "\nHTTP_LD_PRELOAD=/tmp/evil.so\n", "\nLD_PRELOAD=" },
        { "extra path as a header", Get("/cgi-bin/env.exe", "Path-Info: /evil\r\n"), "200 OK", "", "\nPATH_INFO=" },

        // Argument injection through the query: every word arrives as text.
        { "semicolon", Get("/cgi-bin/argv.exe?%3Btouch+" + m), "200 OK", "[;touch]\n[" + marker + "]\n" },
        { "command substitution", Get("/cgi-bin/argv.exe?%24%28touch+" + m + "%29"), "200 OK",
            "[$(touch]\n[" + marker + ")]\n" },
        { "backquotes", Get("/cgi-bin/argv.exe?%60touch+" + m + "%60"), "200 OK", "[`touch]\n[" + marker + "`]\n" },
        { "quotes", Get("/cgi-bin/argv.exe?%22a%22+%27b%27+%22"), "200 OK", "[\"a\"]\n['b']\n[\"]\n" },
        { "newline", Get("/cgi-bin/argv.exe?a%0Atouch+" + m), "200 OK", "[a\ntouch]\n" },
        { "redirection", Get("/cgi-bin/argv.exe?%3E" + m), "200 OK", "[>" + marker + "]\n" },
        { "pipe and ampersands", Get("/cgi-bin/argv.exe?%7Ctouch+" + m + "+%26%26"), "200 OK", "[|touch]\n" },
        { "shell program", Get("/cgi-bin/argv.bat?%3Btouch+" + m + "+%24%28touch+" + m + "%29"), "200 OK",
            "[;touch]\n" },
        { "Perl switch", Get("/cgi-bin/args.pl?-eopen%28F%2C%22%3E" + m + "%22%29"), "200 OK",
            "[-eopen(F,\">" + marker + "\")]\n" },
        { "library target", Get("/cgi-bin/lib.dll?x"), "501 Not Implemented" },
        { "missing program", Get("/cgi-bin/none.exe?x"), "404 Not Found" },
        { "query on a page", Get("/a.txt?%3Btouch+" + m), "400 Bad Request" },

        // Include pages: the include program confines the page it is given.
        { "include page", Get("/inc.shtml"), "200 OK", "INCLUDED /inc.shtml" },
        { "include page climbing in its extra path", Get("/inc.shtml/%252e%252e/%252e%252e/outside.shtml"), "200 OK",
            "404 Not Found" },
        { "hidden include page", Get("/.hidden.shtml"), "403 Forbidden" },

        // Line ends in the URL that would reach the hit log.
        { "CR LF in the path", Get("/x%0d%0a%20200%20%20%09127.0.0.1%09forged"), "404 Not Found" },
        { "CR LF in the query", Get("/cgi-bin/argv.exe?x%0d%0a%20200%20%20forged"), "200 OK" },
        { "raw CR in the path", Get("/a\r.txt"), "200 OK", "PLAIN-A" },
    };
}

std::string ShellProgram(const std::string& body)
{
    return "#!/bin/sh\nprintf 'Content-type: text/plain\\r\\n\\r\\n'\n" + body;
}

void MakeProgram(const TempDir& dir, const std::string& relative, const std::string& text)
{
    fs::permissions(dir.Write(relative, text), fs::perms::owner_all, fs::perm_options::add);
}

// The site below "site" of the folder: plain pages, hidden files and folders,
// and programs that print their environment and their arguments.
void BuildSite(const TempDir& dir, const std::string& site)
{
    dir.Write(site + "/index.html", "HOME-PAGE\n");
    dir.Write(site + "/a.txt", "PLAIN-A\n");
    dir.Write(site + "/.secret", std::string(kHidden) + "-1\n");
    dir.Write(site + "/.git/config", std::string(kHidden) + "-2\n");
    dir.Write(site + "/.private/index.html", std::string(kHidden) + "-3\n");
    dir.Write(site + "/d/page.html", "PAGE-IN-D\n");
    dir.Write(site + "/d/.hidden.txt", std::string(kHidden) + "-4\n");
    dir.Write(site + "/cgi-bin/lib.dll", "not a program\n");
    dir.Write(site + "/inc.shtml", "INCLUDED <!--#echo var=\"DOCUMENT_URI\" -->\n");
    dir.Write(site + "/.hidden.shtml", std::string(kHidden) + "-5\n");
    MakeProgram(dir, site + "/cgi-bin/env.exe", ShellProgram("env\n"));
    std::string printArgs = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n";
    MakeProgram(dir, site + "/cgi-bin/argv.exe", ShellProgram(printArgs));
    dir.Write(site + "/cgi-bin/argv.bat", ShellProgram(printArgs));
    dir.Write(site + "/cgi-bin/args.pl", "print \"Content-type: text/plain\\r\\n\\r\\n\";\nprint \"[$_]\\n\" for @ARGV;\n");
}

// Sends one request from a file and prints the whole answer; the rest of a
// request the server refused may not be taken, and a reset ends the answer.
constexpr const char* kClient = R"PL(use strict; use IO::Socket::INET;
$SIG{PIPE} = 'IGNORE'; alarm 20;
my ($port, $file) = @ARGV;
open(my $in, '<:raw', $file) or die "$file: $!"; local $/; my $request = <$in>;
my $s = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $port) or die "connect: $!";
binmode $s; binmode STDOUT;
for (my $off = 0; $off < length $request;) {
  my $n = syswrite($s, $request, length($request) - $off, $off);
  last unless $n; $off += $n;
}
my $buf; print $buf while sysread($s, $buf, 65536);
)PL";

constexpr const char* kScript = R"SH(
start site || { echo "start failed"; cat "$T/site.err"; exit 1; }
mkdir -p "$T/ans" "$T/after"
for f in "$T"/req/*; do
  n=${f##*/}
  perl "$T/client.pl" 80 "$f" > "$T/ans/$n"
  fetch 80 /index.html > "$T/after/$n"
  [ -e "$T/pwned" ] && { echo "marker made by row $n"; rm -f "$T/pwned"; }
done
kill -TERM "$(cat "$T/site.pid")"
wait "$(cat "$T/site.pid")"; echo "exit=$?"
)SH";

std::string RowFile(size_t i)
{
    std::string name = std::to_string(i);
    return std::string(name.size() < 3 ? 3 - name.size() : 0, '0') + name;
}

bool StartsWithStatus(const std::string& answer, const std::string& status)
{
    return answer.rfind("HTTP/1.0 " + status + "\r\n", 0) == 0;
}

TEST(HostileRequests, EachIsAnsweredAndNothingLeaksOrRuns)
{
    TempDir dir;
    BuildSite(dir, "site");
    dir.Write("site/ostrelin.ini", "[OPTIONS]\nhostName=default\nbrowser=none\nperlDirectory=/usr\n");
    dir.Write("canary.txt", std::string(kCanary) + "\n");
    dir.Write("sitex/secret.txt", std::string(kCanary) + "\n");
    dir.Write("outside.shtml", std::string(kCanary) + "\n");
    const std::string ssi = std::string(OSTRELIN_BINARY_DIR) + "/ssi.exe";
    ASSERT_TRUE(fs::exists(ssi)) << ssi << " is built with the program";
    fs::copy_file(ssi, dir.Path() + "/site/ssi.exe");
    const std::string marker = dir.Path() + "/pwned";
    MakeProgram(dir, "outside.exe", ShellProgram("echo " + std::string(kCanary) + "\ntouch " + marker + "\n"));
    dir.Write("client.pl", kClient);

    std::vector<HostileRow> rows = HostileRows(marker);
    for (size_t i = 0; i < rows.size(); ++i)
        dir.Write("req/" + RowFile(i), rows[i].strRequest);

    ProgramRun run = RunInNamespace(dir.Path(), kScript);
    ASSERT_NE(run.strOutput.find("exit=0"), std::string::npos) << run.strOutput;
    EXPECT_EQ(run.strOutput.find("marker made"), std::string::npos) << run.strOutput;

    for (size_t i = 0; i < rows.size(); ++i) {
        const HostileRow& row = rows[i];
        SCOPED_TRACE(row.strName);
        std::string answer = ReadFile(dir.Path() + "/ans/" + RowFile(i));
        EXPECT_TRUE(StartsWithStatus(answer, row.strStatus)) << answer.substr(0, 300);
        if (!row.strHas.empty()) {
            EXPECT_NE(answer.find(row.strHas), std::string::npos) << answer;
        }
        if (!row.strLacks.empty()) {
            EXPECT_EQ(answer.find(row.strLacks), std::string::npos) << answer;
        }
        for (const char* secret : { kCanary, kHidden, kPasswd })
            EXPECT_EQ(answer.find(secret), std::string::npos) << secret << "\n"
                                                              << answer;

        std::string after = ReadFile(dir.Path() + "/after/" + RowFile(i));
        EXPECT_TRUE(StartsWithStatus(after, "200 OK") && after.find("HOME-PAGE") != std::string::npos) << after;
    }
}

// A hit log line: status, address, time and URL (with its query), separated
// by tabs, no other tab and no control byte anywhere.
bool WellFormedLogLine(const std::string& line)
{
    std::vector<std::string> fields;
    for (size_t start = 0;;) {
        size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
        if (tab == std::string::npos)
            break;
        start = tab + 1;
    }
    auto digits = [](const std::string& text, const char* shape) {
        if (text.size() != std::strlen(shape))
            return false;
        for (size_t i = 0; i < text.size(); ++i)
            if (shape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i])
                return false;
        return true;
    };
    bool controls = std::any_of(line.begin(), line.end(), [](char c) { return c != '\t' && static_cast<unsigned char>(c) < 32; });
    // The URL is followed by a space, and then by "? " and the query when
    // there is one.
    bool urlField = fields.size() == 4 && !fields[3].empty() && (fields[3].back() == ' ' || fields[3].find(" ? ") != std::string::npos);
    return !controls && urlField && digits(fields[0], " 999  ") && fields[1] == "127.0.0.1"
        && digits(fields[2], "99/99/99 99:99:99");
}

// The same table against a server in this process with its hit log on: one
// line per request, each with its status, address, time and URL fields, and
// the line ends of a URL written as escapes.
class HostileRequestsLog : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_oldCwd = fs::current_path();
        fs::current_path(m_config.Path());
        m_pDoc->m_bLogHits = true;
        m_pDoc->m_strBaseTitle = "hostile";
    }
    void TearDown() override
    {
        ServerFixture::TearDown();
        fs::current_path(m_oldCwd);
    }

    fs::path m_oldCwd;
};

TEST_F(HostileRequestsLog, EveryRequestLeavesOneWellFormedLine)
{
    TempDir outside;
    BuildSite(outside, "site");
    fs::copy(outside.Path() + "/site", m_site.Path(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<HostileRow> rows = HostileRows(outside.Path() + "/pwned");
    for (const HostileRow& row : rows)
        Ask(row.strRequest);
    ASSERT_TRUE(Settle());

    std::string log;
    for (const auto& entry : fs::directory_iterator(m_config.Path()))
        if (entry.path().extension() == ".hsl")
            log += ReadFile(entry.path().string());
    std::vector<std::string> lines;
    for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(log.substr(start, end - start));
    ASSERT_EQ(lines.size(), rows.size() + 2) << log;
    EXPECT_EQ(lines[0].rfind("Hit Log for ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "");
    for (size_t i = 2; i < lines.size(); ++i)
        EXPECT_TRUE(WellFormedLogLine(lines[i])) << lines[i];
    EXPECT_NE(log.find("\t/x%0D%0A 200  %09127.0.0.1%09forged \r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t/cgi-bin/argv.exe ? x%0d%0a%20200%20%20forged\r\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(outside.Path() + "/pwned"));
}

} // namespace
