#pragma once
// CTerminalRelay: carries the output of a program in show mode to the
// server's terminal, made safe to show (CTerminalText). It owns the read end
// of the program's output pipe and a descriptor of the terminal of its own,
// opened anew so that it can be non-blocking without changing the
// descriptor the server shares with its shell: a terminal that stops taking
// output (Ctrl+S) then makes the program wait, as it would without the
// relay, and never the loop. It frees itself once the output has ended and
// been written, or the terminal has gone. Loop thread only.

#include <string>

#include "cgi/terminal_text.h"
#include "platform/fd_watch.h"

class CTerminalRelay {
public:
    // The standard descriptor (1 or 2) whose terminal the program's output
    // should reach, or -1 when neither standard output nor standard error is
    // a terminal, and the program can simply inherit them.
    static int TerminalDescriptor();

    // Starts carrying from the pipe's read end (taken over) to the terminal
    // of the standard descriptor. False when it cannot; the pipe is closed.
    // Where the terminal cannot be opened anew, the server's own descriptor
    // is written, blocking, as the server's notices are.
    static bool Start(int pipeRead, int terminalFd);

    static long LiveCount();

private:
    CTerminalRelay(int pipeRead, int terminalOut);
    ~CTerminalRelay();

    void ReadPipe();
    void WriteTerminal();

    static void OnPipeReady(void* owner, uint32_t ready);
    static void OnTerminalReady(void* owner, uint32_t ready);

    int m_fdPipe;
    int m_fdTerminal;
    CTerminalText m_text;
    std::string m_strPending; // shown, not yet written
    bool m_bEnded { false };
    CFdWatch m_pipeWatch;
    CFdWatch m_terminalWatch;
};
