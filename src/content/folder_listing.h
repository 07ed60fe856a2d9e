#pragma once
// Folder listings: an HTML page with a heading, one preformatted line per
// entry (date, size, link) and a link to the parent folder.

#include <string>

#include "platform/file_system.h"

class CRequest;
struct CSiteSettings;

// What a listing page is made from, copied from the request and the site's
// settings so that the page can be built away from the loop thread.
struct CListingSource {
    std::string strUrl;    // as requested, any debugging prefix included
    std::string strFolder; // the folder's local path
    std::string strServerName;
    bool bIcons { false };
    unsigned nPort { 80 }; // the port listened on, shown in the heading unless 80
};
CListingSource ListingSourceOf(const CRequest& request, const CSiteSettings& site);

// The whole listing page of the folder.
std::string BuildFolderListing(const CListingSource& source);
inline std::string BuildFolderListing(const CRequest& request, const CSiteSettings& site)
{
    return BuildFolderListing(ListingSourceOf(request, site));
}

// Appends the line of one entry; false for an entry that is not shown ("."
// "..", hidden ones).
bool ListEntry(std::string& page, const CFindData& entry, const std::string& folderUrl, bool icons);

// A name for a link in an href attribute: the bytes that would end or change
// the link percent-encoded (a space as "%20", bytes that are not ASCII one by
// one, so that any name still links), "&" as "&amp;".
std::string EscapeLink(std::string_view text);
void AppendEscapedLink(std::string& out, std::string_view text);
