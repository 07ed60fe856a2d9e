// The connection's adapters to the mapping and the content types: the rules
// themselves are functions in content/, callable without a socket.

#include "http/request_socket.h"

#include "content/content_type.h"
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
