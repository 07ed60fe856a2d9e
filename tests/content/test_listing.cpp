// Folder listings, byte for byte on small fixtures, through the wire.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>

#include "content/folder_listing.h"
#include "site/request.h"
#include "support/server_fixture.h"
#include "support/temp_dir.h"

namespace {

constexpr time_t kMay23 = 927427140; // 05/23/99 02:39 UTC

class ListingTest : public ServerFixture {
protected:
    void SetUp() override
    {
        // Listings show local time, so the zone is fixed before any request is made.
        setenv("TZ", "UTC", 1);
        tzset();
        ServerFixture::SetUp();
        // 1023 and 1024 bytes are the two sides of the step from "< 1K" to "1K".
        m_site.Write("docs/a b.html", std::string(1023, 'x'));
        m_site.Write("docs/k.bin", std::string(1024, 'x'));
        m_site.MakeDir("docs/sub");
        m_site.Write("docs/.secret", "s");
        for (const char* name : { "docs/a b.html", "docs/k.bin", "docs/sub" })
            m_site.Touch(name, kMay23);
        m_site.MakeDir("hiddenonly");
        m_site.Write("hiddenonly/.x", "x");
    }

    std::string Head() const { return StatusHead("200 OK") + "\r\n"; }
    // The heading's address: the test's server listens on a port of its own.
    std::string Host() const { return "http://testhost:" + std::to_string(m_nPort); }
};

TEST_F(ListingTest, FolderWithoutIcons)
{
    m_pDoc->m_bDisplayIcons = false;
    // clang-format off
    std::string expected = Head()
        + "<html><head><meta charset=\"utf-8\"></head><h1>" + Host() + "/docs</h1><p>\n"
          "<pre> Last Modified       Size Name\n<hr>\n"
          " 05/23/99 02:39      &lt; 1K <a href=\"/docs/a%20b.html\">a b.html</a>\n"
          " 05/23/99 02:39        1K <a href=\"/docs/k.bin\">k.bin</a>\n"
          " 05/23/99 02:39    Folder <a href=\"/docs/sub\">sub</a>\n"
          "</pre>\n"
          "<hr><h3><a href=\".\"> Parent Folder</a></h3>\n"
          " \r\n";
    // clang-format on
    // Entries come in the order of their names, whatever order the folder
    // keeps them in.
    EXPECT_EQ(Get("/docs"), expected);
}

TEST_F(ListingTest, EntriesComeInTheOrderOfTheirNamesWithoutRegardToCase)
{
    m_pDoc->m_bDisplayIcons = false;
    for (const char* name : { "zeta", "beta", "_x", "Alpha", "Beta" })
        m_site.Write(std::string("mixed/") + name, "x");
    std::string page = Get("/mixed/");
    std::vector<size_t> at;
    // Names compare as if in upper case, where '_' comes after 'Z', so _x is last. Beta and beta
    // are equal that way, and the capital goes first.
    for (const char* name : { "Alpha", "Beta", "beta", "zeta", "_x" })
        at.push_back(page.find(std::string(">") + name + "</a>"));
    // A name that is not found gives npos, the largest value, so in a sorted list it could only
    // stand at the end. Checking the last position therefore covers them all.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.back() != std::string::npos) << page;
}

// A page too large to keep in memory while it is sent goes out from a file:
// its bytes are the same as those of one built in place.
TEST_F(ListingTest, LargeListingArrivesWhole)
{
    m_pDoc->m_bDisplayIcons = true;
    for (int i = 0; i < 3000; ++i)
        m_site.Write("many/entry number " + std::to_string(i) + ".html", "x");
    std::string page = Get("/many/");
    ASSERT_GT(page.size(), 64u * 1024);
    CRequest* pRequest = new CRequest;
    pRequest->m_strUrl = "/many/";
    pRequest->m_strFilePath = m_site.Path() + "/many";
    std::string expected = Head() + BuildFolderListing(*pRequest, m_pDoc->SiteSettings());
    pRequest->DecRef();
    EXPECT_TRUE(page == expected) << page.size() << " bytes, expected " << expected.size();
}

// A client that shuts down its sending side once its request is out still
// gets the listing, which comes a moment later.
TEST_F(ListingTest, ClientThatHalfClosesGetsTheListing)
{
    std::string whole = Get("/docs/");
    std::string answer = WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        SendAll(fd, "GET /docs/ HTTP/1.0\r\n\r\n");
        shutdown(fd, SHUT_WR);
        std::string got = ReadAll(fd);
        close(fd);
        return got;
    });
    EXPECT_EQ(answer, whole);
}

