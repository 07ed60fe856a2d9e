#pragma once
// What a program in show mode may write to the server's terminal. Its output
// can hold anything a client put into the query, escape sequences included,
// so on a terminal every control character other than line feed, carriage
// return and tab is written as a visible escape ("\x1b"), as notices are. The
// output comes in pieces: a UTF-8 control (U+0080 to U+009F) cut between two
// pieces is still seen as one.

#include <string>
#include <string_view>

class CTerminalText {
public:
    // The piece as it may be shown; a byte that may begin a control cut off
    // at the end is held back for the next piece.
    std::string Shown(std::string_view piece);
    // What is held back, at the end of the output.
    std::string Finish();

private:
    bool m_bHeldLead { false };
};
