#pragma once
// CRequestSocket: one accepted connection. It owns its request record, the
// parser that reads the request into it (and keeps its body while it
// arrives), the one buffer that serves first for reception and then for
// output, the body source the rest of an answer comes from (an open file or a
// program's output pipe), and a running CGI program. It does not own the site
// it serves.
// Reference-counted: the accept holds one reference, a pending CGI answer
// another; the DecRef that reaches 0 tears the connection down and deletes it.
// Everything runs on the loop thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/body_source.h"
#include "cgi/cgi_client.h"
#include "http/byte_range.h"
#include "http/connection_timeouts.h"
#include "http/request_parser.h"
#include "platform/async_socket.h"

struct CCgiSettings;
class CRequest;
class CServedSite;
class CCgiRun;
class CListingJob;
struct CCgiLaunch;

constexpr size_t kIoBufferSize = 1024;
// A file body up to this size is sent in one piece with its head.
constexpr size_t kSmallBody = 8 * 1024;

class CRequestSocket : public CAsyncSocket, public CCgiClient {
public:
    explicit CRequestSocket(CServedSite* pSite);

    int IncRef() { return ++m_nRefCount; }
    int DecRef();

    // Reception: interprets bytes as a read from the socket left them, and
    // once the request is complete (or refused) starts its answer.
    void ProcessReceived(std::string_view bytes);
    ReceptionPhase Phase() const { return m_intake.Phase(); }

    // A program's run reports here (the answer, a failed start, a turn).
    void StartWaitingCgi() override;
    void CgiStartFailed(int error, const CCgiLaunch& launch) override;
    void StartCgiAnswer() override;
    void CgiProgramGone() override;

    // Ends the connection: shut down both ways, mark closing, drop the
    // reference of the accept.
    void EndConnection();

    // Waits for a program's next piece while its client has shut down its
    // sending side: whether that client is still there cannot be seen.
    bool WaitsForBodyOfHalfClosedPeer() const { return m_bPeerShutDown && m_bodySource.IsWaiting(); }
    void CloseBodySource() { m_bodySource.Close(); }

    CRequest* Request() const { return m_pRequest; }
    // The answer's bytes composed and not sent yet.
    std::string_view PendingOutput() const { return { m_ioBuf.data(), static_cast<size_t>(m_nOutLen) }; }
    bool IsClosing() const { return m_bClosing; }

    // Live connections, for tests, leak checks and the cap on connections.
    static long LiveCount();
    size_t BodyBytesReceived() const { return m_intake.BodyBytesReceived(); }
    // The connection's entry of the time limits' watch list.
    CConnectionWatch& Watch() { return m_watch; }

protected:
    void OnReceive(int errorCode) override;
    void OnSend(int errorCode) override;
    void OnClose(int errorCode) override;

private:
    bool DispatchRequest();
    // Dispatches the complete request and registers for what its answer
    // waits on.
    void Dispatch();

    // Response composition.
    void AppendOut(std::string_view text);
    void AppendOutRes(unsigned id);
    void PutStatusLine(std::string_view statusText);
    void PutStatus(int code);
    void PutErrorResponse(int code);
    void PutErrorBody(int code);
    void PutHeader(std::string_view name, std::string_view value);
    void PutHeaderNum(std::string_view name, long long value);
    bool ComposeHead();
    void StartBody();

    // URL mapping, content type and listing. The mapping is made once, and
    // may come before the body has been read (MapTarget gives its status).
    void MapUrl();
    int MapTarget();
    // True when the mapping waits for a folder's names to be read away from
    // the loop; Dispatch follows once they are there.
    bool WaitForFolderNames();
    void PutContentType();
    void ListFolder();

    // Programs: launch, and stop when the connection goes.
    bool StartCgi();
    bool LaunchCgi(const CCgiSettings& settings);
    void StopCgi();

    // The kinds to register while an answer is sent: write, and the peer's
    // close unless the peer has shut down its sending side already.
    long WriteEvents() const { return m_bPeerShutDown ? FD_WRITE : FD_WRITE | FD_CLOSE; }

    // Waits for the body source to become readable before sending on; used
    // when a program has not written its next piece yet.
    void WaitForBodySource();

    ~CRequestSocket() override;
    void Teardown();
    void RefuseRequest(int code);
    bool BodyIsWanted();
    void EnsureRoom(size_t n);
    void DrainReceived();
    bool OpenFileBody(const std::string& path, uint64_t& size, time_t& lastWrite);
    bool AnswerNotModified(time_t lastWrite);
    CByteRange RequestedRange(uint64_t size, time_t lastWrite) const;
    void SendReadyAnswer();
    void SendBuffer();
    bool RefillBuffer();
    void SendFilePiece();
    static void SourceReadable(void* context);

    CRequest* m_pRequest { nullptr };
    std::vector<char> m_ioBuf;
    int m_nOutLen { 0 };
    int m_nRefCount { 1 };
    bool m_bClosing { false };
    // The peer shut down its sending side while its answer was being sent.
    bool m_bPeerShutDown { false };
    CServedSite* m_pSite { nullptr };
    CCgiRun* m_pCgiRun { nullptr };
    bool m_bCgiWaiting { false };        // in line for a turn to run its program
    CListingJob* m_pListing { nullptr }; // a folder's listing or names being read for the answer

    CConnectionWatch m_watch; // kept by the time limits

    // Only a program that is going to run reads a body (BodyIsWanted).
    CRequestParser m_intake { [this](CRequest&) { return BodyIsWanted(); } };
    bool m_bMapped { false };
    int m_nNamesRounds { 0 }; // folders whose names were read for the mapping
    int m_nMapStatus { 0 };
    CBodySource m_bodySource;
    bool m_bCorked { false }; // the socket holds a file's pieces to full segments
};
