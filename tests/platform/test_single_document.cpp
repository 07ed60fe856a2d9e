// The single-document behaviour: a modified document asks to be saved before
// New and before exit, but only when a window is there to answer in.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "platform/archive.h"
#include "platform/document.h"
#include "platform/frame_wnd.h"
#include "platform/message_box.h"
#include "platform/recent_file_list.h"
#include "platform/win_app.h"
#include "res/strings.h"
#include "support/temp_dir.h"

namespace {

// The whole content is one string, so a test can tell from it what happened: "fresh" means New ran
// and "typed" means the document was kept. Saved, the text has its length in front, as in
// "\x05typed" for five characters.
class CNoteDoc : public CDocument {
public:
    bool OnNewDocument() override
    {
        m_strNote = "fresh";
        return CDocument::OnNewDocument();
    }
    void Serialize(CArchive& ar) override
    {
        // One method serves both directions, and the archive's mode picks the branch. Reading must
        // mirror writing, or a saved note would not load again.
        if (ar.IsStoring())
            ar.WriteString(m_strNote);
        else
            m_strNote = ar.ReadString();
    }
    std::string m_strNote;
};

// Answers the file prompt from m_strAnswer and records what the prompt was given. An empty answer
// counts as Cancel, since the method then returns false.
class CFakeUi : public CUiServices {
public:
    bool PromptFileName(std::string& path, bool, const std::string& filter) override
    {
        m_strFilter = filter;
        // The path carries the proposal in and the answer out, so the proposal is copied before it
        // is overwritten.
        m_strProposed = path;
        path = m_strAnswer;
        return !m_strAnswer.empty();
    }
    void AttachWindow(CFrameWnd&) override {}
    void ShowAboutBox() override {}
    // Runs the work at once, so that its effects are there when the call under test returns; no
    // event loop runs here.
    void Defer(std::function<void()> work) override { work(); }
    void Quit() override { m_bQuit = true; }

    std::string m_strAnswer;
    std::string m_strFilter;
    std::string m_strProposed;
    bool m_bQuit { false };
};

class SingleDocument : public testing::Test {
protected:
    void SetUp() override
    {
        m_app.AddDocTemplate(std::make_unique<CSingleDocTemplate>(
            IDR_MAINFRAME,
            [] { return std::make_unique<CNoteDoc>(); }, [] { return std::make_unique<CFrameWnd>(); }));
        // The lambda reads m_nAnswer when a prompt comes up, not when it is installed, so a test
        // can change its answer between two commands.
        m_previous = SetMessageBoxPresenter([this](const std::string&, const std::string& text, unsigned) {
            m_prompts.push_back(text);
            return m_nAnswer;
        });
    }
    // The presenter holds a pointer to this fixture and must not outlive it.
    void TearDown() override { SetMessageBoxPresenter(m_previous); }

    // The cast holds because the one template added in SetUp makes CNoteDoc objects.
    CNoteDoc* Doc() { return static_cast<CNoteDoc*>(m_app.DocTemplate()->GetDocument()); }
    // A new document that the user has since changed.
    void StartModified()
    {
        m_app.OnFileNew();
        ASSERT_NE(Doc(), nullptr);
        Doc()->m_strNote = "typed";
        // Writing to the member directly marks nothing, so the flag is set by hand.
        Doc()->SetModifiedFlag();
    }

