// Runs the built ssi.exe as the server does: working folder = root folder,
// DOCUMENT_ROOT and QUERY_STRING set, the page path as argument.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "temp_site.h"

namespace {

const std::string kHeader = "Content-type: text/html\r\n\r\n";
// Compared as the start of the output only, as the error page's text follows it.
const std::string kNotFoundHead = "Status: 404 Not Found\r\nContent-type: text/html\r\n\r\n";
const std::string kProgram = OSTRELIN_BINARY_DIR "/ssi.exe";

// Returns what the program wrote to standard output, or a text in parentheses when it could not be
// run. The program gets exactly the given environment and inherits nothing from the test's own.
// Both lists are taken by value because the spawn call wants pointers to writable strings that
// stay alive until it returns.
std::string RunProgram(const std::string& strWorkDir, std::vector<std::string> args, std::vector<std::string> env)
{
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of the program; the copy made on descriptor 1 below
    // does not carry the flag and stays open.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return "(pipe failed)";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    // Changes the folder in the child only, so the test process stays where it is.
    posix_spawn_file_actions_addchdir_np(&actions, strWorkDir.c_str());
    std::vector<char*> argv;
    // Must come before the pointers are taken, since inserting can move the strings and leave
    // earlier pointers dangling.
    args.insert(args.begin(), kProgram);
    for (std::string& str : args)
        argv.push_back(str.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& str : env)
        envp.push_back(str.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int nSpawn = posix_spawn(&pid, kProgram.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to go before the loop below, or read would never
    // report the end of the output.
    close(pipeFds[1]);
    std::string strOutput;
    char buffer[4096];
    ssize_t nRead;
    // The pipe is drained before waitpid: a program that writes more than the pipe holds would
    // block, and waiting first would hang both sides.
    while (nSpawn == 0 && (nRead = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        strOutput.append(buffer, static_cast<size_t>(nRead));
    close(pipeFds[0]);
    if (nSpawn != 0)
        return "(spawn failed)";
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    // Holds for 404 answers too, as each run goes through here. It is EXPECT because ASSERT
    // returns without a value and does not compile in a function that returns a string.
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 0) << "ssi.exe ended badly";
    return strOutput;
}

// Each test gets a new fixture object and with it an empty site of its own.
class SsiProgram : public ::testing::Test {
protected:
    // The environment the server gives the SSI program of a page.
    std::vector<std::string> ServerEnvironment(const std::string& strPage, const std::string& strMethod) const
    {
        // The page stands in QUERY_STRING as well as in the argument that Get passes. The agent
        // holds quotes and angle brackets so that the echo test can see them escaped.
        return { "PATH=/usr/bin:/bin", "DOCUMENT_ROOT=" + m_site.Root(), "QUERY_STRING=" + strPage,
            "SCRIPT_NAME=/ssi.exe", "REQUEST_METHOD=" + strMethod, "SERVER_NAME=localhost", "SERVER_PORT=8080",
            "SERVER_PROTOCOL=HTTP/1.0", "GATEWAY_INTERFACE=CGI/1.1", "REMOTE_ADDR=127.0.0.1",
            "HTTP_USER_AGENT=Agent \"<x>\"" };
    }

    std::string Get(const std::string& strPage, const std::string& strMethod = "GET") const
    {
        return RunProgram(m_site.Root(), { strPage }, ServerEnvironment(strPage, strMethod));
    }

    // The page's answer when it is a normal one, else the whole output.
    std::string Body(const std::string& strPage) const
    {
        std::string strOutput = Get(strPage);
        return strOutput.rfind(kHeader, 0) == 0 ? strOutput.substr(kHeader.size()) : "(no header) " + strOutput;
    }

    CTempSite m_site;
};

TEST_F(SsiProgram, IncludesNestedPagesAndFiles)
{
    m_site.Write("docs/page.shtml", "A<!--#include virtual=\"inc/mid.shtml\" -->Z");
    // Relative names start from the folder of the included page, /docs/inc: "leaf.txt" is found
    // beside it and "../sib.html" means /docs/sib.html. DOCUMENT_NAME still names the page that
    // was asked for, page.shtml.
    m_site.Write("docs/inc/mid.shtml",
        "[<!--#include file=\"leaf.txt\" -->|<!--#include virtual=\"/top.txt\" -->|"
        "<!--#include virtual=\"../sib.html\" -->|<!--#echo var=\"DOCUMENT_NAME\" -->]");
    // A .txt file is copied as it is, so its directive comes out unprocessed.
    m_site.Write("docs/inc/leaf.txt", "leaf <!--#echo var=\"X\" -->");
    m_site.Write("top.txt", "top");
    m_site.Write("docs/sib.html", "sib");
    EXPECT_EQ(Get("/docs/page.shtml"), kHeader + "A[leaf <!--#echo var=\"X\" -->|top|sib|page.shtml]Z");
}

TEST_F(SsiProgram, StopsRecursionAtTheDepthLimit)
{
    // The page itself writes one x and 16 nested includes one more each, which makes 17. The next
    // include fails and leaves a single error message at the innermost level.
    const std::string strExpected = std::string(17, 'x') + "[an error occurred while processing this directive]";
    m_site.Write("self.shtml", "x<!--#include virtual=\"self.shtml\" -->");
    EXPECT_EQ(Body("/self.shtml"), strExpected);
    // The same loop through ssi.exe run as a program of the site.
    std::filesystem::copy_file(kProgram, m_site.Root() + "/ssi.exe");
    // The page name travels in the query of ssi.exe. The expected text is the same, so nesting
    // through the program meets the same limit as plain includes.
    m_site.Write("chain.shtml", "x<!--#include virtual=\"/ssi.exe?/chain.shtml\" -->");
    EXPECT_EQ(Body("/chain.shtml"), strExpected);
}

TEST_F(SsiProgram, EchoesVariablesEscapedUnlessAskedNotTo)
{
    // The value of v already holds "&amp;", so the default encoding turns it into "&amp;amp;",
    // while "none" gives it back unchanged. In the value of w, ${v} is replaced and \$v stays as
    // the text $v. QUERY_STRING comes out empty although the environment holds the page path
    // there: the page does not see it as a query of its own.
    m_site.Write("echo.shtml",
        "<!--#set var=\"v\" value=\"<b>&amp;\" -->"
        "[<!--#echo var=\"v\" -->][<!--#echo encoding=\"none\" var=\"v\" -->][<!--#echo encoding=\"url\" var=\"v\" -->]"
        "[<!--#echo var=\"HTTP_USER_AGENT\" -->][<!--#echo var=\"nothing\" -->][<!--#echo var=\"DOCUMENT_URI\" -->]"
        "[<!--#set var=\"w\" value=\"${v}-\\$v\" --><!--#echo encoding=\"none\" var=\"w\" -->]"
        "[<!--#echo var=\"QUERY_STRING\" -->][<!--#echo encoding=\"base64\" var=\"v\" -->]");
    EXPECT_EQ(Body("/echo.shtml"),
        "[&lt;b&gt;&amp;amp;][<b>&amp;][%3cb%3e&amp;][Agent &quot;&lt;x&gt;&quot;][(none)][/echo.shtml]"
        "[<b>&amp;-$v][][PGI+JmFtcDs=]");

    m_site.Write("env.shtml", "<!--#set var=\"v\" value=\"<1>\" --><!--#printenv -->");
    std::string strEnv = Body("/env.shtml");
    // The line ends on both sides make this match a whole line of the listing, not the tail of a
    // longer name.
    EXPECT_NE(strEnv.find("\nDOCUMENT_URI=/env.shtml\n"), std::string::npos) << strEnv;
    EXPECT_NE(strEnv.find("\nSERVER_PORT=8080\n"), std::string::npos) << strEnv;
    EXPECT_NE(strEnv.find("\nv=&lt;1&gt;\n"), std::string::npos) << strEnv;
}

TEST_F(SsiProgram, ReportsFileSizesAndDates)
{
    m_site.Write("docs/f.txt", std::string(2000, 'f'));
    // A date far from either end of the year, so "%Y" gives 2001 in any time zone.
    struct utimbuf times = { 1000000000, 1000000000 }; // September 2001
    ASSERT_EQ(utime((m_site.Root() + "/docs/f.txt").c_str(), &times), 0);
    // 2000 / 1024 is 1.95, shown as 2.0K; with sizefmt "bytes" the same file gives 2,000. The file
    // and virtual forms name one file, and the last size asks for a file that does not exist.
    m_site.Write("docs/size.shtml",
        "<!--#fsize file=\"f.txt\" -->|<!--#config sizefmt=\"bytes\" --><!--#fsize virtual=\"/docs/f.txt\" -->|"
        "<!--#config timefmt=\"%Y\" --><!--#flastmod file=\"f.txt\" -->|<!--#fsize file=\"none.txt\" -->");
    EXPECT_EQ(Body("/docs/size.shtml"), "2.0K|2,000|2001|[an error occurred while processing this directive]");
}

TEST_F(SsiProgram, ChoosesConditionalBranches)
{
    // In the first case n is 2, so the first elif writes "two" and its inner if, on an unset
    // variable, "notx". The second elif is true as well but is passed over because a branch has
    // been taken. In the last case the hidden branch shows no "E", yet the inner if must still
    // pair with its endif, or the ends would not match up before "done".
    struct {
        const char* pszPage;
        const char* pszBody;
    } cases[] = {
        { "<!--#set var=\"n\" value=\"2\" -->"
          "<!--#if expr=\"$n = 1\" -->one"
          "<!--#elif expr=\"$n = 2\" -->two<!--#if expr=\"$x\" -->X<!--#else -->notx<!--#endif -->"
          "<!--#elif expr=\"$n = 2\" -->again<!--#else -->other<!--#endif -->.",
            "twonotx." },
        { "<!--#if expr=\"'a b' = 'a b' && !($DOCUMENT_NAME = /^x/)\" -->yes<!--#endif -->", "yes" },
        { "<!--#config timefmt=\"%Y\" --><!--#if expr=\"$DATE_GMT = /^2[0-9]{3}$/\" -->year<!--#endif -->",
            "year" },
        // Errors show where the page is shown, and nowhere else; the page
        // table (pages.txt) has the rest of how broken conditions come out.
        { "<!--#config errmsg=\"E\" --><!--#if expr=\"$UNSET\" --><!--#bogus --><!--#if expr=\"(\" -->x"
          "<!--#else x --><!--#endif x --><!--#endif -->done",
            "done" },
    };
    for (const auto& c : cases) {
        m_site.Write("if.shtml", c.pszPage);
        EXPECT_EQ(Body("/if.shtml"), c.pszBody) << c.pszPage;
    }
}

TEST_F(SsiProgram, RunsProgramsOfTheSite)
{
    // The query "a+b%21;c" has no equals sign, so it is cut at the plus and decoded into the
    // arguments "a" and "b!;c", while QUERY_STRING keeps it as written. The script runs in its own
    // folder, sees the page's variable v in its environment, and its error output stays off the
    // page.
    m_site.Write("cgi-bin/hello.bat",
        "echo 'Content-type: text/plain'\n"
        "echo\n"
        "echo \"args=$*;qs=$QUERY_STRING;sn=$SCRIPT_NAME;rm=$REQUEST_METHOD;dir=${PWD##*/};v=$v;doc=$DOCUMENT_URI\"\n"
        "echo 'to the log' >&2\n");
    // A redirect cannot be followed inside a page, so the expected result is a link to the target,
    // with the ampersand escaped.
    m_site.Write("cgi-bin/move.bat", "printf 'Location: /new.html?a=1&b=2\\r\\n\\r\\n'\n");
    m_site.Write("cgi-bin/p.pl", "print \"Content-type: text/plain\\n\\nperl:$ENV{SCRIPT_NAME}\";\n");
    // The site has no Perl of its own, so the setting points to the one below /usr; the test needs
    // it installed there.
    m_site.Write("ostrelin.ini", "[OPTIONS]\nperlDirectory=/usr\n");
    m_site.Write("run.shtml",
        "<!--#set var=\"v\" value=\"V\" -->"
        "[<!--#exec cgi=\"/cgi-bin/hello.bat?a+b%21;c\" -->][<!--#include virtual=\"cgi-bin/hello.bat\" -->]"
        "[<!--#exec cgi=\"/cgi-bin/move.bat\" -->][<!--#exec cgi=\"cgi-bin/p.pl\" -->]"
        "[<!--#exec cmd=\"echo hacked\" -->][<!--#exec cgi=\"/cgi-bin/none.bat\" -->]"
        "[<!--#exec cgi=\"/top.txt\" -->]");
    // This file exists, so the error for it shows that exec cgi turns down a file that is no
    // program, not just a missing one.
    m_site.Write("top.txt", "top");
    EXPECT_EQ(Body("/run.shtml"),
        "[args=a b!;c;qs=a+b%21;c;sn=/cgi-bin/hello.bat;rm=GET;dir=cgi-bin;v=V;doc=/run.shtml\n]"
        "[args=;qs=;sn=/cgi-bin/hello.bat;rm=GET;dir=cgi-bin;v=V;doc=/run.shtml\n]"
        "[<a href=\"/new.html?a=1&amp;b=2\">/new.html?a=1&amp;b=2</a>][perl:/cgi-bin/p.pl]"
        "[hacked\n][[an error occurred while processing this directive]]"
        "[[an error occurred while processing this directive]]");
}

TEST_F(SsiProgram, StaysInsideTheRoot)
{
    // These files really exist beside the root and in a hidden folder, so a path that got through
    // would show their text instead of an error.
    m_site.Write("../outside.txt", "SECRET");
    m_site.Write("../outside.bat", "echo; echo SECRET");
    m_site.Write(".secret/x.txt", "HIDDEN");
    m_site.Write(".secret/x.shtml", "HIDDEN");
    m_site.Write("docs/x.txt", "x");
    // Eleven attempts must each give "E". The one with $up shows that a path is judged after its
    // variables are filled in, and "/docs/" that a folder cannot be included. The last include is
    // allowed and proves that the page itself works.
    m_site.Write("docs/escape.shtml",
        "<!--#config errmsg=\"E\" -->"
        "<!--#include virtual=\"/../outside.txt\" -->|<!--#include virtual=\"../../outside.txt\" -->|"
        "<!--#include virtual=\"%2e%2e/%2e%2e/outside.txt\" -->|<!--#include file=\"../../outside.txt\" -->|"
        "<!--#include file=\"/etc/hostname\" -->|<!--#include virtual=\"/.secret/x.txt\" -->|"
        "<!--#include file=\"../.secret/x.txt\" -->|<!--#fsize virtual=\"/../outside.txt\" -->|"
        "<!--#exec cgi=\"/../outside.bat\" -->|<!--#include virtual=\"/docs/\" -->|"
        "<!--#set var=\"up\" value=\"../..\" --><!--#include virtual=\"$up/outside.txt\" -->|"
        "<!--#include file=\"x.txt\" -->");
    EXPECT_EQ(Body("/docs/escape.shtml"), "E|E|E|E|E|E|E|E|E|E|E|x");

    // The same paths asked for as the page itself, along with a missing page, a folder and an
    // empty name: all get the 404 answer.
    for (const char* pszPage : { "/../outside.txt", "/docs/../../outside.txt", "/.secret/x.shtml", "/missing.shtml",
             "/docs/", "" }) {
        std::string strOutput = Get(pszPage);
        EXPECT_EQ(strOutput.rfind(kNotFoundHead, 0), 0u) << pszPage << ": " << strOutput;
        EXPECT_EQ(strOutput.find("SECRET"), std::string::npos) << pszPage;
        EXPECT_EQ(strOutput.find("HIDDEN"), std::string::npos) << pszPage;
    }
}

TEST_F(SsiProgram, FindsThePageByArgumentAndAnswersHeadWithTheHeaderOnly)
{
    m_site.Write("my page.shtml", "<!--#echo var=\"DOCUMENT_URI\" -->");
    // QUERY_STRING is empty here, so the page can be found by the arguments alone; "/my" and
    // "page.shtml" are joined with a blank into one name.
    std::vector<std::string> env = ServerEnvironment("", "GET");
    EXPECT_EQ(RunProgram(m_site.Root(), { "/my", "page.shtml" }, env), kHeader + "/my page.shtml");
    EXPECT_EQ(Get("/my page.shtml", "HEAD"), kHeader);
    // The server hands the page over with the debugging prefixes it was
    // asked with; they name no folder, so the page is found without them.
    for (const char* pszPage : { "/debug_cgi/my page.shtml", "/SHOW_CGI/my page.shtml", "/debug_cgi/show_cgi/my page.shtml" })
        EXPECT_EQ(Get(pszPage), kHeader + "/my page.shtml") << pszPage;
}

} // namespace
