#pragma once
// A server document on a real loopback socket (127.0.0.1, a port the system
// chooses) serving a temporary root folder, with a view that records hits.

#include <memory>
#include <string>
#include <vector>

#include "document/hit_doc.h"
#include "document/ostrelin_doc.h"
#include "platform/document.h"
#include "support/loop_fixture.h"
#include "support/raw_client.h"
#include "support/temp_dir.h"

class HitRecorder : public CView {
public:
    void OnUpdate(CView*, long lHint, void* pHint) override;
    std::vector<CHitDoc> m_hits;
};

class ServerFixture : public LoopFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends the bytes, reads the whole answer.
    RawExchange Ask(const std::string& request, size_t pieceSize = 0, int pauseMs = 0);
    std::string Get(const std::string& url) { return Ask("GET " + url + " HTTP/1.0\r\n\r\n").strAnswer; }

    // Runs the idle step until the hit queue is empty and every connection
    // has gone.
    bool Settle(int timeoutMs = 10000);

    // The head the server writes before its other lines at the fixed time.
    std::string StatusHead(const std::string& status) const;

    TempDir m_site;
    TempDir m_config;
    std::unique_ptr<COstrelinDoc> m_pDoc;
    HitRecorder m_hits;
    unsigned m_nPort { 0 };
};

// The moment the fixture fixes the clock at: Tue, 25 May 1999 14:03:09 GMT.
constexpr time_t kFixedNow = 927640989;
