#include "cgi/cgi_answer.h"

#include <string>

#include "cgi/cgi_globals.h"
#include "cgi/cgi_run.h"
#include "http/request.h"
#include "http/request_socket.h"

int CgiAnswerStatus(std::string_view firstPiece, bool debugMode)
{
    if (!debugMode && firstPiece.substr(0, 10) == "Location: ")
        return 302;
    return 200;
}

// Called once the body is in and the first piece can be judged. Drops the
// reference that StartCgi took for the pending answer.
void CRequestSocket::StartCgiAnswer()
{
    std::string piece;
    if (m_pCgiRun) {
        int fd = m_pCgiRun->TakeOutput(piece);
        if (fd >= 0)
            m_bodySource.OpenPipe(fd);
    }
    if (m_bClosing) {
        CloseBodySource();
        DecRef();
        return;
    }

    bool debugMode = g_bDebugCgi || m_pRequest->m_bDebugMode;
    PutStatus(CgiAnswerStatus(piece, debugMode));
    // In debug mode the program's own head becomes part of a plain-text body.
    if (debugMode)
        AppendOut("Content-type: text/plain\r\n\r\n");
    AppendOut(piece);
    AsyncSelect(WriteEvents());
    DecRef();
}
