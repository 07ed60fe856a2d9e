// The server document as a configuration: the .hsc bytes it writes and reads,
// what a broken file does, the title, listening on a taken port, and the
// single-document fall-back when a load fails.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/archive.h"
#include "platform/async_socket.h"
#include "platform/doc_template.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

// root ".", server "myhost", started 0x01020304, port 81, server name used,
// no log, icons, listing.
// clang-format off
const std::string kHandMade = "\x01."s "\x06myhost"s "\x04\x03\x02\x01"s "\x51\0\0\0"s "\x01\0\0\0"s
                              "\0\0\0\0"s "\x01\0\0\0"s "\x01\0\0\0"s;
// clang-format on

class ConfigFile : public LoopFixture {
protected:
    // Moving into the temporary folder makes the relative root "." resolve there and keeps the
    // tests away from the folder they were started in. The old folder is noted before the move so
    // that TearDown can go back.
    void SetUp() override
    {
        LoopFixture::SetUp();
        AfxSocketInit();
        setenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1", 1);
        setenv("OSTRELIN_REGISTRY", (m_dir.Path() + "/registry.reg").c_str(), 1);
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        m_app.m_strDefaultServerName = "thishost";
        // This is the port a new configuration starts on. Zero lets the system pick a free one, so
        // a test does not depend on some fixed port being unused.
        g_nServerPort = 0;
        // Messages are recorded and answered with their default button, so no test waits for a
        // user. The lambda holds this fixture's address, which is why TearDown must put the
        // previous presenter back before the fixture is destroyed.
        m_previous = SetMessageBoxPresenter([this](const std::string&, const std::string& text, unsigned type) {
            m_messages.push_back(text);
            return DefaultButton(type);
        });
    }
    void TearDown() override
    {
        SetMessageBoxPresenter(m_previous);
        // The template goes while the base fixture is still set up. A test that never made one
        // resets a null pointer, which does nothing.
        m_pTemplate.reset();
        std::filesystem::current_path(m_oldCwd);
        LoopFixture::TearDown();
    }

    // The document through the single-document template, as the program has it.
    COstrelinDoc* NewThroughTemplate()
    {
        // A null path asks for a new configuration rather than a file. The cast holds because the
        // factory makes nothing but COstrelinDoc. The caller does not own the result, and later
        // calls to OpenDocumentFile on this template load into the same document, so tests keep
        // using the pointer.
        m_pTemplate = std::make_unique<CSingleDocTemplate>(
            IDR_MAINFRAME,
            [] { return std::make_unique<COstrelinDoc>(); }, [] { return std::make_unique<CMainFrame>(); });
        return static_cast<COstrelinDoc*>(m_pTemplate->OpenDocumentFile(nullptr, false));
    }

    // A port on 127.0.0.1 held by a plain listening socket.
    int HoldPort()
    {
        // The port in the address is left at zero, so bind takes a free one and getsockname reads
        // back which. The socket stays open in m_held until the fixture is destroyed, and the port
        // stays taken for the whole test.
        m_held = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_held, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(m_held, 1);
        socklen_t len = sizeof addr;
        getsockname(m_held, reinterpret_cast<sockaddr*>(&addr), &len);
        return ntohs(addr.sin_port);
    }

    static std::string WithPort(std::string bytes, int port)
    {
        // The port starts at byte 13 of kHandMade: 2 bytes for the root, 7 for the server name and
        // 4 for the start time. It is stored low byte first, so 8080 (0x1F90) becomes 90 1F 00 00.
        // The offset holds only while both strings keep their lengths.
        for (int i = 0; i < 4; ++i)
            bytes[13 + i] = static_cast<char>((port >> (8 * i)) & 0xFF);
        return bytes;
    }

    TempDir m_dir;
    COstrelinApp m_app;
    std::unique_ptr<CSingleDocTemplate> m_pTemplate;
    std::filesystem::path m_oldCwd;
    MessageBoxPresenter m_previous;
    std::vector<std::string> m_messages;
    // Minus one means no socket is held; zero would be a valid descriptor, so the destructor tests
    // for zero or more.
    int m_held { -1 };

public:
    ~ConfigFile() override
    {
        if (m_held >= 0)
            close(m_held);
    }
};

