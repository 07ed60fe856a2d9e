// What a program in show mode may put on the server's terminal: its text,
// line ends and tabs as they are, every other control as a visible escape,
// also when the output comes in pieces.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cgi/terminal_text.h"

namespace {

struct ShownCase {
    const char* name;
    std::vector<std::string> pieces;
    std::string shown;
};

} // namespace

TEST(TerminalText, ControlsAreShownAsEscapes)
{
    const ShownCase cases[] = {
        { "plain text and line ends", { "Content-type: text/plain\r\n\r\nhello\tworld\n" },
            "Content-type: text/plain\r\n\r\nhello\tworld\n" },
        { "escape sequence and bell", { "\x1b]0;owned\x07\x1b[2J" }, "\\x1b]0;owned\\x07\\x1b[2J" },
        { "NUL, backspace and DEL", { std::string("a\0b\bc\x7f", 6) }, "a\\x00b\\x08c\\x7f" },
        // clang-format off
        { "UTF-8 text stays", { "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\n" }, "gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac\n" },
        { "UTF-8 control (CSI)", { "x\xc2\x9b" "2J" }, "x\\xc2\\x9b2J" },
        { "UTF-8 control cut between pieces", { "x\xc2", "\x9b" "2J" }, "x\\xc2\\x9b2J" },
        // clang-format on
        { "lead byte cut off before a letter", { "\xc2", "\xa9 2027" }, "\xc2\xa9 2027" },
        { "lead byte at the very end", { "end\xc2" }, "end\xc2" },
        { "escape cut between pieces", { "\x1b", "[31mred" }, "\\x1b[31mred" },
    };
    for (const ShownCase& c : cases) {
        CTerminalText text;
        std::string shown;
        for (const std::string& piece : c.pieces)
            shown += text.Shown(piece);
        shown += text.Finish();
        EXPECT_EQ(shown, c.shown) << c.name;
    }
}
