#pragma once
// The start of a CGI answer: the server writes only the status line with its
// "Server" and "Date" lines, and then passes the program's output through as
// it stands, head lines and empty line included.

#include <string_view>

// 302 when the output begins with "Location: " (exactly so) and debug mode is
// off, else 200.
int CgiAnswerStatus(std::string_view firstPiece, bool debugMode);
