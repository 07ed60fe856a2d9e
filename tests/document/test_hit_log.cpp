// The daily hit log: its file name, header and lines, the move to a new file
// at midnight, a folder it cannot write to, and the idle step that writes it
// while the server runs.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "site/request.h"
#include "support/server_fixture.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"

namespace {

// Tue, 25 May 1999 14:03:09 UTC.
constexpr time_t kMay25 = 927640989;

// Log times are local: the tests fix the zone.
class LocalZone {
public:
    // Keeps a copy of the old value because setenv may invalidate the pointer getenv returned.
    // tzset makes the C library take up the new zone.
    LocalZone()
    {
        const char* tz = std::getenv("TZ");
        m_bHad = tz != nullptr;
        if (tz)
            m_strOld = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    // Tells a variable that was unset from one that was empty, so the environment ends up exactly
    // as it was found.
    ~LocalZone()
    {
        if (m_bHad)
            setenv("TZ", m_strOld.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool m_bHad { false };
    std::string m_strOld;
};

// Calls LogHit directly, with no server or queue, so each test decides the status, address and
// time of every hit.
class HitLog : public testing::Test {
protected:
    void SetUp() override
    {
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        // The first part of the log's file name. The name has no folder, so the log lands in the
        // current folder, set just above.
        m_doc.m_strBaseTitle = "default";
        m_doc.m_bLogHits = true;
    }
    void TearDown() override { std::filesystem::current_path(m_oldCwd); }

    void Log(int status, const std::string& url, const std::string& query = "", time_t when = kMay25)
    {
        // Requests are counted by reference: the new one starts with one reference, held here, and
        // DecRef gives it up once the line is written.
        auto* r = new CRequest;
        r->m_nStatus = status;
        r->m_strUrl = url;
        r->m_strQuery = query;
        r->m_strPeerAddr = "127.0.0.1";
        r->m_timeCreated = when;
        m_doc.LogHit(*r);
        r->DecRef();
    }

    std::string LogFile(const std::string& day = "19990525") const
    {
        return m_dir.Path() + "/default Log " + day + ".hsl";
    }

    // First among the members, so the zone is fixed before m_doc is built and restored after it is
    // destroyed.
    LocalZone m_zone;
    TempDir m_dir;
    std::filesystem::path m_oldCwd;
    COstrelinDoc m_doc;
};

TEST_F(HitLog, HeaderOnceThenOneLinePerHit)
{
    Log(200, "/cgi/test.exe", "a=1&b=2");
    // Status 0 is padded to "000". Without a query the " ? " is dropped, but the space after the
    // address stays.
    Log(0, "/index.html");
    EXPECT_EQ(ReadFile(LogFile()),
        "Hit Log for Tuesday, May 25, 1999\r\n"
        "\r\n"
        " 200  \t127.0.0.1\t05/25/99 14:03:09\t/cgi/test.exe ? a=1&b=2\r\n"
        " 000  \t127.0.0.1\t05/25/99 14:03:09\t/index.html \r\n");
}

TEST_F(HitLog, EmptyExistingFileGetsTheHeader)
{
    // The header depends on the file being empty, not on its being new.
    m_dir.Write("default Log 19990525.hsl", "");
    Log(404, "/x");
    EXPECT_EQ(ReadFile(LogFile()).rfind("Hit Log for Tuesday, May 25, 1999\r\n\r\n 404  \t", 0), 0u);
}

TEST_F(HitLog, ControlBytesCannotForgeLines)
{
    // Line ends and tabs are what separate log entries and columns, so a raw CR LF in an address
    // would start a line of its own. They are written as %0D%0A and %09; plain spaces stay.
    Log(200, "/a\r\n 200  \tforged", "q=\t\x01\x7f");
    std::string text = ReadFile(LogFile());
    EXPECT_NE(text.find("\t/a%0D%0A 200  %09forged ? q=%09%01%7F\r\n"), std::string::npos) << text;
}

TEST_F(HitLog, EachDayHasItsOwnFile)
{
    time_t beforeMidnight = 927676799; // 25 May 1999 23:59:59
    Log(200, "/late", "", beforeMidnight);
    // Two seconds later is 00:00:01 on 26 May. The file is chosen by the time stored in the
    // request, not by the clock at the moment of writing.
    Log(200, "/early", "", beforeMidnight + 2);
    EXPECT_EQ(ReadFile(LogFile("19990525")),
        "Hit Log for Tuesday, May 25, 1999\r\n\r\n 200  \t127.0.0.1\t05/25/99 23:59:59\t/late \r\n");
    EXPECT_EQ(ReadFile(LogFile("19990526")),
        "Hit Log for Wednesday, May 26, 1999\r\n\r\n 200  \t127.0.0.1\t05/26/99 00:00:01\t/early \r\n");
}

TEST_F(HitLog, OffWritesNothing)
{
    m_doc.m_bLogHits = false;
    Log(200, "/index.html");
    // Not even a file holding just the header may appear.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
}

// A log that cannot be opened loses its line and nothing else; the next hit
// after the folder appears is written, with the header. The user, who asked
// for the log, is told once that it cannot be written, and again when it
// fails anew after it had worked.
TEST_F(HitLog, UnwritableFolderThenWritableAgain)
{
    m_doc.m_strBaseTitle = "gone/default";
    TempDir elsewhere;
    StandardErrorCapture capture(elsewhere.Path() + "/stderr");
    Log(200, "/lost");
    Log(200, "/lost again");
    EXPECT_TRUE(std::filesystem::is_empty(m_dir.Path()));
    m_dir.MakeDir("gone");
    Log(200, "/kept");
    EXPECT_EQ(ReadFile(m_dir.Path() + "/gone/default Log 19990525.hsl"),
        "Hit Log for Tuesday, May 25, 1999\r\n\r\n 200  \t127.0.0.1\t05/25/99 14:03:09\t/kept \r\n");
    std::filesystem::remove_all(m_dir.Path() + "/gone");
    Log(200, "/lost later");
    std::string notice = "Ostrelin Server: The hit log " + m_dir.Path()
        + "/gone/default Log 19990525.hsl cannot be written (No such file or directory): hits are not logged until it can be.\n";
    EXPECT_EQ(capture.Stop(), notice + notice);
}

// The program's idle step, not the test, empties the queue into the log.
class IdleLog : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_config.Path());
        m_pDoc->m_bLogHits = true;
        m_pDoc->m_strBaseTitle = "idle";
        // The idle step finds the document through the main window's active document, so both
        // links are in place before StartIdle.
        m_frame.SetActiveDocument(m_pDoc.get());
        m_app.m_pMainWnd = &m_frame;
        m_app.StartIdle();
    }
    void TearDown() override
    {
        // Stopped first, so that no idle step runs once the main window is unset or the current
        // folder has changed back.
        m_app.StopIdle();
        m_app.m_pMainWnd = nullptr;
        std::filesystem::current_path(m_oldCwd);
        ServerFixture::TearDown();
    }

    LocalZone m_zone;
    COstrelinApp m_app;
    CMainFrame m_frame;
    std::filesystem::path m_oldCwd;
};

TEST_F(IdleLog, FinishedRequestsAreLoggedAndReleased)
{
    m_site.Write("index.html", "<p>hi</p>");
    Get("/index.html");
    Get("/missing");
    // The requests are logged during the idle steps that run while this waits; nothing here calls
    // ProcessHitQueue.
    ASSERT_TRUE(RunUntil([&] { return m_pDoc->HitQueueLength() == 0; }));
    // An empty queue alone would not show that the requests were freed; the live count does.
    EXPECT_EQ(CRequest::LiveCount(), 0);
    std::string text = ReadFile(m_config.Path() + "/idle Log 19990525.hsl");
    // Each line is searched for separately, so the test does not depend on the order in which the
    // two requests were logged.
    EXPECT_NE(text.find(" 200  \t127.0.0.1\t05/25/99 14:03:09\t/index.html \r\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" 404  \t127.0.0.1\t05/25/99 14:03:09\t/missing \r\n"), std::string::npos) << text;
}

} // namespace
