// Helpers of the load harness that a shell cannot do with precision:
//
//   probe startup PORT -- PROGRAM [ARGS...]
//       starts the program (its output going nowhere), polls 127.0.0.1:PORT
//       until a connection is accepted, prints "PID MILLISECONDS" and leaves
//       the program running.
//   probe idle PORT COUNT
//       opens COUNT connections to 127.0.0.1:PORT, sends each the first line
//       of a request and nothing more, prints "open N" when they are all
//       established, holds them until standard input ends, then closes them.

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int Connect(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int Startup(int port, char** argv)
{
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0)
        return 1;
    if (pid == 0) {
        // The program's own output would mix with the figure on stdout.
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(argv[0], argv);
        std::perror(argv[0]);
        _exit(127);
    }
    // A connection accepted by the listening socket's backlog means the
    // server listens; that is the moment measured.
    for (;;) {
        int fd = Connect(port);
        if (fd >= 0) {
            close(fd);
            break;
        }
        if (kill(pid, 0) != 0 || std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) {
            std::fprintf(stderr, "the program did not listen on %d\n", port);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d %.1f\n", static_cast<int>(pid), ms);
    return 0;
}

int Idle(int port, int count)
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    std::vector<int> connections;
    const char line[] = "GET /page.html HTTP/1.0\r\n";
    for (int i = 0; i < count; ++i) {
        int fd = Connect(port);
        if (fd < 0) {
            std::fprintf(stderr, "connection %d failed: %s\n", i, std::strerror(errno));
            break;
        }
        if (send(fd, line, sizeof line - 1, MSG_NOSIGNAL) < 0)
            break;
        connections.push_back(fd);
    }
    std::printf("open %zu\n", connections.size());
    std::fflush(stdout);
    char scrap[256];
    while (read(STDIN_FILENO, scrap, sizeof scrap) > 0) {
    }
    for (int fd : connections)
        close(fd);
    return connections.size() == static_cast<size_t>(count) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "startup") == 0 && std::strcmp(argv[3], "--") == 0)
        return Startup(std::atoi(argv[2]), argv + 4);
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
    std::fprintf(stderr, "usage: %s startup PORT -- PROGRAM [ARGS...] | idle PORT COUNT\n", argv[0]);
    return 2;
}
