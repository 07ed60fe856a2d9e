#include "cgi/cgi_answer.h"

int CgiAnswerStatus(std::string_view firstPiece, bool debugMode)
{
    if (!debugMode && firstPiece.substr(0, 10) == "Location: ")
        return 302;
    return 200;
}
