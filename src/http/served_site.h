#pragma once
// CServedSite: what a connection needs of the server it belongs to: the
// site's settings as they are when it asks, and a place to report each
// dispatched request as a hit. The server document is one; a test of the
// connection may make a small one of its own. Loop thread only.

class CRequest;
struct CSiteSettings;

class CServedSite {
public:
    // The settings now; the reference holds until the next call.
    virtual const CSiteSettings& SiteSettings() = 0;
    // A dispatched request, which the site keeps with a reference of its own.
    virtual void ReportHit(CRequest* pRequest) = 0;

protected:
    ~CServedSite() = default;
};
