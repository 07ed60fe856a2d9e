/*
 * These blocking helpers let a test play the client on loopback. Exchange connects, sends the
 * request whole or in pieces, then collects the answer until the peer closes or an error ends the
 * read. ConnectLoopback hands the descriptor to its caller, who has to close it.
 */
#include "support/raw_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

int ConnectLoopback(unsigned port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    timeval timeout { 20, 0 };
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // If the peer has already closed, this gives EPIPE and the function returns false; without
        // MSG_NOSIGNAL the SIGPIPE would end the test process.
        ssize_t n = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue; // a signal for the server (SIGCHLD of a program) landed here
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

std::string ReadAll(int fd, bool* reset)
{
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR)
            continue; // never restarted by itself on a socket with a timeout
        if (n == 0)
            break;
        // The 20 second receive timeout also arrives here as an error, so a silent server counts
        // as a reset. The bytes read before it are still returned.
        if (n < 0) {
            if (reset)
                *reset = true;
            break;
        }
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

RawExchange Exchange(unsigned port, const std::string& request, size_t pieceSize, int pauseMs)
{
    RawExchange result;
    int fd = ConnectLoopback(port);
    if (fd < 0) {
        result.bReset = true;
        return result;
    }
    if (pieceSize == 0) {
        SendAll(fd, request);
    } else {
        // substr stops at the end of the request, so 10 bytes in pieces of 4 go out as 4, 4 and 2.
        for (size_t at = 0; at < request.size(); at += pieceSize) {
            SendAll(fd, request.substr(at, pieceSize));
            if (pauseMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    result.strAnswer = ReadAll(fd, &result.bReset);
    close(fd);
    return result;
}
