#include "content/folder_listing.h"

#include <cstdio>

#include "site/request.h"
#include "platform/text.h"
#include "platform/time_format.h"
#include "rules/utf8.h"
#include "rules/html_escape.h"
#include "res/formats.h"
#include "res/strings.h"
#include "site/site_settings.h"

namespace {

std::string Res(unsigned id)
{
    return std::string(res::LoadString(id));
}

// Each text shows eight columns wide, counting an entity such as "&gt;" as one. The result is
// already HTML and must not be escaped again. It may point into digits, so the caller keeps that
// buffer until the text is used.
std::string_view SizeText(const CFindData& entry, char (&digits)[16])
{
    if (entry.dwAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return "  Folder";
    if (entry.nSize >> 32)
        return "   &gt; 4GB";
    if (entry.nSize < 1024)
        return "    &lt; 1K";
    // The checks above leave at most 4194303 K, which fits an int and the seven columns. Division
    // rounds down: 2047 bytes show as 1K.
    int n = std::snprintf(digits, sizeof digits, "%7dK", static_cast<int>(entry.nSize / 1024));
    return std::string_view(digits, static_cast<size_t>(n));
}

// Names and addresses are shown as UTF-8: bytes that are not are shown as
// the replacement character, so that the page is all UTF-8; then the text is
// escaped for HTML.
void AppendShownText(std::string& out, std::string_view text)
{
    std::string valid;
    valid.reserve(text.size());
    AppendValidUtf8(valid, text);
    AppendEscapedHtml(out, valid);
}

} // namespace

void AppendEscapedLink(std::string& out, std::string_view text)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        bool escape = b <= 32 || b >= 127 || c == '"' || c == '#' || c == '%' || c == '?' || c == '<' || c == '>';
        if (c == '&') {
            // The link stands in an attribute, where "&" begins an entity.
            out += "&amp;";
            continue;
        }
        if (!escape) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
}

std::string EscapeLink(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    AppendEscapedLink(out, text);
    return out;
}

bool ListEntry(std::string& page, const CFindData& entry, const std::string& folderUrl, bool icons)
{
    if (entry.strName == "." || entry.strName == ".." || (entry.dwAttributes & FILE_ATTRIBUTE_HIDDEN))
        return false;
    // Per entry, the texts are built in place: a folder may hold thousands.
    std::string date;
    AppendLocalTime(date, res::LoadString(IDS_LISTING_DATE_FORMAT), entry.timeLastWrite);
    std::string_view icon;
    if (icons)
        icon = res::LoadString((entry.dwAttributes & FILE_ATTRIBUTE_DIRECTORY) ? IDS_ICON_FOLDER : IDS_ICON_FILE);
    std::string link;
    link.reserve(folderUrl.size() + entry.strName.size() + 8);
    AppendEscapedLink(link, folderUrl);
    AppendEscapedLink(link, entry.strName);
    std::string name;
    AppendShownText(name, entry.strName);
    char digits[16];
    AppendFormatted(page, res::LoadString(res::kListEntry.id), { date, SizeText(entry, digits), link, icon, name });
    return true;
}

CListingSource ListingSourceOf(const CRequest& request, const CSiteSettings& site)
{
    return CListingSource { request.m_strUrl, request.m_strFilePath, site.strServerName, site.bDisplayIcons,
        site.nListeningPort };
}

std::string BuildFolderListing(const CListingSource& source)
{
    const std::string& url = source.strUrl;
    bool root = url == "/";
    std::string folderUrl = url;
    if (folderUrl.empty() || folderUrl.back() != '/')
        folderUrl += '/';

    std::string page = Res(IDS_LIST_HEAD_OPEN);
    // The heading is the folder's address as the browser reached it: a
    // server on any port but 80 is reached with the port in the address.
    std::string host = source.strServerName;
    if (source.nPort != 80 && source.nPort != 0)
        host += ":" + std::to_string(source.nPort);
    AppendShownText(page, "http://" + host + url);
    page += Res(IDS_LIST_HEAD_CLOSE);
    if (root)
        page += Res(IDS_LIST_ROOT_SPACE);

    std::string icon = source.bIcons ? Res(IDS_ICON_BLANK) : std::string();
    page += res::FormatText(res::kListColumns, icon.c_str());

    int listed = 0;
    EnumerateFolder(source.strFolder, [&](const CFindData& entry) {
        listed += ListEntry(page, entry, folderUrl, source.bIcons) ? 1 : 0;
    });
    if (listed == 0)
        page += Res(IDS_LIST_EMPTY);
    page += Res(IDS_LIST_PRE_END);

    if (!root) {
        icon = source.bIcons ? Res(IDS_ICON_PREV) : std::string();
        std::string parent = res::FormatText(res::kListParent, icon.c_str());
        // From an address that ends in "/", "." is the folder itself. The
        // link comes before the icon, so the first match is the link's.
        if (!url.empty() && url.back() == '/') {
            size_t at = parent.find("href=\".\"");
            if (at != std::string::npos)
                parent.replace(at, 8, "href=\"..\"");
        }
        page += parent;
    }
    page += Res(IDS_LIST_END_SPACE);
    page += "\r\n";
    return page;
}
