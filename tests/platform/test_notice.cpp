// Notices: one line to standard error and to the main frame's message pane,
// held until the frame exists, with control characters made visible.

#include <gtest/gtest.h>

#include "platform/frame_wnd.h"
#include "platform/notice.h"
#include "platform/win_app.h"
#include "support/stderr_capture.h"
#include "support/temp_dir.h"

namespace {

// Checks the escaping of a notice's text alone, then follows notices through the program. Bytes
// that could steer a terminal or break the line become \x and two hex digits, while printable
// UTF-8 passes unchanged.
TEST(Notice, ControlCharactersAreWrittenVisibly)
{
    EXPECT_EQ(PrintableLine("Cannot run /cgi-bin/a.pl: /usr/bin/perl not found"),
        "Cannot run /cgi-bin/a.pl: /usr/bin/perl not found");
    EXPECT_EQ(PrintableLine("/x\x1b[2J\r\nnext\t\x7f"), "/x\\x1b[2J\\x0d\\x0anext\\x09\\x7f");
    // The explicit length keeps the zero byte, at which a plain literal would end.
    EXPECT_EQ(PrintableLine(std::string("a\0b", 3)), "a\\x00b");
    // clang-format off
    EXPECT_EQ(PrintableLine("caf\xC3\xA9 \xC2\x9B" "6n \xC2\xA0"), "caf\xC3\xA9 \\xc2\\x9b6n \xC2\xA0");
    // clang-format on
}

TEST(Notice, GoesToStandardErrorAndTheMessagePane)
{
    TempDir dir;
    CWinApp app;
    StandardErrorCapture capture(dir.Path() + "/stderr");
    AfxNotice("before the frame");
    AfxNotice("and another");

    CFrameWnd frame;
    ASSERT_TRUE(frame.Create());
    frame.SetIndicators(2);
    app.m_pMainWnd = &frame;
    // Held notices are joined by two spaces, and taking them empties the store, so the second call
    // returns nothing.
    EXPECT_EQ(TakePendingNotices(), "before the frame  and another");
    EXPECT_EQ(TakePendingNotices(), "");
    AfxNotice("Cannot run /x\x1b]0;title\x07");
    EXPECT_EQ(frame.GetPaneText(0), "Cannot run /x\\x1b]0;title\\x07");
    EXPECT_EQ(TakePendingNotices(), "") << "shown at once, not held";
    // The application must let go of the frame before it is destroyed, or it would keep a pointer
    // to a dead window.
    app.m_pMainWnd = nullptr;
    frame.DestroyWindow();

    // Each notice appears once, so neither holding nor taking it writes it again.
    EXPECT_EQ(capture.Stop(),
        "Ostrelin Server: before the frame\n"
        "Ostrelin Server: and another\n"
        "Ostrelin Server: Cannot run /x\\x1b]0;title\\x07\n");
}

} // namespace