// The names of a folder asked for the first time are read away from the loop
// before the mapping goes on. A client that leaves with a reset meanwhile
// still has its request in the hit list, and the names read for it serve the
// next request.
TEST_F(ListingTest, ClientThatLeavesWhileTheFolderIsReadIsStillAHit)
{
    m_pDoc->m_bDisplayIcons = false;
    for (int i = 0; i < 5000; ++i)
        m_site.Write("many/entry " + std::to_string(i), "x");
    WithClient([&] {
        int fd = ConnectLoopback(m_nPort);
        SendAll(fd, "GET /many/ HTTP/1.0\r\n\r\n");
        linger reset { 1, 0 };
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(fd);
        return 0;
    });
    EXPECT_TRUE(Settle());
    ASSERT_EQ(m_hits.m_hits.size(), 1u);
    EXPECT_EQ(m_hits.m_hits[0].m_strName, "many");
    std::string page = Get("/many/");
    EXPECT_EQ(page.rfind(Head(), 0), 0u) << page.substr(0, 200);
    EXPECT_NE(page.find(">entry 4999</a>"), std::string::npos);
    EXPECT_EQ(m_hits.m_hits.size(), 2u);
}

TEST_F(ListingTest, TrailingSlashLinksTheRealParent)
{
    m_pDoc->m_bDisplayIcons = false;
    std::string page = Get("/docs/");
    EXPECT_NE(page.find("<h1>" + Host() + "/docs/</h1>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/docs/k.bin\">"), std::string::npos);
    EXPECT_NE(page.find("<hr><h3><a href=\"..\"> Parent Folder</a></h3>\n"), std::string::npos);
}

TEST_F(ListingTest, IconsAndTheRootFolder)
{
    m_pDoc->m_bDisplayIcons = true;
    m_site.Write("SvrAdmin/Blank.gif", "g");
    std::string page = Get("/");
    const std::string blank = "<img src=\"/SvrAdmin/Blank.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";
    const std::string folder = "<img src=\"/SvrAdmin/Folder.gif\" align=bottom alt=\"     \" border=0 width=16 height=16>";
    EXPECT_EQ(page.rfind(Head() + "<html><head><meta charset=\"utf-8\"></head><h1>" + Host() + "/</h1><p>\n <pre> Last", 0), 0u) << "the root has a space after its heading";
    EXPECT_NE(page.find("<pre> Last Modified       Size " + blank + "Name\n<hr>\n"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/docs\">" + folder + "docs</a>\n"), std::string::npos);
    EXPECT_EQ(page.find("Parent Folder"), std::string::npos) << "the root has no parent link";
    EXPECT_TRUE(page.size() > 4 && page.substr(page.size() - 10) == "</pre>\n \r\n");

    std::string sub = Get("/docs");
    EXPECT_NE(sub.find("<a href=\"/docs/k.bin\"><img src=\"/SvrAdmin/File.gif\""), std::string::npos);
    EXPECT_NE(sub.find("<hr><h3><a href=\".\"><img src=\"/SvrAdmin/Prev.gif\" align=bottom alt=\"     \" border=0 width=16 height=16> Parent Folder</a></h3>\n"),
        std::string::npos);
}

TEST_F(ListingTest, HiddenEntriesAndEmptyFolders)
{
    std::string page = Get("/hiddenonly");
    // A folder that holds nothing but hidden names is shown as empty.
    EXPECT_NE(page.find("<hr>\n<strong>empty</strong>\n</pre>\n"), std::string::npos);
    EXPECT_EQ(Get("/docs").find(".secret"), std::string::npos);
}

TEST_F(ListingTest, ListingsOffAndHead)
{
    EXPECT_EQ(Ask("HEAD /docs HTTP/1.0\r\n\r\n").strAnswer, Head());
    // The folder exists and has no index file, so with listings off the answer is 403 and not 404.
    m_pDoc->m_bAllowListing = false;
    EXPECT_EQ(Get("/docs"), StatusHead("403 Forbidden") + "Content-type: text/plain\r\n\r\n403 Forbidden\r\n");
}

TEST_F(ListingTest, NamesAreEscapedForHtmlAndLinks)
{
    m_site.Write("docs/<b>&\"q\".txt", "x");
    m_site.Write("docs/100%#?.txt", "x");
    m_site.Write("docs/caf\xc3\xa9.txt", "x");
    std::string page = Get("/docs/%3Cscript%3E");
    EXPECT_EQ(page.find("<script>"), std::string::npos) << "a missing folder is a 404, nothing echoed";
    m_site.MakeDir("docs/<i>");
    page = Get("/docs/%3Ci%3E/");
    EXPECT_NE(page.find("<h1>" + Host() + "/docs/&lt;i&gt;/</h1>"), std::string::npos);

    page = Get("/docs");
    EXPECT_NE(page.find("<a href=\"/docs/%3Cb%3E&amp;%22q%22.txt\">&lt;b&gt;&amp;&quot;q&quot;.txt</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/docs/100%25%23%3F.txt\">100%#?.txt</a>"), std::string::npos);
    EXPECT_NE(page.find("<a href=\"/docs/caf%C3%A9.txt\">caf\xc3\xa9.txt</a>"), std::string::npos);
}

