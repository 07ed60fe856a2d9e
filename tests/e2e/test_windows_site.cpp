// A site exported from Windows, in headless Chromium: build/ostrelin serves
// it in a network namespace of its own; the browser loads the home page
// (Index.HTM for "/"), follows the lower-case links to About.htm and
// Images/Logo.GIF, and shows the listing of a folder whose names are not
// ASCII, every link of which leads to its file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/program_run.h"
#include "e2e/windows_site.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kScript = R"SH(
start site || { echo "start failed"; cat "$T/site.err"; exit 1; }
url=$(sed -n 's/.* at \(http[^ ]*\)$/\1/p' "$T/site.out")
port=$(printf '%s' "$url" | sed -n 's|^http://[^:/]*:\([0-9]*\)/.*|\1|p')
base="http://127.0.0.1:${port:-80}"
browse() { browse_dom "$base$2" "$1" 5000; }
browse home /
browse about /about.htm
browse listing /fotos/
browse probe /probe.html
kill -TERM "$(cat "$T/site.pid")"
wait
)SH";

class WindowsSiteInBrowser : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fs::exists(ProgramPath())) << ProgramPath();
        ASSERT_EQ(std::system("command -v chromium >/dev/null"), 0) << "chromium is installed by scripts/setup.sh";
        BuildWindowsSite(m_dir.Path() + "/site");
        m_dir.Write("site/probe.html", WindowsSiteProbePage({ "about.htm", "images/logo.gif", "INDEX.htm", "fotos/" }));
    }
    std::string Out(const std::string& name) const { return ReadFile(m_dir.Path() + "/" + name); }

    TempDir m_dir;
};

TEST_F(WindowsSiteInBrowser, LowerCaseLinksAndAListingOfNamesThatAreNotAscii)
{
    ProgramRun run = RunInNamespace(m_dir.Path(), kScript);
    ASSERT_EQ(run.nExitCode, 0) << run.strOutput;

    std::string home = Out("dom-home.html");
    EXPECT_TRUE(Contains(home, "<title>Home of the Windows site</title>")) << home << Out("chromium.txt");
    EXPECT_TRUE(Contains(Out("dom-about.html"), "<h1 id=\"about\">About this site</h1>")) << Out("dom-about.html");

    // Read as UTF-8, the names show as they are; the Latin-1 one with the
    // replacement character.
    std::string listing = Out("dom-listing.html");
    for (const std::string& name : WindowsSiteListedNames())
        EXPECT_TRUE(Contains(listing, ">" + name + "</a>")) << name << "\n"
                                                            << listing;

    std::string probe = Out("dom-probe.html");
    EXPECT_TRUE(Contains(probe, "<title>done</title>")) << probe;
    // clang-format off
    for (const char* line : { "logo 16", "about.htm 200", "images/logo.gif 200", "INDEX.htm 200", "fotos/ 200",
             "Caf\xc3\xa9.htm 200 &lt;HTML&gt;&lt;BODY&gt;Caf\xc3\xa9", "caf\xef\xbf\xbd.txt 200 latin-1",
             "Tom &amp; Jerry.txt 200 cat and mouse", "\xc3\x9c" "ber uns.txt 200 about us",
             "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt 200 nihongo" })
        EXPECT_TRUE(Contains(probe, line)) << line << "\n" << probe;
    // clang-format on
}

} // namespace
