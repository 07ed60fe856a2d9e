#pragma once
// Lexical path rules of the include processor. Every file it reads is named
// by a URL path that went through NormalizeUrlPath, which keeps it inside the
// root folder: ".." cannot climb above the root and names starting with "."
// (hidden on this server) are refused. Links are not examined: the site's
// owner made them.

#include <optional>
#include <string>
#include <string_view>

namespace ssi {

// Resolves ".", ".." and "//" of an absolute URL path ("/a/./b/../c" gives
// "/a/c"). A trailing "/" is kept, so that a folder stays recognisable.
// nullopt when the path does not start with "/", climbs above the root,
// contains a NUL byte or names a hidden component.
std::optional<std::string> NormalizeUrlPath(std::string_view path);

// The folder part of a URL path, with its trailing "/" ("/a/b.shtml" gives "/a/").
std::string UrlFolder(std::string_view urlPath);
// The last component ("/a/b.shtml" gives "b.shtml").
std::string UrlFileName(std::string_view urlPath);
// The extension in lower case, with its dot; empty when there is none.
std::string UrlExtension(std::string_view urlPath);

struct CResolvedUrl {
    std::string m_strPath;   // normalized URL path
    std::string m_strQuery;  // what followed "?", not decoded
};

// include virtual / exec cgi: a URL, percent-encoded, relative to the folder
// of the current page unless it starts with "/"; a query may follow "?".
std::optional<CResolvedUrl> ResolveVirtual(std::string_view currentUrl, std::string_view value);
// include file: a file name relative to the current file's folder; neither
// absolute nor containing a ".." component.
std::optional<std::string> ResolveFile(std::string_view currentUrl, std::string_view value);

// The file that a normalized URL path names below the root folder.
std::string UrlToFilePath(std::string_view root, std::string_view urlPath);

// Programs are run, not included: .pl, .cgi, .exe, .bat (any letter case).
bool IsProgramUrl(std::string_view urlPath);
// Pages whose directives are processed when included: .shtml.
bool IsSsiPageUrl(std::string_view urlPath);

}  // namespace ssi
