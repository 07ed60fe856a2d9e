#pragma once
// Notices: one line that tells the user what the program decided in their
// place or could not do, without asking anything (a port other than the
// usual, a name other than the configured one, a program that cannot start).
// Each notice goes once to standard error, captioned with the application
// title like a message box without a window, and to the message pane of the
// main frame's status bar. A notice given before the frame exists appears
// there once the frame is created. Loop thread only.

#include <string>
#include <string_view>

// Shows the notice. Control characters in it (which could come from a
// request's URL) are written as visible escapes ("\x1b"), so that a notice is
// one line and can never drive the terminal.
void AfxNotice(const std::string& text);

// The text with every control character (C0, DEL, and C1 in UTF-8) written as
// "\xHH".
std::string PrintableLine(std::string_view text);

// The notices given since the last call, joined into one line, for a frame
// that has just been created.
std::string TakePendingNotices();
