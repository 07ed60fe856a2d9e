#pragma once
// Path rules of the include processor. Every file it reads is named by a URL
// path that went through NormalizeUrlPath, which keeps it inside the root
// folder: ".." cannot climb above the root and names starting with "."
// (hidden on this server) are refused. Links are not examined: the site's
// owner made them. Names are then found as the server finds them, without
// regard to case where the exact name is missing (FindUrlPath).

#include <optional>
#include <string>
#include <string_view>

class CFolderNameCache;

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
    std::string m_strPath;  // normalized URL path
    std::string m_strQuery; // what followed "?", not decoded
};

// include virtual / exec cgi: a URL, percent-encoded, relative to the folder
// of the current page unless it starts with "/"; a query may follow "?".
std::optional<CResolvedUrl> ResolveVirtual(std::string_view currentUrl, std::string_view value);
// include file: a file name relative to the current file's folder; neither
// absolute nor containing a ".." component.
std::optional<std::string> ResolveFile(std::string_view currentUrl, std::string_view value);

// The file that a normalized URL path names below the root folder.
std::string UrlToFilePath(std::string_view root, std::string_view urlPath);

// A normalized URL path with the letter case of the files and folders it
// names, as the server finds them (rules/folder_names.h): the path as it is
// when it exists, else each name missing as written replaced by the entry of
// its folder that differs from it in letter case only. The path found is
// checked again as the written one was: nullopt when it names a hidden
// component.
std::optional<std::string> FindUrlPath(std::string_view root, const std::string& urlPath, CFolderNameCache& names);

// Programs are run, not included: .pl, .cgi, .exe, .bat (any letter case).
bool IsProgramUrl(std::string_view urlPath);
// Pages whose directives are processed when included: .shtml.
bool IsSsiPageUrl(std::string_view urlPath);

} // namespace ssi
