// The program's switches on the command line: each with or without "/" or
// "-", case-sensitive, and a page path that is not a configuration.

#include <gtest/gtest.h>

#include <vector>

#include "app/app_globals.h"
#include "app/browser.h"
#include "app/command_line_info.h"
#include "cgi/cgi_globals.h"

namespace {

struct Parsed {
    bool bShowGui;
    bool bShowCgi;
    bool bDebugCgi;
    std::string strBrowser;
    std::string strFileName;
};

Parsed Parse(std::vector<const char*> args)
{
    g_bShowGui = g_bShowCgi = g_bDebugCgi = false;
    g_strBrowser.clear();
    args.insert(args.begin(), "ostrelin");
    // ParseCommandLine belongs to the application object; a bare one will do.
    CWinApp app;
    COstrelinCommandLineInfo info;
    app.ParseCommandLine(info, static_cast<int>(args.size()), args.data());
    Parsed result { g_bShowGui, g_bShowCgi, g_bDebugCgi, g_strBrowser, info.m_strFileName };
    g_bShowGui = g_bShowCgi = g_bDebugCgi = false;
    g_strBrowser.clear();
    return result;
}

TEST(CommandLine, Switches)
{
    struct Case {
        std::vector<const char*> args;
        Parsed expected;
    };
    const Case cases[] = {
        { { "show_gui" }, { true, false, false, "", "" } },
        { { "/show_gui" }, { true, false, false, "", "" } },
        { { "-show_gui" }, { true, false, false, "", "" } },
        { { "SHOW_GUI" }, { false, false, false, "", "SHOW_GUI" } },
        { { "-SHOW_GUI" }, { false, false, false, "", "" } },
        { { "show_cgi", "/debug_cgi" }, { false, true, true, "", "" } },
        { { "browser=netscape" }, { false, false, false, "netscape", "" } },
        { { "/browser=netscape" }, { false, false, false, "netscape", "" } },
        { { "browser=" }, { false, false, false, "", "" } },
        // The choice is the text from the ninth character on, wherever
        // "browser=" stands.
        { { "mybrowser=ie" }, { false, false, false, "r=ie", "" } },
        { { "docs/page.html", "other.html" }, { false, false, false, "", "docs/page.html" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        Parsed got = Parse(c.args);
        EXPECT_EQ(got.bShowGui, c.expected.bShowGui);
        EXPECT_EQ(got.bShowCgi, c.expected.bShowCgi);
        EXPECT_EQ(got.bDebugCgi, c.expected.bDebugCgi);
        EXPECT_EQ(got.strBrowser, c.expected.strBrowser);
        EXPECT_EQ(got.strFileName, c.expected.strFileName);
    }
}

} // namespace
