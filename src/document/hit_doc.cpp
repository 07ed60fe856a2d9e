#include "document/hit_doc.h"

#include "site/request.h"
#include "platform/file_system.h"
#include "platform/text.h"
#include "res/strings.h"

CHitDoc::CHitDoc(const CRequest& request)
    : m_strReferer(request.GetHeaderValue("Referer"))
    , m_strUrl(request.m_strUrl)
    , m_timeLastHit(request.m_timeCreated)
    , m_bCgi(request.m_nCgiKind != CGI_NONE)
    , m_nHits(1)
    , m_nStatus(request.m_nStatus)
{
    if (IsDocument()) {
        m_bFolder = (request.m_dwFileAttr & FILE_ATTRIBUTE_DIRECTORY) != 0;
        SetPath(request.m_strFilePath);
    } else {
        m_strName = res::LoadString(static_cast<unsigned>(m_nStatus));
    }
}

void CHitDoc::SetPath(const std::string& path)
{
    // "/srv/www/a.htm" gives folder "/srv/www/" and name "a.htm"; a path without "/" leaves both
    // fields unchanged.
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return;
    m_strFolder = path.substr(0, slash + 1);
    m_strName = path.substr(slash + 1);
}

bool CHitDoc::SameRow(const CHitDoc& other) const
{
    return EqualsNoCase(m_strName, other.m_strName) && EqualsNoCase(m_strFolder, other.m_strFolder);
}
