// The URL mapping as one table of cases on a fixture tree, unsafe rows
// included.

#include <gtest/gtest.h>

#include "content/url_mapping.h"
#include "http/request.h"
#include "http/request_socket.h"
#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace {

class MappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strRoot = m_site.Path();
        m_site.Write("index.html", "i");
        m_site.Write("file.txt", "f");
        m_site.Write("prog.exe", "#!/bin/sh\n");
        m_site.Write("page.shtml", "s");
        m_site.Write("Docs/Page.SHTML", "s");
        m_site.Write("only/index.htm", "x");
        m_site.Write("both/default.pl", "p");
        m_site.Write("both/index.html", "x");
        m_site.MakeDir("emptydir");
        m_site.Write("cgi-bin/test.pl", "p");
        m_site.Write("cgi-bin/t.pl", "p");
        m_site.Write("cgi-bin/prog.exe", "e");
        m_site.Write("cgi-bin/picture.gif", "g");
        m_site.Write("cgi-bin/lib.dll", "d");
        m_site.Write("cgi-bin/page.shtml", "s");
        m_site.Write("sub/scripts/run.bat", "b");
        m_site.Write(".git/config", "c");
        m_site.Write(".hidden", "h");
        m_site.Write("my.site/readme", "r");
        // A site made on Windows: names in any letter case, linked in another.
        m_site.Write("win/Index.HTM", "home");
        m_site.Write("win/About.htm", "about");
        m_site.Write("win/Images/Logo.GIF", "GIF89a");
        m_site.Write("win/Readme.txt", "mixed");
        m_site.Write("win/README.TXT", "upper");
        m_site.Write("win/CGI-BIN/Counter.PL", "p");
        m_site.Write("win/News.SHTML", "s");
        m_site.Write("win/progs/DEFAULT.PL", "p");
        m_site.Write("win/progs/index.html", "x");
        m_site.Write("win/pages/INDEX.HTML", "x");
        m_site.Write("win/pages/Default.Htm", "x");
        m_site.Write("win/.Git/config", "c");
        m_site.Write("win/Caf\xc3\xa9/\xc3\x89t\xc3\xa9.txt", "summer");
        m_site.Write("win/Stra\xc3\x9f" "e.txt", "street");
        m_site.Write("win/caf\xe9.txt", "latin-1");
        // A sibling of the root whose name begins with the root's name.
        m_sibling = m_strRoot + "2";
        m_site.Write("../" + m_sibling.substr(m_sibling.rfind('/') + 1) + "/x", "outside");
    }
    void TearDown() override
    {
        std::string cmd = "rm -rf '" + m_sibling + "'";
        (void)system(cmd.c_str());
    }

    TempDir m_site;
    std::string m_strRoot;
    std::string m_sibling;
};

struct Case {
    const char* url;
    int presetKind; // CGI_RUN for a query or a POST
    int status; // 0: mapped
    const char* file; // below the root ("" for the root itself)
    int kind;
    const char* pathInfo;
    const char* query;
    const char* urlAfter;
    bool hidden;
    bool show;
    bool debug;
};