TEST_F(ConfigFile, StoresTheExactBytes)
{
    COstrelinDoc doc;
    // The entered root and the resolved one differ on purpose: the expected bytes hold ".", so the
    // resolved folder is not written to the file.
    doc.m_strRootEntered = ".";
    doc.m_strRootDir = m_dir.Path();
    doc.m_strServerName = "myhost";
    doc.m_timeStarted = 0x01020304;
    doc.m_nPort = 81;
    doc.m_bUseServerName = true;
    doc.m_bLogHits = false;
    doc.m_bDisplayIcons = true;
    doc.m_bAllowListing = true;
    // The flag is raised first so that the last check proves the save cleared it.
    doc.SetModifiedFlag();
    std::string path = m_dir.Path() + "/site.hsc";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    EXPECT_EQ(ReadFile(path), kHandMade);
    // Two length bytes and six four-byte numbers make 26, and the characters of "." and "myhost"
    // add 1 and 6, 33 in all. This checks the constant itself, whose zero bytes survive only
    // because its pieces are std::string literals.
    EXPECT_EQ(kHandMade.size(), 26u + 1 + 6);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ConfigFile, LoadsAHandMadeFileAndListens)
{
    m_dir.MakeDir("served");
    // The port must be set before the root is replaced: "served" makes the text five bytes longer
    // and moves the port from byte 13 to byte 18.
    std::string bytes = WithPort(kHandMade, 0);
    bytes.replace(0, 2, "\x06served");
    std::string path = m_dir.Write("site.hsc", bytes);
    COstrelinDoc* pDoc = NewThroughTemplate();
    ASSERT_NE(pDoc, nullptr);
    ASSERT_NE(m_pTemplate->OpenDocumentFile(&path, false), nullptr);
    EXPECT_EQ(pDoc->m_strRootEntered, "served");
    EXPECT_EQ(pDoc->m_strRootDir, m_dir.Path() + "/served") << "a relative root is resolved against the current folder";
    EXPECT_EQ(pDoc->m_strServerName, "myhost");
    EXPECT_TRUE(pDoc->m_bUseServerName);
    EXPECT_FALSE(pDoc->m_bLogHits);
    EXPECT_TRUE(pDoc->m_bDisplayIcons);
    EXPECT_TRUE(pDoc->IsListening());
    EXPECT_FALSE(pDoc->IsModified());
    EXPECT_EQ(pDoc->GetPathName(), path);
    EXPECT_EQ(pDoc->m_strBaseTitle, "site.hsc");
    // Port 0 in the file: the title names the port the system chose.
    std::string address = "http://myhost:" + std::to_string(pDoc->ListeningPort());
    EXPECT_EQ(pDoc->GetTitle(), "site.hsc (" + address + ")");
    EXPECT_EQ(m_pTemplate->GetFrame()->GetWindowText(), "site.hsc (" + address + ") - Ostrelin Server");
}

TEST_F(ConfigFile, StoredNameGivesWayToThisMachinesWhenNotUsed)
{
    std::string bytes = WithPort(kHandMade, 0);
    // Byte 17 follows the four port bytes at 13 to 16. The flag is four bytes, low byte first, and
    // the other three are already zero, so clearing this one makes the whole number zero.
    bytes[17] = 0; // m_bUseServerName false
    std::string path = m_dir.Write("other.hsc", bytes);
    COstrelinDoc* pDoc = NewThroughTemplate();
    ASSERT_NE(m_pTemplate->OpenDocumentFile(&path, false), nullptr);
    EXPECT_EQ(pDoc->m_strServerName, "thishost");
}

TEST_F(ConfigFile, LongStringsRoundTrip)
{
    COstrelinDoc doc;
    doc.m_strRootEntered = std::string(300, 'r');
    doc.m_strServerName = std::string(70000, 's');
    doc.m_bUseServerName = true;
    std::string path = m_dir.Path() + "/long.hsc";
    ASSERT_TRUE(doc.OnSaveDocument(path));
    std::string bytes = ReadFile(path);
    // A length that does not fit one byte is written as 0xFF and then two bytes, low byte first:
    // 300 is 0x012C, hence 2C 01.
    EXPECT_EQ(bytes.substr(0, 3), "\xFF\x2C\x01"s);
    // The second string starts after 3 length bytes and 300 characters, at 303. Its length does
    // not fit two bytes either, so FF and FF FF are followed by four bytes: 70000 is 0x00011170,
    // hence 70 11 01 00.
    EXPECT_EQ(bytes.substr(303, 7), "\xFF\xFF\xFF\x70\x11\x01\x00"s);

    COstrelinDoc loaded;
    // Reading straight from the bytes leaves out the template and the listening. Nothing remaining
    // shows that the reader takes exactly what the writer wrote.
    CArchive ar(bytes);
    loaded.Serialize(ar);
    EXPECT_FALSE(ar.IsFailed());
    EXPECT_EQ(ar.Remaining(), 0u);
    EXPECT_EQ(loaded.m_strRootEntered, doc.m_strRootEntered);
    EXPECT_EQ(loaded.m_strServerName, doc.m_strServerName);
}

