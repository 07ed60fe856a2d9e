// The sample site's programs in a real browser: build/ostrelin serves a copy
// of examples/site, and headless Chromium loads the Perl form (by GET and by a
// submitted POST), the shell program, the folder's default program and the
// include page (processed by the SSI program built beside the server, since
// the site has none of its own). Both run in a network namespace of their
// own, so the program's port search (80 to 89) disturbs nothing on the machine.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs inside the namespace: starts the server in the site, waits for its
// URL, loads every page given as "name=path" into OUT/name.html, stops it.
constexpr const char* kScript = R"(set -u
ip link set lo up
cd "$SITE"
"$OSTRELIN" browser=none > "$OUT/server.txt" 2>&1 &
server=$!
for i in $(seq 200); do grep -q ' at http' "$OUT/server.txt" && break; sleep 0.05; done
url=$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$OUT/server.txt")
port=$(printf '%s' "$url" | sed -n 's|^http://[^:/]*:\([0-9]*\)/.*|\1|p')
base="http://127.0.0.1:${port:-80}"
for page in "$@"; do
  name=${page%%=*}
  chromium --headless --no-sandbox --disable-gpu --no-first-run \
    --user-data-dir="$OUT/profile" --virtual-time-budget=5000 \
    --dump-dom "$base${page#*=}" > "$OUT/$name.html" 2>> "$OUT/chromium.txt"
done
kill -TERM $server
wait $server
)";

class CgiInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string program = std::string(OSTRELIN_BINARY_DIR) + "/ostrelin";
        std::string ssi = std::string(OSTRELIN_BINARY_DIR) + "/ssi.exe";
        ASSERT_TRUE(fs::exists(program)) << program << " is built by the README's commands";
        ASSERT_TRUE(fs::exists(ssi)) << ssi;
        ASSERT_EQ(std::system("command -v chromium >/dev/null && command -v unshare >/dev/null"), 0)
            << "chromium and unshare are installed by scripts/setup.sh";

        m_strSite = m_tmp.Path() + "/site";
        m_strOut = m_tmp.MakeDir("out");
        fs::copy(std::string(OSTRELIN_SOURCE_DIR) + "/examples/site", m_strSite, fs::copy_options::recursive);
        // The site holds no ssi.exe: its include page is processed by the
        // one built beside the program.
        ASSERT_FALSE(fs::exists(m_strSite + "/ssi.exe"));
        // A page that submits the form by POST as soon as it has loaded.
        m_tmp.Write("site/submit.html",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
            "<body onload=\"document.getElementById('f').submit()\">"
            "<form id=\"f\" method=\"POST\" action=\"/cgi-bin/form.pl\">"
            "<input name=\"name\" value=\"Zo\xC3\xAB &lt;Z&gt;\"><input name=\"colour\" value=\"green\">"
            "<textarea name=\"note\">two words</textarea></form></body></html>\n");
        m_strScript = m_tmp.Write("run.sh", kScript);

        std::string home = m_tmp.MakeDir("home");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
        setenv("OSTRELIN_REGISTRY", (home + "/registry.reg").c_str(), 1);
        setenv("OSTRELIN_HOSTS_FILE", m_tmp.Write("hosts", "127.0.0.1 localhost\n").c_str(), 1);
        setenv("SITE", m_strSite.c_str(), 1);
        setenv("OUT", m_strOut.c_str(), 1);
        setenv("OSTRELIN", program.c_str(), 1);
    }

    // Loads the pages ("name=path") and returns nothing; read them with Page.
    void Load(const std::string& pages)
    {
        std::string command = UnshareCommand("-n") + " bash " + m_strScript + " " + pages;
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadFile(m_strOut + "/server.txt");
    }

    std::string Page(const std::string& name) const { return ReadFile(m_strOut + "/" + name + ".html"); }

    TempDir m_tmp;
    std::string m_strSite;
    std::string m_strOut;
    std::string m_strScript;
};

} // namespace

TEST_F(CgiInBrowser, SampleProgramsAndIncludePage)
{
    Load("'get=/cgi-bin/form.pl?name=Ann&colour=red&note=by+get' post=/submit.html "
         "'shell=/cgi-bin/hello.bat?one+two+%3Cthree%3E' clock=/clock/ ssi=/includes.shtml");

    std::string get = Page("get");
    EXPECT_TRUE(Contains(get, "Thank you, <b>Ann</b>")) << get;
    EXPECT_TRUE(Contains(get, "<span id=\"method\">GET</span>")) << get;
    EXPECT_TRUE(Contains(get, "<span id=\"note\">by get</span>")) << get;

    std::string post = Page("post");
    EXPECT_TRUE(Contains(post, "Thank you, <b>Zo\xC3\xAB &lt;Z&gt;</b>")) << post;
    EXPECT_TRUE(Contains(post, "<span id=\"method\">POST</span>")) << post;
    EXPECT_TRUE(Contains(post, "<span id=\"colour\">green</span>")) << post;

    std::string shell = Page("shell");
    EXPECT_TRUE(Contains(shell, "<li>one</li>\n<li>two</li>\n<li>&lt;three&gt;</li>")) << shell;
    EXPECT_TRUE(Contains(shell, "MS-MFC-Ostrelin/1.0")) << shell;

    EXPECT_TRUE(Contains(Page("clock"), "<h1 id=\"clock\">It is ")) << Page("clock");

    std::string ssi = Page("ssi");
    EXPECT_TRUE(Contains(ssi, "<h1 id=\"title\">Server-side includes</h1>")) << ssi;
    EXPECT_TRUE(Contains(ssi, "<b id=\"docname\">includes.shtml</b>")) << ssi;
    EXPECT_TRUE(Contains(ssi, "<span id=\"visitor\">&lt;friend&gt;</span>")) << ssi;
    EXPECT_TRUE(Contains(ssi, "<p id=\"served\">Served by MS-MFC-Ostrelin/1.0.</p>")) << ssi;
    EXPECT_TRUE(Contains(ssi, "<p id=\"footer\">Included footer")) << ssi;
    EXPECT_FALSE(Contains(ssi, "an error occurred")) << ssi;
}