TEST_F(MappingTest, Table)
{
    const Case cases[] = {
        // url, preset, status, file, kind, path info, query, url after, hidden, show, debug
        { "/", 0, 0, "/index.html", 0, "", "", "/", false, false, false },
        { "/only", 0, 0, "/only/index.htm", 0, "", "", "/only", false, false, false },
        { "/only/", 0, 0, "/only/index.htm", 0, "", "", "/only/", false, false, false },
        { "/emptydir", 0, 0, "/emptydir", 0, "", "", "/emptydir", false, false, false },
        { "/emptydir/", 0, 0, "/emptydir", 0, "", "", "/emptydir/", false, false, false },
        { "/index.html/extra/more", 0, 0, "/index.html", 0, "/extra/more", "", "/index.html/extra/more", false, false, false },
        { "/cgi-bin/test.pl/a/b", CGI_RUN, 0, "/cgi-bin/test.pl", CGI_PROGRAM, "/a/b", "", "/cgi-bin/test.pl/a/b", false, false, false },
        { "/missing.html", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "/emptydir/missing.html", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "/file.txt/missing", 0, 0, "/file.txt", 0, "/missing", "", "/file.txt/missing", false, false, false },
        { "/prog.exe", 0, 0, "/prog.exe", CGI_NONE, "", "", "/prog.exe", false, false, false },
        { "/prog.exe", CGI_RUN, 0, "/prog.exe", CGI_PROGRAM, "", "", "/prog.exe", false, false, false },
        { "/cgi-bin/prog.exe", 0, 0, "/cgi-bin/prog.exe", CGI_PROGRAM, "", "", "/cgi-bin/prog.exe", false, false, false },
        { "/CGI-BIN/PROG.EXE", 0, 0, "/cgi-bin/prog.exe", CGI_PROGRAM, "", "", "/CGI-BIN/PROG.EXE", false, false, false },
        { "/sub/scripts/run.bat", 0, 0, "/sub/scripts/run.bat", CGI_PROGRAM, "", "", "/sub/scripts/run.bat", false, false, false },
        { "/cgi-bin/picture.gif", 0, 0, "/cgi-bin/picture.gif", CGI_NONE, "", "", "/cgi-bin/picture.gif", false, false, false },
        { "/cgi-bin/lib.dll", 0, 0, "/cgi-bin/lib.dll", CGI_DLL, "", "", "/cgi-bin/lib.dll", false, false, false },
        { "/cgi-bin/lib.dll", CGI_RUN, 0, "/cgi-bin/lib.dll", CGI_DLL, "", "", "/cgi-bin/lib.dll", false, false, false },
        { "/index.html", CGI_RUN, 400, nullptr, 0, "", "", "", false, false, false },
        { "/emptydir", CGI_RUN, 400, nullptr, 0, "", "", "", false, false, false },
        { "/only/", CGI_RUN, 400, nullptr, 0, "", "", "", false, false, false },
        { "/both/", 0, 0, "/both/default.pl", CGI_PROGRAM, "", "", "/both/", false, false, false },
        { "/both/", CGI_RUN, 0, "/both/default.pl", CGI_PROGRAM, "", "", "/both/", false, false, false },
        { "/page.shtml", 0, 0, "/ssi.exe", CGI_RUN, "", "/page.shtml", "/ssi.exe", false, false, false },
        { "/Docs/Page.SHTML", 0, 0, "/ssi.exe", CGI_RUN, "", "/Docs/Page.SHTML", "/ssi.exe", false, false, false },
        { "/cgi-bin/page.shtml", 0, 0, "/cgi-bin/page.shtml", CGI_NONE, "", "", "/cgi-bin/page.shtml", false, false, false },
        { "/page.shtml", CGI_RUN, 400, nullptr, 0, "", "", "", false, false, false },
        { "/debug_cgi/page.shtml", 0, 0, "/ssi.exe", CGI_RUN, "", "/debug_cgi/page.shtml", "/ssi.exe", false, false, true },
        { "/show_cgi/cgi-bin/t.pl", 0, 0, "/cgi-bin/t.pl", CGI_PROGRAM, "", "", "/show_cgi/cgi-bin/t.pl", false, true, false },
        { "/SHOW_CGI/DEBUG_CGI/cgi-bin/t.pl", 0, 0, "/cgi-bin/t.pl", CGI_PROGRAM, "", "", "/SHOW_CGI/DEBUG_CGI/cgi-bin/t.pl", false, true, true },
        { "/show_cgi/cgi-bin/t.pl/info", 0, 0, "/cgi-bin/t.pl", CGI_PROGRAM, "/info", "", "/show_cgi/cgi-bin/t.pl/info", false, true, false },
        { "/my.site/readme", 0, 0, "/my.site/readme", 0, "", "", "/my.site/readme", false, false, false },
        // Hidden in every spelling.
        { "/.hidden", 0, 0, "/.hidden", 0, "", "", "/.hidden", true, false, false },
        { "/.git", 0, 0, "/.git", 0, "", "", "/.git", true, false, false },
        { "/.git/config", 0, 0, "/.git/config", 0, "", "", "/.git/config", true, false, false },
        { "//.git/config", 0, 0, "/.git/config", 0, "", "", "//.git/config", true, false, false },
        { "/./.git/config", 0, 0, "/.git/config", 0, "", "", "/./.git/config", true, false, false },
        { "/emptydir/../.git/config", 0, 0, "/.git/config", 0, "", "", "/emptydir/../.git/config", true, false, false },
        // Climbing out, and paths that only look like they stay in.
        { "/../outside.txt", 0, 400, nullptr, 0, "", "", "", false, false, false },
        { "/a/../../outside.txt", 0, 400, nullptr, 0, "", "", "", false, false, false },
        { "/..", 0, 400, nullptr, 0, "", "", "", false, false, false },
        { "//etc/passwd", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "/C:/Windows/win.ini", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "relative", 0, 400, nullptr, 0, "", "", "", false, false, false },
        // Names without regard to case: the exact name first, else the one
        // case variant, else the first variant in byte order.
        { "/win/", 0, 0, "/win/Index.HTM", 0, "", "", "/win/", false, false, false },
        { "/WIN", 0, 0, "/win/Index.HTM", 0, "", "", "/WIN", false, false, false },
        { "/win/about.htm", 0, 0, "/win/About.htm", 0, "", "", "/win/about.htm", false, false, false },
        { "/win/images/logo.gif", 0, 0, "/win/Images/Logo.GIF", 0, "", "", "/win/images/logo.gif", false, false, false },
        { "/win/Readme.txt", 0, 0, "/win/Readme.txt", 0, "", "", "/win/Readme.txt", false, false, false },
        { "/win/README.TXT", 0, 0, "/win/README.TXT", 0, "", "", "/win/README.TXT", false, false, false },
        { "/win/readme.txt", 0, 0, "/win/README.TXT", 0, "", "", "/win/readme.txt", false, false, false },
        { "/win/images/missing.gif", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "/win/about.htm/Extra/Path", 0, 0, "/win/About.htm", 0, "/Extra/Path", "", "/win/about.htm/Extra/Path", false, false, false },
        { "/win/cgi-bin/counter.pl/Extra", 0, 0, "/win/CGI-BIN/Counter.PL", CGI_PROGRAM, "/Extra", "", "/win/cgi-bin/counter.pl/Extra", false, false, false },
        { "/win/cgi-bin/counter.pl", CGI_RUN, 0, "/win/CGI-BIN/Counter.PL", CGI_PROGRAM, "", "", "/win/cgi-bin/counter.pl", false, false, false },
        { "/win/about.htm", CGI_RUN, 400, nullptr, 0, "", "", "", false, false, false },
        { "/win/news.shtml", 0, 0, "/ssi.exe", CGI_RUN, "", "/win/News.SHTML", "/ssi.exe", false, false, false },
        { "/debug_cgi/win/news.shtml", 0, 0, "/ssi.exe", CGI_RUN, "", "/win/News.SHTML", "/ssi.exe", false, false, true },
        // Default programs and pages in the order of their lists, each name
        // without regard to case.
        { "/win/progs/", 0, 0, "/win/progs/DEFAULT.PL", CGI_PROGRAM, "", "", "/win/progs/", false, false, false },
        { "/win/PAGES", 0, 0, "/win/pages/Default.Htm", 0, "", "", "/win/PAGES", false, false, false },
        // UTF-8 names by simple case folding; bytes that are not UTF-8 as they are.
        { "/win/CAF\xc3\x89/\xc3\xa9t\xc3\xa9.TXT", 0, 0, "/win/Caf\xc3\xa9/\xc3\x89t\xc3\xa9.txt", 0, "", "", "/win/CAF\xc3\x89/\xc3\xa9t\xc3\xa9.TXT", false, false, false },
        { "/win/STRASSE.TXT", 0, 404, nullptr, 0, "", "", "", false, false, false },
        { "/win/STRA\xc3\x9f" "E.TXT", 0, 0, "/win/Stra\xc3\x9f" "e.txt", 0, "", "", "/win/STRA\xc3\x9f" "E.TXT", false, false, false },
        { "/win/CAF\xe9.TXT", 0, 0, "/win/caf\xe9.txt", 0, "", "", "/win/CAF\xe9.TXT", false, false, false },
        { "/win/CAF\xc9.TXT", 0, 404, nullptr, 0, "", "", "", false, false, false },
        // Confinement and the hidden rule hold on the path found.
        { "/win/.git/config", 0, 0, "/win/.Git/config", 0, "", "", "/win/.git/config", true, false, false },
        { "/WIN/.GIT/CONFIG", 0, 0, "/win/.Git/config", 0, "", "", "/WIN/.GIT/CONFIG", true, false, false },
        { "/WIN/.GIT", 0, 0, "/win/.Git", 0, "", "", "/WIN/.GIT", true, false, false },
        { "/.HIDDEN", 0, 0, "/.hidden", 0, "", "", "/.HIDDEN", true, false, false },
        { "/win/images/../ABOUT.HTM", 0, 0, "/win/About.htm", 0, "", "", "/win/images/../ABOUT.HTM", false, false, false },
        { "/WIN/IMAGES/../../win/about.htm", 0, 0, "/win/About.htm", 0, "", "", "/WIN/IMAGES/../../win/about.htm", false, false, false },
        { "/win/images/../../../outside.txt", 0, 400, nullptr, 0, "", "", "", false, false, false },
    };
    for (const Case& c : cases) {
        CRequest* r = new CRequest;
        r->m_strUrl = c.url;
        r->m_nCgiKind = c.presetKind;
        int status = MapRequest(*r, m_strRoot);
        SCOPED_TRACE(std::string(c.url) + (c.presetKind ? " (with query)" : ""));
        EXPECT_EQ(status, c.status);
        if (c.status == 0) {
            EXPECT_EQ(r->m_strFilePath, m_strRoot + c.file);
            EXPECT_EQ(r->m_nCgiKind, c.kind);
            EXPECT_EQ(r->m_strPathInfo, c.pathInfo);
            if (*c.pathInfo) {
                EXPECT_EQ(r->m_strPathTranslated, m_strRoot + c.pathInfo);
            }
            EXPECT_EQ(r->m_strQuery, c.query);
            EXPECT_EQ(r->m_strUrl, c.urlAfter);
            EXPECT_EQ((r->m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN) != 0, c.hidden);
            EXPECT_EQ(r->m_bShowMode, c.show);
            EXPECT_EQ(r->m_bDebugMode, c.debug);
        }
        r->DecRef();
    }
}

