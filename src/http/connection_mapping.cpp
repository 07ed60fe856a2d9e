// The connection's adapters to the mapping and the content types: the rules
// themselves are functions in content/, callable without a socket.

#include "http/request_socket.h"

#include "content/content_type.h"
#include "content/listing_worker.h"
#include "content/url_mapping.h"
#include "http/served_site.h"
#include "site/request.h"
#include "site/site_settings.h"

int CRequestSocket::MapTarget()
{
    if (!m_bMapped) {
        m_nMapStatus = MapRequest(*m_pRequest, m_pSite->SiteSettings().strRootDir);
        m_bMapped = true;
    }
    return m_nMapStatus;
}

// The first request for a folder of many names would hold the loop while
// they are read: they are read on the listing worker instead, and the
// request is dispatched again once they are kept. A path may pass through
// more than one large folder; after a few rounds the mapping reads what it
// still needs itself, so that folders that keep changing cannot hold a
// request back for ever.
bool CRequestSocket::WaitForFolderNames()
{
    constexpr int kMaxRounds = 4;
    if (m_bMapped || m_nNamesRounds >= kMaxRounds)
        return false;
    std::string folder;
    int status = MapRequest(*m_pRequest, m_pSite->SiteSettings().strRootDir, &folder);
    if (status != kMapNeedsFolderNames) {
        m_nMapStatus = status;
        m_bMapped = true;
        return false;
    }
    ++m_nNamesRounds;
    m_pListing = ReadFolderNames(std::move(folder), [this] {
        m_pListing = nullptr;
        Dispatch();
    });
    return m_pListing != nullptr;
}

void CRequestSocket::MapUrl()
{
    int status = MapTarget();
    if (status != 0)
        PutErrorResponse(status);
}

void CRequestSocket::PutContentType()
{
    std::string type = LookupContentType(m_pRequest->m_strFilePath);
    if (!type.empty())
        PutHeader("Content-type", type);
}