    TempDir m_dir;
    CWinApp m_app;
    CFakeUi m_ui;
    MessageBoxPresenter m_previous;
    std::vector<std::string> m_prompts;
    // A prompt that a test did not prepare for is answered with Cancel.
    int m_nAnswer { IDCANCEL };
};

TEST_F(SingleDocument, WithoutAWindowNobodyIsAsked)
{
    StartModified();
    m_app.OnFileNew();
    EXPECT_TRUE(m_prompts.empty());
    EXPECT_EQ(Doc()->m_strNote, "fresh");
    EXPECT_FALSE(Doc()->IsModified());
}

TEST_F(SingleDocument, NewAsksFirstWhenAWindowIsThere)
{
    m_app.m_pUi = &m_ui;
    StartModified();
    ASSERT_TRUE(m_app.HasWindow());

    m_nAnswer = IDCANCEL;
    m_app.OnFileNew();
    // Only one prompt so far: the New inside StartModified had no changes to ask about.
    ASSERT_EQ(m_prompts.size(), 1u);
    EXPECT_EQ(m_prompts[0], "Save changes to default?");
    EXPECT_EQ(Doc()->m_strNote, "typed") << "Cancel keeps the document";

    // Yes on a document without a path leads on to the file prompt. The note is written there
    // first, and only then does New replace it with "fresh".
    m_nAnswer = IDYES;
    m_ui.m_strAnswer = m_dir.Path() + "/kept.hsc";
    m_app.OnFileNew();
    EXPECT_EQ(m_ui.m_strFilter, "Ostrelin Config Files (*.hsc)");
    EXPECT_EQ(ReadFile(m_ui.m_strAnswer), "\x05typed");
    EXPECT_EQ(Doc()->m_strNote, "fresh");

    // The document just made is unmodified, so without the flag New would not ask a third time.
    Doc()->SetModifiedFlag();
    m_nAnswer = IDNO;
    m_app.OnFileNew();
    EXPECT_EQ(m_prompts.size(), 3u);
    EXPECT_FALSE(Doc()->IsModified());
    // Members are destroyed in reverse order, m_ui before m_app, so the application must let go of
    // the pointer first.
    m_app.m_pUi = nullptr;
}

// A document never saved proposes its title as the file name, cut before
// anything a plain file name cannot hold, with the type's extension; a saved
// one proposes its own path.
TEST_F(SingleDocument, SaveAsProposesTheTitleAsAFileName)
{
    m_app.m_pUi = &m_ui;
    m_app.OnFileNew();
    Doc()->SetTitle("default (http://myhost:81)");
    m_ui.m_strAnswer = m_dir.Path() + "/mine.hsc";
    Doc()->OnCommand(ID_FILE_SAVE);
    EXPECT_EQ(m_ui.m_strProposed, "default.hsc");
    EXPECT_TRUE(std::filesystem::exists(m_ui.m_strAnswer));

    // The document now has a path, but Save As asks all the same, and this time the proposal is
    // that path instead of the title.
    Doc()->OnCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(m_ui.m_strProposed, m_dir.Path() + "/mine.hsc");
    m_app.m_pUi = nullptr;
}

// A recent file leaves the list only when it cannot be read any more, not
// when the user cancels the save prompt in front of it.
TEST_F(SingleDocument, RecentFileStaysWhenTheOpenIsCancelled)
{
    setenv("OSTRELIN_REGISTRY", (m_dir.Path() + "/registry.reg").c_str(), 1);
    m_app.SetRegistryKey("CorvaneSystems");
    m_app.LoadStdProfileSettings(4);
    m_app.m_pUi = &m_ui;
    std::string kept = m_dir.Write("kept.hsc", "\x04kept");
    // The file gone.hsc is never written. Added first, it is pushed down to index 1 when kept.hsc
    // goes in at index 0.
    m_app.AddToRecentFileList(m_dir.Path() + "/gone.hsc");
    m_app.AddToRecentFileList(kept);
    StartModified();

    // The first command stands for index 0, the readable file. Cancel stops the open before the
    // file matters, so both note and list stay as they were.
    m_nAnswer = IDCANCEL;
    EXPECT_TRUE(m_app.OnCommand(ID_FILE_MRU_FILE1));
    EXPECT_EQ(Doc()->m_strNote, "typed");
    EXPECT_EQ((*m_app.RecentFileList())[0], kept);

    // No gives up the changes and lets the open go ahead. It fails on the missing file, whose
    // entry is removed, so index 1 reads as empty.
    m_nAnswer = IDNO;
    EXPECT_TRUE(m_app.OnCommand(ID_FILE_MRU_FILE1 + 1));
    EXPECT_EQ((*m_app.RecentFileList())[0], kept);
    EXPECT_EQ((*m_app.RecentFileList())[1], "") << "the missing file left the list";

    m_app.m_pUi = nullptr;
    // The environment belongs to the whole process, so the setting would otherwise reach later
    // tests.
    unsetenv("OSTRELIN_REGISTRY");
}

TEST_F(SingleDocument, ExitAsksAndCancelStays)
{
    m_app.m_pUi = &m_ui;
    StartModified();
    m_nAnswer = IDCANCEL;
    m_app.CloseMainFrame(true);
    EXPECT_FALSE(m_ui.m_bQuit);
    EXPECT_TRUE(m_app.DocTemplate()->GetFrame()->IsCreated());
    // No closes without saving: the same call now gets through to Quit and the frame is hidden.
    m_nAnswer = IDNO;
    m_app.CloseMainFrame(true);
    EXPECT_TRUE(m_ui.m_bQuit);
    EXPECT_FALSE(m_app.DocTemplate()->GetFrame()->IsVisible());
    m_app.m_pUi = nullptr;
}

} // namespace
