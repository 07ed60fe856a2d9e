// The URL mapping as one table of cases on a fixture tree, unsafe rows
// included.

#include <gtest/gtest.h>

#include "content/url_mapping.h"
#include "site/request.h"
#include "http/request_socket.h"
#include "platform/file_system.h"
#include "platform/folder_names.h"
#include "support/temp_dir.h"

namespace {

class MappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strRoot = m_dir.MakeDir("site");
        Write("index.html", "i");
        Write("file.txt", "f");
        Write("prog.exe", "#!/bin/sh\n");
        Write("page.shtml", "s");
        Write("Docs/Page.SHTML", "s");
        Write("only/index.htm", "x");
        Write("both/default.pl", "p");
        Write("both/index.html", "x");
        m_dir.MakeDir("site/emptydir");
        Write("cgi-bin/test.pl", "p");
        Write("cgi-bin/t.pl", "p");
        Write("cgi-bin/prog.exe", "e");
        Write("cgi-bin/picture.gif", "g");
        Write("cgi-bin/lib.dll", "d");
        Write("cgi-bin/page.shtml", "s");
        Write("sub/scripts/run.bat", "b");
        Write(".git/config", "c");
        Write(".hidden", "h");
        Write("my.site/readme", "r");
        // A site made on Windows: names in any letter case, linked in another.
        Write("win/Index.HTM", "home");
        Write("win/About.htm", "about");
        Write("win/Images/Logo.GIF", "GIF89a");
        Write("win/Readme.txt", "mixed");
        Write("win/README.TXT", "upper");
        Write("win/CGI-BIN/Counter.PL", "p");
        Write("win/News.SHTML", "s");
        Write("win/progs/DEFAULT.PL", "p");
        Write("win/progs/index.html", "x");
        Write("win/pages/INDEX.HTML", "x");
        Write("win/pages/Default.Htm", "x");
        Write("win/.Git/config", "c");
        Write("win/Caf\xc3\xa9/\xc3\x89t\xc3\xa9.txt", "summer");
        // clang-format off
        Write("win/Stra\xc3\x9f" "e.txt", "street");
        // clang-format on
        Write("win/caf\xe9.txt", "latin-1");
        // A sibling of the root whose name begins with the root's name.
        m_sibling = m_strRoot + "2";
        m_dir.Write("site2/x", "outside");
    }

    // Writes a file below the root.
    void Write(const std::string& relative, const std::string& content) { m_dir.Write("site/" + relative, content); }

    TempDir m_dir; // the root, "site", and its sibling
    std::string m_strRoot;
    std::string m_sibling;
};

struct Case {
    const char* url;
    int presetKind { 0 };         // CGI_RUN for a query or a POST
    int status { 0 };             // 0: mapped
    const char* file { nullptr }; // below the root ("" for the root itself)
    int kind { CGI_NONE };
    const char* pathInfo { "" };
    const char* query { "" };
    const char* urlAfter { nullptr }; // nullptr: the URL as it came
    bool hidden { false };
    bool show { false };
    bool debug { false };
};

// The mapping as the server makes it on the loop: the names of a folder
// target that the cache does not hold are read apart, as the listing worker
// does, and kept, and the request is mapped again. *pDeferred tells whether
// it was.
int MapAsOnTheLoop(CRequest& request, const std::string& root, bool* pDeferred)
{
    int kind = request.m_nCgiKind;
    std::string folder;
    int status = MapRequest(request, root, &folder);
    *pDeferred = status == kMapNeedsFolderNames;
    if (!*pDeferred)
        return status;
    EXPECT_EQ(request.m_nCgiKind, kind) << "nothing is decided before the names are there";
    CFolderNameCache::Folder read;
    EXPECT_TRUE(CFolderNameCache::ReadFolder(folder, read)) << folder;
    SiteFolderNames().Keep(folder, std::move(read));
    return MapRequest(request, root);
}

