#pragma once
// CCgiClient: the side of a program run that answers a client (the
// connection). The run and the turns call it on the loop thread; they do not
// own it, and it detaches the run, or leaves the line, before it goes.

struct CCgiLaunch;

class CCgiClient {
public:
    // The body is in and the first piece of the output can be judged: the
    // answer starts (CCgiRun::TakeOutput hands the output over).
    virtual void StartCgiAnswer() = 0;
    // The program could not be started after all; error is a negative errno.
    virtual void CgiStartFailed(int error, const CCgiLaunch& launch) = 0;
    // A turn has come to a request that waited in line for one.
    virtual void StartWaitingCgi() = 0;
    // The program of an answer that has started has ended, and the run has
    // closed its own copy of the output's write end: unless a child of the
    // program still holds it, the output ends once what is left is read.
    virtual void CgiProgramGone() = 0;

protected:
    ~CCgiClient() = default;
};
