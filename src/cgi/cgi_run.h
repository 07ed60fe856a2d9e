#pragma once
// CCgiRun: one running CGI program, driven from the loop. It
// owns the program's process until it is reaped, the process descriptor that
// tells of its end, the write end of the program's standard input (the
// request body is written in pieces as the program takes it) and, until the
// answer starts, the read end of the program's output pipe (standard output
// and standard error together). It does not own the connection it answers.
//
// The end of each program is watched through a descriptor of its own in the
// readiness set: no signal is involved, so any number of programs may end at
// once and each end is seen.
//
// The output is read while the body is still being written, so that a program
// that writes before it reads cannot deadlock against the server. Once the body
// is in and the first piece can be judged (ten bytes, or the end of the
// output), the run calls the connection's StartCgiAnswer, which takes the pipe
// over and streams the rest.
//
// The program is started on a helper thread, so that the loop neither copies
// itself into the new process nor waits for its exec. A program given no body
// through a pipe is then watched off the loop (platform/process_watch.h):
// most come back ended and reaped with their whole output, and only those
// that run on or write much are read and reaped here.
//
// The connection detaches the run when it goes away; a program still running,
// or whose output has not ended, is then killed with its whole process group.
// The run frees itself once the program has been reaped, which may be after
// the connection has gone.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "cgi/cgi_command.h"
#include "platform/fd_watch.h"
#include "platform/process_starter.h"

class CRequest;
class CCgiClient;

class CCgiRun {
public:
    explicit CCgiRun(CCgiClient* pClient);
    CCgiRun(const CCgiRun&) = delete;
    CCgiRun& operator=(const CCgiRun&) = delete;

    // Makes the pipes and hands the program's start over (it runs on the
    // helper thread of process_starter.h); the body of the request (held
    // with a reference until written) goes to its standard input, or its
    // file, when the request has one, is that standard input. 0 when the
    // start is on its way: if the program then cannot start, the connection
    // hears of it through CgiStartFailed. Else a negative error code; after
    // a failure nothing is left running and only Detach remains to be called.
    // The launch's environment is moved into the start.
    int Start(CCgiLaunch& launch, CRequest& request);

    bool IsAnswered() const { return m_bAnswered; }

    // Hands the output over to the connection: the bytes read so far, and the
    // pipe's read end, or -1 when the output has already ended. The watch on
    // that end (OutputWatch) is paused, for the new owner to take over.
    int TakeOutput(std::string& piece);
    CFdWatch& OutputWatch() { return m_outWatch; }

    // The connection no longer wants the run. outputPending: the output has
    // not been read to its end, so whatever still writes it is stopped.
    void Detach(bool outputPending);

    pid_t Pid() const { return m_bSpawned ? m_pid : 0; }

    // Runs not yet freed, for tests and leak checks.
    static long LiveCount();

    // Kills every program still running, each with its whole process group,
    // as the server ends. The runs themselves are left to their connections.
    static void StopAll();

private:
    ~CCgiRun();

    int MakeInputPipe(int& inRead);
    int HandOver(CCgiLaunch& launch, int input);
    void Ended(CProcessStart& start);
    void Started(CProcessStart& start, CRequest& request);
    void FailStart(int error, const CProcessJob& job);
    void WriteBody();
    void FinishBody();
    void ReadOutput();
    void StopOutputWatch();
    void CloseOutputWriteEnd();
    void MaybeStartAnswer();
    void KillGroup();
    void Reap();
    void MaybeFree();

    bool WatchChildBySignal();
    void OnProgramEnded();

    static void OnStarted(void* owner, CProcessStart& start, const CProcessJob& job);
    static void OnChildReady(void* owner, uint32_t ready);
    static void OnChildNotice(void* owner, uint32_t ready);
    static void OnInputReady(void* owner, uint32_t ready);
    static void OnOutputReady(void* owner, uint32_t ready);

    CCgiClient* m_pClient;
    CRequest* m_pStartRequest { nullptr }; // held while the program starts
    CRequest* m_pRequest { nullptr };      // held while the body is written
    std::string_view m_body;
    size_t m_nBodySent { 0 };
    std::string m_strPending; // output read before the answer starts

    int m_fdIn { -1 };         // our end of the program's standard input
    int m_fdOut { -1 };        // our end of the output pipe
    int m_fdOutWrite { -1 };   // the program's end, kept until it has ended
    int m_fdInRead { -1 };     // the program's input (its pipe's end, or the body's file), until started
    int m_fdRelayRead { -1 };  // show mode on a terminal: the relay's pipe,
    int m_fdRelayWrite { -1 }; // both ends until the program has started
    int m_nTerminal { -1 };    // the standard descriptor of that terminal
    pid_t m_pid { 0 };
    int m_fdProcess { -1 };        // the program's process descriptor, until it ends
    bool m_bEndBySignal { false }; // no process descriptor: the end comes by SIGCHLD
    CFdWatch m_childWatch;
    CFdWatch m_inWatch;
    CFdWatch m_outWatch;
    int m_nCallbacks { 0 };             // handlers of this run on the stack
    CStartJob* m_pStartJob { nullptr }; // while starting

    bool m_bStarting { false }; // handed to the helper, outcome not back yet
    bool m_bBodyInPipe { false };
    bool m_bSpawned { false };
    bool m_bExited { false }; // seen ended; a zombie until reaped
    bool m_bReaped { false };
    bool m_bBodyDone { false };
    bool m_bEof { false };
    bool m_bAnswered { false };
    bool m_bDetached { false };

    // Every run not yet freed, for StopAll.
    CCgiRun* m_pPrevRun { nullptr };
    CCgiRun* m_pNextRun { nullptr };
};