TEST_F(MappingTest, Table)
{
    const Case cases[] = {
        { .url = "/", .file = "/index.html" },
        { .url = "/only", .file = "/only/index.htm" },
        { .url = "/only/", .file = "/only/index.htm" },
        { .url = "/emptydir", .file = "/emptydir" },
        { .url = "/emptydir/", .file = "/emptydir" },
        { .url = "/index.html/extra/more", .file = "/index.html", .pathInfo = "/extra/more" },
        { .url = "/cgi-bin/test.pl/a/b", .presetKind = CGI_RUN, .file = "/cgi-bin/test.pl", .kind = CGI_PROGRAM, .pathInfo = "/a/b" },
        { .url = "/missing.html", .status = 404 },
        { .url = "/emptydir/missing.html", .status = 404 },
        { .url = "/file.txt/missing", .file = "/file.txt", .pathInfo = "/missing" },
        { .url = "/prog.exe", .file = "/prog.exe", .kind = CGI_NONE },
        { .url = "/prog.exe", .presetKind = CGI_RUN, .file = "/prog.exe", .kind = CGI_PROGRAM },
        { .url = "/cgi-bin/prog.exe", .file = "/cgi-bin/prog.exe", .kind = CGI_PROGRAM },
        { .url = "/CGI-BIN/PROG.EXE", .file = "/cgi-bin/prog.exe", .kind = CGI_PROGRAM },
        { .url = "/sub/scripts/run.bat", .file = "/sub/scripts/run.bat", .kind = CGI_PROGRAM },
        { .url = "/cgi-bin/picture.gif", .file = "/cgi-bin/picture.gif", .kind = CGI_NONE },
        { .url = "/cgi-bin/lib.dll", .file = "/cgi-bin/lib.dll", .kind = CGI_DLL },
        { .url = "/cgi-bin/lib.dll", .presetKind = CGI_RUN, .file = "/cgi-bin/lib.dll", .kind = CGI_DLL },
        { .url = "/index.html", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/emptydir", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/only/", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/both/", .file = "/both/default.pl", .kind = CGI_PROGRAM },
        { .url = "/both/", .presetKind = CGI_RUN, .file = "/both/default.pl", .kind = CGI_PROGRAM },
        { .url = "/page.shtml", .file = "/ssi.exe", .kind = CGI_RUN, .query = "/page.shtml", .urlAfter = "/ssi.exe" },
        { .url = "/Docs/Page.SHTML", .file = "/ssi.exe", .kind = CGI_RUN, .query = "/Docs/Page.SHTML", .urlAfter = "/ssi.exe" },
        { .url = "/cgi-bin/page.shtml", .file = "/cgi-bin/page.shtml", .kind = CGI_NONE },
        { .url = "/page.shtml", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/debug_cgi/page.shtml", .file = "/ssi.exe", .kind = CGI_RUN, .query = "/debug_cgi/page.shtml", .urlAfter = "/ssi.exe", .debug = true },
        { .url = "/show_cgi/cgi-bin/t.pl", .file = "/cgi-bin/t.pl", .kind = CGI_PROGRAM, .show = true },
        { .url = "/SHOW_CGI/DEBUG_CGI/cgi-bin/t.pl", .file = "/cgi-bin/t.pl", .kind = CGI_PROGRAM, .show = true, .debug = true },
        { .url = "/show_cgi/cgi-bin/t.pl/info", .file = "/cgi-bin/t.pl", .kind = CGI_PROGRAM, .pathInfo = "/info", .show = true },
        { .url = "/my.site/readme", .file = "/my.site/readme" },
        // Hidden in every spelling.
        { .url = "/.hidden", .file = "/.hidden", .hidden = true },
        { .url = "/.git", .file = "/.git", .hidden = true },
        { .url = "/.git/config", .file = "/.git/config", .hidden = true },
        { .url = "//.git/config", .file = "/.git/config", .hidden = true },
        { .url = "/./.git/config", .file = "/.git/config", .hidden = true },
        { .url = "/emptydir/../.git/config", .file = "/.git/config", .hidden = true },
        // Climbing out, and paths that only look like they stay in.
        { .url = "/../outside.txt", .status = 400 },
        { .url = "/a/../../outside.txt", .status = 400 },
        { .url = "/..", .status = 400 },
        { .url = "//etc/passwd", .status = 404 },
        { .url = "/C:/Windows/win.ini", .status = 404 },
        { .url = "relative", .status = 400 },
        // Names without regard to case: the exact name first, else the one
        // case variant, else the first variant in byte order.
        { .url = "/win/", .file = "/win/Index.HTM" },
        { .url = "/WIN", .file = "/win/Index.HTM" },
        { .url = "/win/about.htm", .file = "/win/About.htm" },
        { .url = "/win/images/logo.gif", .file = "/win/Images/Logo.GIF" },
        { .url = "/win/Readme.txt", .file = "/win/Readme.txt" },
        { .url = "/win/README.TXT", .file = "/win/README.TXT" },
        { .url = "/win/readme.txt", .file = "/win/README.TXT" },
        { .url = "/win/images/missing.gif", .status = 404 },
        { .url = "/win/about.htm/Extra/Path", .file = "/win/About.htm", .pathInfo = "/Extra/Path" },
        { .url = "/win/cgi-bin/counter.pl/Extra", .file = "/win/CGI-BIN/Counter.PL", .kind = CGI_PROGRAM, .pathInfo = "/Extra" },
        { .url = "/win/cgi-bin/counter.pl", .presetKind = CGI_RUN, .file = "/win/CGI-BIN/Counter.PL", .kind = CGI_PROGRAM },
        { .url = "/win/about.htm", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/win/news.shtml", .file = "/ssi.exe", .kind = CGI_RUN, .query = "/win/News.SHTML", .urlAfter = "/ssi.exe" },
        { .url = "/debug_cgi/win/news.shtml", .file = "/ssi.exe", .kind = CGI_RUN, .query = "/win/News.SHTML", .urlAfter = "/ssi.exe", .debug = true },
        // Default programs and pages in the order of their lists, each name
        // without regard to case.
        { .url = "/win/progs/", .file = "/win/progs/DEFAULT.PL", .kind = CGI_PROGRAM },
        { .url = "/win/PAGES", .file = "/win/pages/Default.Htm" },
        // UTF-8 names by simple case folding; bytes that are not UTF-8 as they are.
        { .url = "/win/CAF\xc3\x89/\xc3\xa9t\xc3\xa9.TXT", .file = "/win/Caf\xc3\xa9/\xc3\x89t\xc3\xa9.txt" },
        { .url = "/win/STRASSE.TXT", .status = 404 },
        // clang-format off
        { .url = "/win/STRA\xc3\x9f" "E.TXT", .file = "/win/Stra\xc3\x9f" "e.txt" },
        // clang-format on
        { .url = "/win/CAF\xe9.TXT", .file = "/win/caf\xe9.txt" },
        { .url = "/win/CAF\xc9.TXT", .status = 404 },
        // Confinement and the hidden rule hold on the path found.
        { .url = "/win/.git/config", .file = "/win/.Git/config", .hidden = true },
        { .url = "/WIN/.GIT/CONFIG", .file = "/win/.Git/config", .hidden = true },
        { .url = "/WIN/.GIT", .file = "/win/.Git", .hidden = true },
        { .url = "/.HIDDEN", .file = "/.hidden", .hidden = true },
        { .url = "/win/images/../ABOUT.HTM", .file = "/win/About.htm" },
        { .url = "/WIN/IMAGES/../../win/about.htm", .file = "/win/About.htm" },
        { .url = "/win/images/../../../outside.txt", .status = 400 },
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
            EXPECT_EQ(r->m_strUrl, c.urlAfter ? c.urlAfter : c.url);
            EXPECT_EQ((r->m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN) != 0, c.hidden);
            EXPECT_EQ(r->m_bShowMode, c.show);
            EXPECT_EQ(r->m_bDebugMode, c.debug);
        }
        r->DecRef();
    }
}

// A folder of thousands of names has its names read apart before its default
// document or a name missing as written is looked for in it; what is found is
// the same, in the same order of the lists and of exact names before their
// case variants.
TEST_F(MappingTest, LargeFolderWaitsForItsNames)
{
    for (const char* folder : { "many/progs/", "many/pages/", "many/none/" }) {
        for (int i = 0; i < 4000; ++i)
            Write(folder + std::string("a name long enough to fill the folder ") + std::to_string(i), "");
    }
    Write("many/progs/DEFAULT.PL", "p");
    Write("many/progs/index.html", "x");
    Write("many/pages/INDEX.HTML", "x");
    Write("many/pages/Default.Htm", "x");
    Write("many/pages/index.htm", "x");
    const Case cases[] = {
        { .url = "/many/progs/", .file = "/many/progs/DEFAULT.PL", .kind = CGI_PROGRAM },
        { .url = "/many/pages", .file = "/many/pages/Default.Htm" },
        { .url = "/many/none/", .file = "/many/none" },
        { .url = "/many/none/", .presetKind = CGI_RUN, .status = 400 },
        { .url = "/many/pages/DEFAULT.HTM", .file = "/many/pages/Default.Htm" },
        { .url = "/MANY/PROGS/default.pl", .presetKind = CGI_RUN, .file = "/many/progs/DEFAULT.PL", .kind = CGI_PROGRAM },
        { .url = "/many/none/missing.html", .status = 404 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.url) + (c.presetKind ? " (with query)" : ""));
        SiteFolderNames().Clear();
        CRequest* r = new CRequest;
        r->m_strUrl = c.url;
        r->m_nCgiKind = c.presetKind;
        bool deferred = false;
        EXPECT_EQ(MapAsOnTheLoop(*r, m_strRoot, &deferred), c.status);
        EXPECT_TRUE(deferred);
        if (c.status == 0) {
            EXPECT_EQ(r->m_strFilePath, m_strRoot + c.file);
            EXPECT_EQ(r->m_nCgiKind, c.kind);
        }
        r->DecRef();
    }
    // The include program in a large root.
    Write("many/none/news.shtml", "s");
    SiteFolderNames().Clear();
    CRequest* page = new CRequest;
    page->m_strUrl = "/news.shtml";
    bool deferred = false;
    std::string root = m_strRoot + "/many/none";
    EXPECT_EQ(MapAsOnTheLoop(*page, root, &deferred), 0);
    EXPECT_TRUE(deferred);
    EXPECT_EQ(page->m_strFilePath, root + "/ssi.exe");
    EXPECT_EQ(page->m_strQuery, "/news.shtml");
    EXPECT_EQ(page->m_strUrl, "/ssi.exe");
    page->DecRef();

    // A small folder's names are read in place, as they take no time.
    CRequest* r = new CRequest;
    r->m_strUrl = "/win/pages";
    std::string folder;
    SiteFolderNames().Clear();
    EXPECT_EQ(MapRequest(*r, m_strRoot, &folder), 0);
    EXPECT_EQ(r->m_strFilePath, m_strRoot + "/win/pages/Default.Htm");
    r->DecRef();
}

// The include program in the root is found like every other name.
TEST_F(MappingTest, IncludeProgramInAnyLetterCase)
{
    Write("SSI.EXE", "#!/bin/sh\n");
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
    // TranslatePath rewrites its argument from a URL path to a file path, so path is set anew
    // before each call. A ".." is accepted as long as the result stays below the root.
    EXPECT_FALSE(TranslatePath(m_strRoot, path));
    path = "/sub/../file.txt";
    ASSERT_TRUE(TranslatePath(m_strRoot, path));
    EXPECT_EQ(path, m_strRoot + "/file.txt");
    path = "/";
    ASSERT_TRUE(TranslatePath(m_strRoot, path));
    // The slash at the end is kept.
    EXPECT_EQ(path, m_strRoot + "/");
    path = "/etc/hostname";
    // A root that is itself a slash must not be doubled in the result, nor make paths below it
    // count as outside.
    ASSERT_TRUE(TranslatePath("/", path)) << "a site served from the filesystem root";
    EXPECT_EQ(path, "/etc/hostname");
    // Only the archive attribute is passed in, so the hidden bit can come from the name alone. One
    // component with a leading dot is enough, wherever it stands in the path.
    for (const char* hidden : { "/.git/config", "/.git", "/home/u/.ssh/id" })
        EXPECT_TRUE(SiteAttributes("/", hidden, FILE_ATTRIBUTE_ARCHIVE) & FILE_ATTRIBUTE_HIDDEN) << hidden;
    EXPECT_FALSE(SiteAttributes("/", "/etc/hostname", FILE_ATTRIBUTE_ARCHIVE) & FILE_ATTRIBUTE_HIDDEN);
    path = "/" + std::string(300, 'a');
    EXPECT_FALSE(TranslatePath(m_strRoot, path)) << "longer than a full path may be";
}

TEST(MappingHelpers, ReplaceSplitAndScriptFolders)
{
    std::string text = "/Debug_CGI/debug_cgi/x/DEBUG_CGI/";
    // Neighbouring occurrences share a slash, so the search has to go on at the inserted text:
    // after the first replacement that slash begins the next match.
    EXPECT_EQ(ReplaceNoCase(text, "/debug_cgi/", "/"), 3);
    EXPECT_EQ(text, "/x/");
    text = "/debug_cgidebug_cgi//";
    // Taking out the second "debug_cgi/" joins the first "debug_cgi" to the last slash, which
    // makes a new match that starts before the place of the replacement. Only "/" is left.
    EXPECT_EQ(ReplaceNoCase(text, "debug_cgi/", ""), 2) << "an occurrence formed by a replacement is replaced too";

    std::string path = "/a/b/c";
    // The piece keeps its leading slash and is cut off the path, so the two parts put together
    // give the old path. Without a slash the whole text is the piece, and an empty path gives an
    // empty piece, which lets a caller repeat the call until nothing is left.
    EXPECT_EQ(SplitLastComponent(path), "/c");
    EXPECT_EQ(path, "/a/b");
    path = "abc";
    EXPECT_EQ(SplitLastComponent(path), "abc");
    EXPECT_EQ(path, "");
    EXPECT_EQ(SplitLastComponent(path), "");

    // The folder's name must stand between two slashes, in either case. /cgi-bin alone is the
    // folder and not something in it, and a longer name that contains the word does not count.
    EXPECT_TRUE(InScriptFolder("/x/CGI-BIN/y"));
    EXPECT_TRUE(InScriptFolder("/scripts/y"));
    EXPECT_FALSE(InScriptFolder("/cgi-bin"));
    EXPECT_FALSE(InScriptFolder("/mycgi-bin2/x"));
}

} // namespace
