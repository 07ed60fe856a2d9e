// The sample site's static side as clients see it: build/ostrelin serves a
// copy of examples/site; curl reads the raw answers of a page, a folder
// listing with its pictures and a missing page, and headless Chromium renders
// the same pages. Everything runs in a network namespace of its own.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "e2e/program_run.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"SH(
cp -r "$SOURCE/examples/site/." "$T/site/"
printf 'browser=none\n' >> "$T/site/ostrelin.ini"
start site || { echo "start failed"; cat "$T/site.err"; exit 1; }
url=$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$T/site.out")
port=$(printf '%s' "$url" | sed -n 's|^http://[^:/]*:\([0-9]*\)/.*|\1|p')
base="http://127.0.0.1:${port:-80}"
curl -s -i "$base/" > "$T/curl-home.txt"
curl -s -i "$base/SvrAdmin/" > "$T/curl-listing.txt"
curl -s -i "$base/SvrAdmin/Folder.gif" > "$T/curl-icon.txt"
curl -s -i "$base/no/such/page.html" > "$T/curl-missing.txt"
browse() { browse_dom "$base$2" "$1" 3000; }
browse home /
browse listing /SvrAdmin/
browse missing /no/such/page.html
kill -TERM "$(cat "$T/site.pid")"
wait
)SH";

class StaticInBrowser : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running, so a missing program or tool is
    // reported by itself and not as a row of missing answers.
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
        ASSERT_EQ(std::system("command -v chromium >/dev/null && command -v curl >/dev/null"), 0)
            << "chromium and curl are installed by scripts/setup.sh";
        m_dir.MakeDir("site");
    }
    std::string Out(const std::string& name) const { return ReadFile(m_dir.Path() + "/" + name); }

    TempDir m_dir;
};

TEST_F(StaticInBrowser, PageListingAndMissingPage)
{
    // The assignment has to precede kScript, which reads $SOURCE; the single quotes hold a path
    // with blanks together.
    std::string script = std::string("SOURCE='") + OSTRELIN_SOURCE_DIR + "'\n" + kScript;
    ProgramRun run = RunInNamespace(m_dir.Path(), script);
    // The script ends in a bare wait, which returns 0: a failed start shows here through its exit
    // 1, a failed curl only in the checks below.
    ASSERT_EQ(run.nExitCode, 0) << run.strOutput;

    std::string home = Out("curl-home.txt");
    EXPECT_EQ(home.rfind("HTTP/1.0 200 OK\r\nServer: MS-MFC-Ostrelin/1.0\r\nDate: ", 0), 0u) << home;
    EXPECT_TRUE(Contains(home, "\r\nContent-type: text/html\r\n")) << home;
    EXPECT_TRUE(Contains(home, "\r\nLast-Modified: ")) << home;
    std::string index = ReadFile(std::string(OSTRELIN_SOURCE_DIR) + "/examples/site/index.html");
    EXPECT_TRUE(Contains(home, "\r\nContent-length: " + std::to_string(index.size()) + "\r\n")) << home;
    // The size test must come first: with an answer shorter than the page the unsigned subtraction
    // would wrap round and substr would throw.
    EXPECT_TRUE(home.size() >= index.size() && home.substr(home.size() - index.size()) == index);

    std::string listing = Out("curl-listing.txt");
    EXPECT_TRUE(Contains(listing, "<h1>http://")) << listing;
    EXPECT_TRUE(Contains(listing, "<img src=\"/SvrAdmin/File.gif\" align=bottom")) << listing;
    EXPECT_TRUE(Contains(listing, "<a href=\"/SvrAdmin/Folder.gif\">")) << listing;
    EXPECT_TRUE(Contains(listing, "<a href=\"..\">")) << listing;

    std::string icon = Out("curl-icon.txt");
    EXPECT_TRUE(Contains(icon, "\r\nContent-type: image/gif\r\n")) << icon.substr(0, 300);
    EXPECT_TRUE(Contains(icon, "\r\n\r\nGIF89a") || Contains(icon, "\r\n\r\nGIF87a"));

    // The status text is 22 characters long; an empty answer gives an empty substr and a plain
    // mismatch.
    EXPECT_EQ(Out("curl-missing.txt").substr(0, 22), "HTTP/1.0 404 Not Found");

    // The browser renders what the server sent.
    std::string domHome = Out("dom-home.html");
    EXPECT_TRUE(Contains(domHome, "<body")) << domHome << Out("chromium.txt");
    std::string domListing = Out("dom-listing.html");
    EXPECT_TRUE(Contains(domListing, "Parent Folder")) << domListing;
    EXPECT_TRUE(Contains(domListing, "src=\"/SvrAdmin/Folder.gif\"") || Contains(domListing, "src=\"/SvrAdmin/File.gif\""));
    EXPECT_TRUE(Contains(Out("dom-missing.html"), "404 Not Found"));
}

} // namespace
