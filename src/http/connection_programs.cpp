// The connection's programs: the launch of a program for a request, the start
// of its answer, and its stop when the connection goes. The program runs on
// the loop (CCgiRun); nothing here waits for it.

#include "http/request_socket.h"

#include <string>

#include "cgi/cgi_answer.h"
#include "cgi/cgi_command.h"
#include "cgi/cgi_globals.h"
#include "cgi/cgi_run.h"
#include "cgi/cgi_turns.h"
#include "http/served_site.h"
#include "site/request.h"
#include "platform/file_system.h"
#include "platform/notice.h"

namespace {

// Once for each failure in a row: a browser that asks again and again for a
// program that cannot start does not fill the terminal with the same line.
void ReportLaunchFailure(const std::string& text)
{
    static std::string s_strLast;
    if (text == s_strLast)
        return;
    s_strLast = text;
    AfxNotice(text);
}

} // namespace

// True when the program runs and its answer will start later (the connection
// then holds a reference for it); false with an error response in the buffer.
bool CRequestSocket::StartCgi()
{
    CRequest& request = *m_pRequest;
    // A program the site's owner hid is as forbidden as a hidden page: it is
    // not run.
    if (request.m_dwFileAttr != INVALID_FILE_ATTRIBUTES && (request.m_dwFileAttr & FILE_ATTRIBUTE_HIDDEN)) {
        PutErrorResponse(403);
        return false;
    }
    if (request.m_nCgiKind == CGI_DLL) {
        PutErrorResponse(501);
        return false;
    }

    // The settings are read once for the launch, and its turn.
    CCgiSettings settings = ReadCgiSettings();
    if (CgiTurnFree(settings.nProgramLimit)) {
        if (!LaunchCgi(settings))
            return false;
        IncRef();
        return true;
    }
    // Every turn is taken: the request waits for one in line, holding the
    // reference of its answer, or is refused when the line is full.
    if (!CgiWaitForTurn(this)) {
        PutErrorResponse(503);
        return false;
    }
    m_bCgiWaiting = true;
    IncRef();
    return true;
}

// Starts the program; false with an error response in the buffer.
bool CRequestSocket::LaunchCgi(const CCgiSettings& settings)
{
    CCgiLaunch launch = MakeCgiLaunch(*m_pRequest, m_pSite->SiteSettings(), settings);
    auto* run = new CCgiRun(this);
    if (int error = run->Start(launch, *m_pRequest); error != 0) {
        // A missing program or interpreter, a file that cannot be run, no
        // descriptors left for the pipes: nothing runs. The client gets a
        // bare 500; the person running the server is told why.
        ReportLaunchFailure(LaunchFailureText(*m_pRequest, launch, error));
        run->Detach(true);
        CloseBodySource();
        PutErrorResponse(500);
        return false;
    }
    m_pCgiRun = run;
    return true;
}

// The program could not be started after all (StartCgi returned true, and
// the connection waits for its answer): the client gets a bare 500; the
// person running the server is told why. Drops the reference of the answer.
void CRequestSocket::CgiStartFailed(int error, const CCgiLaunch& launch)
{
    m_pCgiRun = nullptr;
    ReportLaunchFailure(LaunchFailureText(*m_pRequest, launch, error));
    CloseBodySource();
    PutErrorResponse(500);
    SendReadyAnswer();
    DecRef();
}

// A turn has come to a request that waited for it. Its connection waits for
// nothing but its client's close; a program that cannot start is answered as
// at once, and drops the reference of the answer.
void CRequestSocket::StartWaitingCgi()
{
    m_bCgiWaiting = false;
    if (LaunchCgi(ReadCgiSettings()))
        return;
    AsyncSelect(WriteEvents());
    DecRef();
}

// The connection is going: its program is killed if it still runs or its
// output has not been read to the end, and an answer that has not started yet
// will not start.
void CRequestSocket::StopCgi()
{
    if (m_bCgiWaiting) {
        // Its turn has not come: it leaves the line, and no program runs.
        m_bCgiWaiting = false;
        CgiLeaveLine(this);
        m_bClosing = true;
        DecRef(); // the reference StartCgi took for the answer
        return;
    }
    CCgiRun* run = m_pCgiRun;
    if (!run)
        return;
    bool answerPending = !run->IsAnswered();
    m_pCgiRun = nullptr;
    run->Detach(answerPending || m_bodySource.Kind() == BodyKind::Pipe);
    if (answerPending) {
        m_bClosing = true;
        DecRef(); // the reference StartCgi took for the answer
    }
}

// Called once the body is in and the first piece can be judged. Drops the
// reference that StartCgi took for the pending answer.
void CRequestSocket::StartCgiAnswer()
{
    std::string piece;
    if (m_pCgiRun) {
        int fd = m_pCgiRun->TakeOutput(piece);
        if (fd >= 0)
            m_bodySource.OpenPipe(fd, &m_pCgiRun->OutputWatch());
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
    SendReadyAnswer();
    DecRef();
}

// The program has ended: a wait for its next piece ends now, and the read
// that follows finds the end of its output within this pass.
void CRequestSocket::CgiProgramGone()
{
    m_bodySource.EndWait();
}
