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
//   probe slow PORT COUNT SECONDS
//       holds COUNT connections for SECONDS, each sending half a head and
//       then a byte every half second; one the server closes is opened again.
//       Prints "reopened N".
//   probe every PORT PATH INTERVAL_MS SECONDS
//       asks for PATH every INTERVAL_MS for SECONDS, each on a connection of
//       its own, and prints the answer times: "answers N failed F p50 MS p99
//       MS max MS".

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

void RaiseLimit()
{
    rlimit limit {};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

using Clock = std::chrono::steady_clock;

int OpenSlow(int port)
{
    int fd = Connect(port);
    const char head[] = "GET /page.html HTTP/1.0\r\nX-Slow: ";
    if (fd >= 0 && send(fd, head, sizeof head - 1, MSG_NOSIGNAL) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int Slow(int port, int count, int seconds)
{
    RaiseLimit();
    std::vector<int> connections;
    for (int i = 0; i < count; ++i)
        connections.push_back(OpenSlow(port));
    long reopened = 0;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        for (int& fd : connections) {
            char c;
            bool gone = fd < 0 || send(fd, "a", 1, MSG_NOSIGNAL) < 0 || recv(fd, &c, 1, MSG_DONTWAIT) == 0;
            if (!gone)
                continue;
            if (fd >= 0)
                close(fd);
            fd = OpenSlow(port);
            ++reopened;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    for (int fd : connections)
        if (fd >= 0)
            close(fd);
    std::printf("reopened %ld\n", reopened);
    return 0;
}

// One whole exchange; false when it fails or the answer is not a 200.
bool FetchOnce(int port, const std::string& path)
{
    int fd = Connect(port);
    if (fd < 0)
        return false;
    std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
    bool ok = send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    std::string answer;
    char buf[16384];
    ssize_t n;
    while (ok && (n = read(fd, buf, sizeof buf)) > 0)
        answer.append(buf, static_cast<size_t>(n));
    close(fd);
    // "HTTP/1.0 200 " or, from a server that answers in its own version,
    // "HTTP/1.1 200 ".
    return ok && answer.rfind("HTTP/1.", 0) == 0 && answer.compare(8, 5, " 200 ") == 0;
}

int Every(int port, const std::string& path, int intervalMs, int seconds)
{
    std::vector<double> ms;
    long failed = 0;
    auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end) {
        auto start = Clock::now();
        failed += FetchOnce(port, path) ? 0 : 1;
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        std::this_thread::sleep_until(start + std::chrono::milliseconds(intervalMs));
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&](double q) { return ms.empty() ? 0.0 : ms[static_cast<size_t>(q * static_cast<double>(ms.size() - 1))]; };
    std::printf("answers %zu failed %ld p50 %.1f p99 %.1f max %.1f\n", ms.size(), failed, at(0.5), at(0.99), at(1.0));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 5 && std::strcmp(argv[1], "startup") == 0 && std::strcmp(argv[3], "--") == 0)
        return Startup(std::atoi(argv[2]), argv + 4);
    if (argc == 4 && std::strcmp(argv[1], "idle") == 0)
        return Idle(std::atoi(argv[2]), std::atoi(argv[3]));
    if (argc == 5 && std::strcmp(argv[1], "slow") == 0)
        return Slow(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc == 6 && std::strcmp(argv[1], "every") == 0)
        return Every(std::atoi(argv[2]), argv[3], std::atoi(argv[4]), std::atoi(argv[5]));
    std::fprintf(stderr, "usage: %s startup PORT -- PROGRAM [ARGS...] | idle PORT COUNT | slow PORT COUNT SECONDS"
                         " | every PORT PATH INTERVAL_MS SECONDS\n",
        argv[0]);
    return 2;
}
