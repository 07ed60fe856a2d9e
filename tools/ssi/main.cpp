// ssi.exe: the server runs it as a CGI program for every .shtml page.
#include <csignal>
#include <ctime>

#include "output_sink.h"
#include "processor.h"

int main(int argc, char** argv, char** envp)
{
    // A client that goes away must end the answer, not kill us in the middle
    // of reaping a program.
    std::signal(SIGPIPE, SIG_IGN);
    ssi::CFdSink out(1);
    ssi::RunSsi(ssi::RequestFromProcess(argc, argv, envp, std::time(nullptr)), out);
    out.Flush();
    return 0;
}
