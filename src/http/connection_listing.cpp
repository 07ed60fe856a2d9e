// The connection's adapter to the folder listing, which is built on the
// listing worker (content/listing_worker.h).

#include "http/request_socket.h"

#include "content/folder_listing.h"
#include "content/listing_worker.h"
#include "http/served_site.h"
#include "site/request.h"

// The page is built on the listing worker; the head waits in the buffer, and
// the connection is not registered for sending until the page follows it.
void CRequestSocket::ListFolder()
{
    m_pListing = StartListing(ListingSourceOf(*m_pRequest, m_pSite->SiteSettings()), [this](CListingPage&& page) {
        m_pListing = nullptr;
        if (page.nFile >= 0) {
            m_bodySource.OpenFile(page.nFile, page.nFileSize);
            page.nFile = -1;
        } else {
            AppendOut(page.strText);
        }
        AsyncSelect(WriteEvents());
    });
}