// Every cut of a good file, and lengths that point past the end, fail the
// load with the platform's message; the document falls back to a new
// configuration that listens on the start-up port.
TEST_F(ConfigFile, BrokenFilesFallBackToTheDefaultConfiguration)
{
    std::vector<std::string> broken;
    // The cuts start at one byte because an empty file is not broken: it opens and keeps the
    // settings, as a later test shows. The longest cut lacks just the last byte.
    for (size_t cut = 1; cut < kHandMade.size(); ++cut)
        broken.push_back(kHandMade.substr(0, cut));
    // clang-format off
    broken.push_back("\xFF\xFF\xFF\xFF\xFF\xFF\x7F" "abc"s); // a 2 GB string
    // Read low byte first, the two bytes after the marker are 0xFFFE, or 65534, against three
    // bytes of text.
    broken.push_back("\xFF\xFE\xFF" "abc"s);
    // clang-format on
    broken.push_back("\x10short"s);

    COstrelinDoc* pDoc = NewThroughTemplate();
    for (const std::string& bytes : broken) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        // Both values are moved off their defaults before each load, so the checks below prove
        // that the defaults were put back and not merely left alone. The same document serves
        // every row.
        pDoc->m_strServerName = "changed";
        pDoc->m_bLogHits = true;
        m_messages.clear();
        std::string path = m_dir.Write("broken.hsc", bytes);
        // The null result reports the failed load; the document itself lives on, and pDoc stays
        // valid for the checks that follow.
        EXPECT_EQ(m_pTemplate->OpenDocumentFile(&path, false), nullptr);
        ASSERT_EQ(m_messages.size(), 1u);
        EXPECT_EQ(m_messages[0], path + " is not a valid configuration file.");
        EXPECT_EQ(pDoc->m_strServerName, "thishost");
        EXPECT_FALSE(pDoc->m_bLogHits);
        EXPECT_EQ(pDoc->m_strBaseTitle, "default");
        EXPECT_TRUE(pDoc->IsListening());
        // The path is emptied, so the fallen-back document is no longer tied to the broken file.
        EXPECT_EQ(pDoc->GetPathName(), "");
    }
}

// Unlike a broken file, one that cannot be opened changes nothing: the name, the listening and the
// clear modified flag all stay.
TEST_F(ConfigFile, UnreadableFileKeepsThePreviousConfiguration)
{
    COstrelinDoc* pDoc = NewThroughTemplate();
    pDoc->m_strServerName = "kept";
    pDoc->SetModifiedFlag(false);
    std::string missing = m_dir.Path() + "/missing.hsc";
    EXPECT_EQ(m_pTemplate->OpenDocumentFile(&missing, false), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
    // reason that follows the colon is left open.
    EXPECT_EQ(m_messages[0].rfind(missing + " could not be opened: ", 0), 0u) << m_messages[0];
    EXPECT_EQ(pDoc->m_strServerName, "kept");
    EXPECT_TRUE(pDoc->IsListening());
    EXPECT_FALSE(pDoc->IsModified());
}

// Zero bytes count as a successful load. The settings in memory stay, here the name "kept", while
// the title is taken from the file.
TEST_F(ConfigFile, EmptyFileKeepsTheSettingsAndTakesTheName)
{
    COstrelinDoc* pDoc = NewThroughTemplate();
    pDoc->m_strServerName = "kept";
    std::string path = m_dir.Write("empty.hsc", "");
    ASSERT_NE(m_pTemplate->OpenDocumentFile(&path, false), nullptr);
    EXPECT_EQ(pDoc->m_strServerName, "kept");
    EXPECT_TRUE(pDoc->IsListening());
    EXPECT_EQ(pDoc->m_strBaseTitle, "empty.hsc");
}

TEST_F(ConfigFile, FailedSaveKeepsTheFlagAndLeavesNoFile)
{
    COstrelinDoc doc;
    doc.SetModifiedFlag();
    // A folder of that name blocks the save whatever rights the tests run with, which a
    // write-protected folder would not do for a privileged user.
    m_dir.MakeDir("taken.hsc"); // a folder where the file should go
    std::string path = m_dir.Path() + "/taken.hsc";
    EXPECT_FALSE(doc.OnSaveDocument(path));
    EXPECT_TRUE(doc.IsModified());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind(path + " could not be saved: ", 0), 0u) << m_messages[0];
    EXPECT_TRUE(std::filesystem::is_directory(path));
    size_t entries = 0;
    // Each comparison adds 0 or 1, so the sum counts the names containing ".new-", the mark of a
    // half-made file.
    for (auto& entry : std::filesystem::directory_iterator(m_dir.Path()))
        entries += entry.path().filename().string().find(".new-") != std::string::npos;
    EXPECT_EQ(entries, 0u) << "the half-made file is removed";
}

