// The Properties command of the server document, with a scripted sheet in
// place of the window's: what the pages are loaded with, what the document
// does after the sheet whichever way it closed, and when it listens anew.

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ostrelin_app.h"
#include "document/ostrelin_doc.h"
#include "platform/async_socket.h"
#include "platform/clock.h"
#include "platform/message_box.h"
#include "res/strings.h"
#include "support/loop_fixture.h"
#include "support/temp_dir.h"

namespace {

class Properties : public LoopFixture {
protected:
    void SetUp() override
    {
        LoopFixture::SetUp();
        AfxSocketInit();
        setenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1", 1);
        m_oldCwd = std::filesystem::current_path();
        std::filesystem::current_path(m_dir.Path());
        m_app.m_strDefaultServerName = "thishost";
        m_previousBox = SetMessageBoxPresenter([](const std::string&, const std::string&, unsigned type) {
            return DefaultButton(type);
        });
        m_doc.m_strRootDir = m_dir.Path();
        m_doc.m_strRootEntered = ".";
        m_doc.m_strServerName = "thishost";
        m_doc.m_nPort = 0;
        m_doc.m_strBaseTitle = "default";
    }
    void TearDown() override
    {
        SetServerPropertySheet(nullptr);
        SetFixedTime(0);
        SetMessageBoxPresenter(m_previousBox);
        m_doc.StopListening();
        std::filesystem::current_path(m_oldCwd);
        LoopFixture::TearDown();
    }

    // Installs a sheet that records what it was loaded with, then acts as
    // the user would through the pages.
    void Script(std::function<void(COstrelinDoc&)> user)
    {
        SetServerPropertySheet([this, user](COstrelinDoc& doc, const CServerOptions& options) {
            m_loaded = options;
            ++m_nRuns;
            EXPECT_FALSE(doc.m_bRestartNeeded) << "cleared before the sheet opens";
            if (user)
                user(doc);
        });
    }

    TempDir m_dir;
    COstrelinApp m_app;
    COstrelinDoc m_doc;
    CServerOptions m_loaded;
    int m_nRuns { 0 };
    std::filesystem::path m_oldCwd;
    MessageBoxPresenter m_previousBox;
};

TEST_F(Properties, PagesAreLoadedWithTheSettings)
{
    struct Case {
        bool useName;
        int expectedChoice;
        const char* expectedName;
    };
    for (Case c : { Case { true, 1, "myname" }, Case { false, 0, "" } }) {
        m_doc.m_bUseServerName = c.useName;
        m_doc.m_strServerName = "myname";
        m_doc.m_nPort = 8081;
        m_doc.m_bDisplayIcons = true;
        m_doc.m_bAllowListing = false;
        m_doc.m_bLogHits = true;
        Script(nullptr);
        m_doc.OnCommand(ID_SERVER_PROPERTIES);
        EXPECT_EQ(m_loaded.nNameChoice, c.expectedChoice);
        EXPECT_EQ(m_loaded.strServerName, c.expectedName) << "the name is shown only when it is the document's own";
        EXPECT_EQ(m_loaded.nPort, 8081u);
        EXPECT_TRUE(m_loaded.bDisplayIcons);
        EXPECT_FALSE(m_loaded.bAllowListing);
        EXPECT_TRUE(m_loaded.bLogHits);
        // The absolute folder, which the page accepts unchanged.
        EXPECT_EQ(m_loaded.strRootDir, m_dir.Path());
    }
}

TEST_F(Properties, AfterTheSheetTheRootIsTakenAsEnteredAndResolved)
{
    m_dir.MakeDir("site");
    // Cancelled, or nothing changed: the resolved folder becomes the entered
    // one, so a save writes the absolute folder.
    Script(nullptr);
    m_doc.OnServerProperties();
    EXPECT_EQ(m_doc.m_strRootEntered, m_dir.Path());
    EXPECT_EQ(m_doc.m_strRootDir, m_dir.Path());

    // The Root Dir page stores the folder as typed; the document resolves it
    // against the current folder once the sheet has closed.
    Script([](COstrelinDoc& doc) { doc.m_strRootDir = "site/../site"; });
    m_doc.OnServerProperties();
    EXPECT_EQ(m_doc.m_strRootEntered, "site/../site");
    EXPECT_EQ(m_doc.m_strRootDir, m_dir.Path() + "/site");
}

TEST_F(Properties, OnlyAPortChangeStartsANewListener)
{
    // Each listen attempt stamps the start time: the stamp tells whether the
    // command listened again.
    SetFixedTime(1000);
    ASSERT_TRUE(m_doc.StartListening());
    m_doc.SetTitle();
    std::string title = m_doc.GetTitle();
    SetFixedTime(2000);

    // A new name reaches the next request, but neither the listener nor the
    // title changes.
    Script([](COstrelinDoc& doc) {
        doc.m_strServerName = "othername";
        doc.SetModifiedFlag();
    });
    m_doc.OnServerProperties();
    EXPECT_EQ(m_doc.m_timeStarted, 1000);
    EXPECT_EQ(m_doc.GetTitle(), title);

    // A flag left over from before the sheet does not restart either.
    m_doc.m_bRestartNeeded = true;
    Script(nullptr);
    m_doc.OnServerProperties();
    EXPECT_EQ(m_doc.m_timeStarted, 1000);

    // The Server Name page reports a new port: listen again and retitle.
    Script([](COstrelinDoc& doc) { doc.m_bRestartNeeded = true; });
    m_doc.OnServerProperties();
    EXPECT_TRUE(m_doc.IsListening());
    EXPECT_EQ(m_doc.m_timeStarted, 2000);
    EXPECT_EQ(m_doc.GetTitle(), "default (http://othername:" + std::to_string(m_doc.ListeningPort()) + ")");
    EXPECT_EQ(m_nRuns, 3);
}

TEST_F(Properties, WithoutASheetNothingHappens)
{
    m_doc.OnServerProperties();
    EXPECT_EQ(m_doc.m_strRootEntered, ".") << "no window, nothing to edit, nothing taken over";
    EXPECT_FALSE(m_doc.IsModified());
}

} // namespace
