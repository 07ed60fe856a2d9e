/*
 * Manages a request record's lifetime by reference count, tallies live records and looks up
 * headers.
 */
#include "http/request.h"

#include <cassert>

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
    --g_nLiveRequests;
}

long CRequest::LiveCount()
{
    return g_nLiveRequests;
}

std::string CRequest::GetHeaderValue(const std::string& name) const
{
    // Keys are stored in lower case, so the name is lowered first.
    auto it = m_mapHeaders.find(ToLower(name));
    return it == m_mapHeaders.end() ? std::string() : it->second;
}

int CRequest::DecRef()
{
    assert(m_nRefCount > 0);
    int count = --m_nRefCount;
    // No member may be touched after this.
    if (count == 0)
        delete this;
    return count;
}