// The include program in the root is found like every other name.
TEST_F(MappingTest, IncludeProgramInAnyLetterCase)
{
    m_site.Write("SSI.EXE", "#!/bin/sh\n");
    CRequest* r = new CRequest;
    r->m_strUrl = "/page.shtml";
    EXPECT_EQ(MapRequest(*r, m_strRoot), 0);
    EXPECT_EQ(r->m_strFilePath, m_strRoot + "/SSI.EXE");
    EXPECT_EQ(r->m_strQuery, "/page.shtml");
    r->DecRef();
}

TEST_F(MappingTest, SiblingOfTheRootIsOutside)
{
    std::string escaped = "/../" + m_sibling.substr(m_sibling.rfind('/') + 1) + "/x";
    std::string path = escaped;
    EXPECT_FALSE(TranslatePath(m_strRoot, path));
    path = "/sub/../file.txt";
    ASSERT_TRUE(TranslatePath(m_strRoot, path));
    EXPECT_EQ(path, m_strRoot + "/file.txt");
    path = "/";
    ASSERT_TRUE(TranslatePath(m_strRoot, path));
    EXPECT_EQ(path, m_strRoot + "/");
    path = "/etc/hostname";
    ASSERT_TRUE(TranslatePath("/", path)) << "a site served from the filesystem root";
    EXPECT_EQ(path, "/etc/hostname");
    for (const char* hidden : { "/.git/config", "/.git", "/home/u/.ssh/id" })
        EXPECT_TRUE(SiteAttributes("/", hidden, FILE_ATTRIBUTE_ARCHIVE) & FILE_ATTRIBUTE_HIDDEN) << hidden;
    EXPECT_FALSE(SiteAttributes("/", "/etc/hostname", FILE_ATTRIBUTE_ARCHIVE) & FILE_ATTRIBUTE_HIDDEN);
    path = "/" + std::string(300, 'a');
    EXPECT_FALSE(TranslatePath(m_strRoot, path)) << "longer than a full path may be";
}

TEST(MappingHelpers, ReplaceSplitAndScriptFolders)
{
    std::string text = "/Debug_CGI/debug_cgi/x/DEBUG_CGI/";
    EXPECT_EQ(ReplaceNoCase(text, "/debug_cgi/", "/"), 3);
    EXPECT_EQ(text, "/x/");
    text = "/debug_cgidebug_cgi//";
    EXPECT_EQ(ReplaceNoCase(text, "debug_cgi/", ""), 2) << "an occurrence formed by a replacement is replaced too";

    std::string path = "/a/b/c";
    EXPECT_EQ(SplitLastComponent(path), "/c");
    EXPECT_EQ(path, "/a/b");
    path = "abc";
    EXPECT_EQ(SplitLastComponent(path), "abc");
    EXPECT_EQ(path, "");
    EXPECT_EQ(SplitLastComponent(path), "");

    EXPECT_TRUE(InScriptFolder("/x/CGI-BIN/y"));
    EXPECT_TRUE(InScriptFolder("/scripts/y"));
    EXPECT_FALSE(InScriptFolder("/cgi-bin"));
    EXPECT_FALSE(InScriptFolder("/mycgi-bin2/x"));
}

} // namespace
