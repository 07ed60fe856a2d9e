#pragma once
// A blocking TCP client for tests: sends raw bytes and reads everything the
// server answers until it closes the connection.

#include <string>

struct RawExchange {
    std::string strAnswer;
    bool bReset { false }; // the connection ended with a reset or an error
};

// Connects to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(unsigned port);

// Sends the request (in pieces of pieceSize bytes with a pause between them
// when pieceSize > 0), then reads until the server closes.
RawExchange Exchange(unsigned port, const std::string& request, size_t pieceSize = 0, int pauseMs = 0);

bool SendAll(int fd, const std::string& data);
std::string ReadAll(int fd, bool* reset = nullptr);
