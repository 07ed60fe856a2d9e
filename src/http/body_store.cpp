#include "http/body_store.h"

#include <string_view>

#include "site/request.h"
#include "platform/file_system.h"

namespace {
size_t g_nBodiesInMemory = 0;
}

size_t CBodyStore::InMemory()
{
    return g_nBodiesInMemory;
}

bool CBodyStore::Start(CRequest& request, size_t length)
{
    if (length <= kBodyInMemory && g_nBodiesInMemory + length <= kBodiesInMemory) {
        request.m_body.reserve(length);
        m_nCounted = length;
        g_nBodiesInMemory += length;
        return true;
    }
    request.m_hBodyFile = OpenUnlinkedTempFile();
    return request.m_hBodyFile >= 0;
}

bool CBodyStore::Store(CRequest& request, const char* data, size_t n)
{
    if (request.m_hBodyFile >= 0 && !WriteAll(request.m_hBodyFile, std::string_view(data, n)))
        return false;
    if (request.m_hBodyFile < 0)
        request.m_body.append(data, n);
    m_nReceived += n;
    return true;
}

void CBodyStore::Release(CRequest* request)
{
    g_nBodiesInMemory -= m_nCounted;
    m_nCounted = 0;
    if (request)
        request->ReleaseBody();
}