// A name written on another system in Latin-1, and broken sequences: the page
// stays UTF-8, each bad part shows as U+FFFD, and the link carries the bytes,
// so that following it finds the file.
TEST_F(ListingTest, NamesThatAreNotUtf8StillShowAndLink)
{
    m_pDoc->m_bDisplayIcons = false;
    m_site.Write("latin/caf\xe9.txt", "latin-1");
    m_site.Write("latin/cut\xe2\x82.txt", "cut");
    m_site.Write("latin/\xed\xa0\x80<.txt", "surrogate");
    std::string page = Get("/latin/");
    EXPECT_NE(page.find("<a href=\"/latin/caf%E9.txt\">caf\xef\xbf\xbd.txt</a>"), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"/latin/cut%E2%82.txt\">cut\xef\xbf\xbd.txt</a>"), std::string::npos) << page;
    EXPECT_NE(page.find("<a href=\"/latin/%ED%A0%80%3C.txt\">\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd&lt;.txt</a>"), std::string::npos) << page;
    std::string file = Get("/latin/caf%E9.txt");
    EXPECT_EQ(file.substr(file.size() - 7), "latin-1");

    m_site.MakeDir("caf\xe9");
    EXPECT_NE(Get("/caf%E9/").find("<h1>" + Host() + "/caf\xef\xbf\xbd/</h1>"), std::string::npos);
}

TEST(ListEntry, DateTexts)
{
    setenv("TZ", "UTC", 1);
    tzset();
    // The year has two digits, so 1850 shows as 50. Its time is negative, which the conversion
    // must also handle.
    struct Case {
        time_t moment;
        const char* text;
    } cases[] = {
        { kMay23, "05/23/99 02:39" },
        { 1107745200, "02/07/05 03:00" },
        { -3786825600, "01/01/50 00:00" }, // 1850, on a file system that holds it
    };
    for (const Case& c : cases) {
        CFindData entry;
        entry.strName = "n";
        entry.timeLastWrite = c.moment;
        std::string line;
        ASSERT_TRUE(ListEntry(line, entry, "/", false));
        // One space, fourteen characters of date and two more spaces make the 17 that come before
        // the size.
        EXPECT_EQ(line.substr(0, 17), std::string(" ") + c.text + "  ") << c.moment;
    }
}

// Each text is eight columns wide once the browser shows the entity as one character. Sizes are
// rounded down, so 1048575 bytes give 1023K; 4194303K just fills the column, and one byte more
// gives "> 4GB".
TEST(ListEntry, SizeTexts)
{
    struct Case {
        uint64_t size;
        bool folder;
        const char* text;
    } cases[] = {
        { 0, false, "    &lt; 1K" },
        { 1023, false, "    &lt; 1K" },
        { 1024, false, "      1K" },
        { 1048575, false, "   1023K" },
        { 4294967295ull, false, "4194303K" },
        { 4294967296ull, false, "   &gt; 4GB" },
        { 0, true, "  Folder" },
    };
    for (const Case& c : cases) {
        CFindData entry;
        entry.strName = "n";
        entry.nSize = c.size;
        entry.dwAttributes = c.folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        std::string line;
        ASSERT_TRUE(ListEntry(line, entry, "/", false));
        EXPECT_EQ(line.substr(17, line.find(" <a") - 17), c.text) << c.size;
    }
    CFindData dot;
    dot.strName = "..";
    std::string line;
    // The dot entries a folder reports about itself yield no line, which the false result tells
    // the caller.
    EXPECT_FALSE(ListEntry(line, dot, "/", false));
}

} // namespace

namespace {

TEST(ListingHeading, ShowsThePortUnless80)
{
    TempDir site;
    site.MakeDir("d");
    for (auto [port, heading] : { std::pair<unsigned, const char*> { 80, "<h1>http://ostrelin.localhost/d</h1>" },
             { 8080, "<h1>http://ostrelin.localhost:8080/d</h1>" } }) {
        CListingSource source { "/d", site.Path() + "/d", "ostrelin.localhost", false, port };
        EXPECT_NE(BuildFolderListing(source).find(heading), std::string::npos) << port;
    }
}

} // namespace
