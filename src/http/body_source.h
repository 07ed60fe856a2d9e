#pragma once
// CBodySource: where the rest of an answer's body comes from once its head is
// in the output buffer. Its kind says how the send loop takes the next piece:
// nothing (the body is complete in the buffer), a file handed straight to the
// socket, a file read through the buffer (when its file system cannot hand it
// over), a copy of a small file's bytes in memory, or a program's output
// pipe, read through the buffer as the program writes. It owns the
// descriptor and, for a pipe, the watcher that waits for the program's next
// piece; it shares the copy of a file's bytes. It does not own the
// connection it feeds, nor the socket: the connection sends.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/fd_watch.h"

enum class BodyKind {
    None,
    FileBySendFile,
    FileThroughBuffer,
    FileInMemory,
    Pipe,
};

class CBodySource {
public:
    CBodySource() = default;
    ~CBodySource() { Close(); }
    CBodySource(const CBodySource&) = delete;
    CBodySource& operator=(const CBodySource&) = delete;

    BodyKind Kind() const { return m_kind; }
    bool IsOpen() const { return m_kind != BodyKind::None; }
    bool IsFile() const { return m_kind == BodyKind::FileBySendFile || m_kind == BodyKind::FileThroughBuffer || m_kind == BodyKind::FileInMemory; }

    // Takes over an open file whose next `length` bytes, from its current
    // position, are the body.
    void OpenFile(int fd, uint64_t length);
    // Takes a share of a whole file's bytes, kept in memory.
    void OpenBytes(std::shared_ptr<const std::string> bytes);
    // Takes over the read end of a program's output pipe (non-blocking),
    // and the watch already set on it, if any, so that the descriptor stays
    // in the readiness set.
    void OpenPipe(int fd, CFdWatch* watch = nullptr);
    // Narrows a file body to `length` bytes from `offset` on. False when the
    // file cannot be positioned there.
    bool Seek(uint64_t offset, uint64_t length);
    // The file's system cannot hand it to the socket: read it instead.
    void FallBackToBuffer();

    int Fd() const { return m_fd; }
    // Bytes of a file body still to come.
    uint64_t Remaining() const { return m_nRemaining; }

    // Reads the next piece into buf: a byte count, 0 at the end of the body,
    // or -1 with errno (EAGAIN: a program that has not written yet). A file
    // whose last byte has been read is closed at once, so that the end of the
    // body costs no further read.
    ssize_t Read(char* buf, size_t room);
    // A file's bytes that went to the socket without passing through Read.
    void Consumed(size_t count);
    // The rest of a body kept in memory, to be sent from where it is; empty
    // for every other kind.
    std::string_view Bytes() const;

    // Calls onReadable(context) once, when the pipe has output or has ended.
    // False when the watch cannot be set up.
    bool WaitReadable(void (*onReadable)(void*), void* context);
    bool IsWaiting() const { return m_bWaiting; }
    // The pipe's last writer has gone: the wait ends as if the pipe had
    // reported, so that its end is read within this pass of the loop, not
    // the next.
    void EndWait();

    void Close();

private:
    static void OnWatchReady(void* owner, uint32_t ready);

    BodyKind m_kind { BodyKind::None };
    int m_fd { -1 };
    std::shared_ptr<const std::string> m_pBytes;
    uint64_t m_nOffset { 0 }; // of the next byte of m_pBytes
    uint64_t m_nRemaining { 0 };
    CFdWatch m_watch;
    void (*m_pOnReadable)(void*) { nullptr };
    void* m_pContext { nullptr };
    bool m_bWaiting { false };
};
