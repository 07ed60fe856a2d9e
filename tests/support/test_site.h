#pragma once
// A site for connections that needs no server document: the settings are a
// value the test sets, and each reported hit is held until the test releases
// it (at the latest when the site goes).

#include <vector>

#include "http/served_site.h"
#include "site/request.h"
#include "site/site_settings.h"

class TestSite : public CServedSite {
public:
    TestSite() = default;
    TestSite(const TestSite&) = delete;
    TestSite& operator=(const TestSite&) = delete;
    ~TestSite() { ReleaseHits(); }

    const CSiteSettings& SiteSettings() override { return m_settings; }
    void ReportHit(CRequest* pRequest) override
    {
        pRequest->IncRef();
        m_hits.push_back(pRequest);
    }
    void ReleaseHits()
    {
        for (CRequest* pRequest : m_hits)
            pRequest->DecRef();
        m_hits.clear();
    }

    CSiteSettings m_settings;
    std::vector<CRequest*> m_hits;
};
