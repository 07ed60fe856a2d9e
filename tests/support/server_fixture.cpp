/*
 * Runs a real server document inside the test's loop. SetUp fixes the environment and the clock
 * before it creates the document; Ask sends a request from another thread while the loop answers
 * on this one; TearDown lets the work finish before the document goes.
 */
#include "support/server_fixture.h"

#include <cstdlib>

#include "site/request.h"
#include "http/request_socket.h"
#include "platform/async_socket.h"
#include "platform/clock.h"

void HitRecorder::OnUpdate(CView*, long lHint, void* pHint)
{
    if (lHint == HINT_HIT)
        m_hits.emplace_back(*static_cast<CRequest*>(pHint));
}

void ServerFixture::SetUp()
{
    LoopFixture::SetUp();
    AfxSocketInit();
    setenv("OSTRELIN_LISTEN_ADDRESS", "127.0.0.1", 1);
    setenv("HOME", m_config.Path().c_str(), 1);
    std::string mime = m_config.Write("mime.types",
        "# test table\n"
        "text/html\t\t\t\thtml htm\n"
        "image/gif gif\n"
        "text/plain txt\n"
        "application/gzip gz\n");
    setenv("OSTRELIN_MIME_TYPES", mime.c_str(), 1);
    SetFixedTime(kFixedNow);

    m_pDoc = std::make_unique<COstrelinDoc>();
    m_pDoc->m_strRootDir = m_site.Path();
    m_pDoc->m_strServerName = "testhost";
    // Port 0 lets the system choose a free port; the real one is read back after listening has
    // started.
    m_pDoc->m_nPort = 0;
    m_pDoc->m_bAllowListing = true;
    m_pDoc->AddView(&m_hits);
    ASSERT_TRUE(m_pDoc->StartListening());
    m_nPort = m_pDoc->ListeningPort();
    ASSERT_NE(m_nPort, 0u);
}

void ServerFixture::TearDown()
{
    EXPECT_TRUE(Settle());
    m_pDoc.reset();
    EXPECT_EQ(CRequest::LiveCount(), 0);
    SetFixedTime(0);
    LoopFixture::TearDown();
}

RawExchange ServerFixture::Ask(const std::string& request, size_t pieceSize, int pauseMs)
{
    return WithClient([&] { return Exchange(m_nPort, request, pieceSize, pauseMs); });
}

bool ServerFixture::Settle(int timeoutMs)
{
    auto settled = [&] {
        // A pass may leave part of the queue, so it is repeated while a queued request is
        // finished. With only unfinished ones left, the lambda returns and the loop runs on.
        while (m_pDoc->ProcessHitQueue() && m_pDoc->HitQueueLength() > 0) {
            bool anyFinished = false;
            for (CRequest* r : m_pDoc->m_hitQueue)
                anyFinished |= r->m_bFinished;
            if (!anyFinished)
                break;
        }
        return m_pDoc->HitQueueLength() == 0 && CRequestSocket::LiveCount() == 0;
    };
    return RunUntil(settled, timeoutMs);
}

std::string ServerFixture::StatusHead(const std::string& status) const
{
    return "HTTP/1.0 " + status + "\r\nServer: MS-MFC-Ostrelin/1.0\r\nDate: Tue, 25 May 1999 14:03:09 GMT\r\n";
}