TEST_F(ConfigFile, NewConfigurationDefaults)
{
    COstrelinDoc* pDoc = NewThroughTemplate();
    ASSERT_NE(pDoc, nullptr);
    EXPECT_EQ(pDoc->m_strRootEntered, ".");
    EXPECT_EQ(pDoc->m_strRootDir, m_dir.Path());
    EXPECT_EQ(pDoc->m_strServerName, "thishost");
    EXPECT_FALSE(pDoc->m_bDisplayIcons) << "no SvrAdmin folder";
    EXPECT_TRUE(pDoc->m_bAllowListing);
    EXPECT_EQ(pDoc->GetTitle(), "default (http://thishost:" + std::to_string(pDoc->ListeningPort()) + ")");

    m_dir.MakeDir("SvrAdmin");
    // Asking for a new configuration again sets the same document up afresh. The icons default is
    // worked out at that moment from the SvrAdmin folder, so the folder has to be made first.
    m_pTemplate->OpenDocumentFile(nullptr, false);
    EXPECT_TRUE(pDoc->m_bDisplayIcons);
}

TEST_F(ConfigFile, TitleShowsTheAddressOrTheFailure)
{
    struct Case {
        std::string name;
        bool listening;
        unsigned port;
        std::string title;
    };
    // Port 80 is left out because it is what http means without a number. An empty name yields the
    // bare title, and this comes before the failure text: the last row is not listening, yet shows
    // no error.
    const Case cases[] = {
        { "myhost", true, 80, "default (http://myhost)" },
        { "myhost", true, 8080, "default (http://myhost:8080)" },
        { "", true, 8080, "default" },
        { "myhost", false, 0, "default (Error! Not Listening!)" },
        { "", false, 0, "default" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(COstrelinDoc::ComposeTitle("default", c.name, c.listening, c.port), c.title);

    // A document listening on port 0 shows the port it got, and keeps the
    // undecorated title.
    COstrelinDoc doc;
    doc.m_strServerName = "myhost";
    doc.m_nPort = 0;
    // Listening comes before the title is set, since with port 0 there is no number to show until
    // the system has chosen one.
    ASSERT_TRUE(doc.StartListening());
    doc.SetTitle("default");
    EXPECT_EQ(doc.GetTitle(), "default (http://myhost:" + std::to_string(doc.ListeningPort()) + ")");
    EXPECT_EQ(doc.m_strBaseTitle, "default");
}

TEST_F(ConfigFile, TakenPortIsReportedAndLoadFallsBack)
{
    int port = HoldPort();
    COstrelinDoc doc;
    doc.m_nPort = port;
    // The first half tries the port on a document alone, which fails with one message and has
    // nothing to fall back to. The second half puts the same port in a file opened through the
    // template.
    EXPECT_FALSE(doc.StartListening());
    ASSERT_EQ(m_messages.size(), 1u);
    // clang-format off
    EXPECT_EQ(m_messages[0], "Port " + std::to_string(port)
            + " is already in use!\n\nMake sure there is no other applications or instances of Ostrelin running "
              "that are already bound to that port.");
    // clang-format on

    COstrelinDoc* pDoc = NewThroughTemplate();
    std::string path = m_dir.Write("busy.hsc", WithPort(kHandMade, port));
    // The message of the direct attempt is still recorded and would spoil the count below.
    m_messages.clear();
    EXPECT_EQ(m_pTemplate->OpenDocumentFile(&path, false), nullptr);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_NE(m_messages[0].find(std::to_string(port)), std::string::npos);
    // After the fall-back the document holds the start-up port, which is 0 in these tests, while
    // ListeningPort gives the real number that the title shows.
    EXPECT_EQ(pDoc->m_nPort, g_nServerPort);
    EXPECT_TRUE(pDoc->IsListening());
    EXPECT_EQ(pDoc->GetTitle(), "default (http://thishost:" + std::to_string(pDoc->ListeningPort()) + ")");
}

TEST_F(ConfigFile, PortBeyondSixteenBitsIsNotListenedOn)
{
    COstrelinDoc doc;
    // This is 65616, whose low sixteen bits are 80. Cut down to a port number unchecked, it would
    // listen on port 80 instead of failing.
    doc.m_nPort = 65536 + 80;
    EXPECT_FALSE(doc.StartListening());
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0].rfind("Can't listen on port 65616!", 0), 0u);
}

TEST_F(ConfigFile, RestartRebindsTheSamePort)
{
    COstrelinDoc* pDoc = NewThroughTemplate();
    unsigned before = pDoc->ListeningPort();
    // The document started on port 0. Storing the number it was given makes the restart ask for
    // that very port; with 0 left in place the system could choose another. The old listener must
    // let go before the new one binds, or the port would be reported as in use.
    pDoc->m_nPort = static_cast<int>(before);
    EXPECT_TRUE(pDoc->OnCommand(ID_SERVER_RESTART));
    EXPECT_EQ(pDoc->ListeningPort(), before);
    EXPECT_TRUE(m_messages.empty());
}

} // namespace
