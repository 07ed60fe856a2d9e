/*
 * Counts live request records and deletes each one when its last reference is dropped. The
 * destructor frees the body, so a holder that calls ReleaseBody early causes no second close.
 */
#include "site/request.h"

#include <cassert>
#include <unistd.h>

#include "platform/clock.h"
#include "platform/text.h"

namespace {
long g_nLiveRequests = 0;
}

CRequest::CRequest()
    : m_timeCreated(CurrentTime())
{
    ++g_nLiveRequests;
}

CRequest::~CRequest()
{
    ReleaseBody();
    --g_nLiveRequests;
}

void CRequest::ReleaseBody()
{
    std::string().swap(m_body);
    if (m_hBodyFile >= 0) {
        ::close(m_hBodyFile);
        m_hBodyFile = -1;
    }
}

long CRequest::LiveCount()
{
    return g_nLiveRequests;
}

std::string CRequest::GetHeaderValue(std::string_view name) const
{
    auto it = m_mapHeaders.find(ToLower(name));
    return it == m_mapHeaders.end() ? std::string() : it->second;
}

int CRequest::DecRef()
{
    assert(m_nRefCount > 0);
    // Kept in a local because the member is gone after delete this.
    int count = --m_nRefCount;
    if (count == 0)
        delete this;
    return count;
}
