/*
 * Turns the paths written in pages into URL paths below the root folder, and those into file names
 * on disk. ResolveVirtual and ResolveFile differ in what they accept, but both join a relative
 * value to the current page's folder and end in NormalizeUrlPath. FindUrlPath takes such a result
 * and looks at the disk. UrlToFilePath only joins strings, so its URL path must be normalized
 * beforehand. No state is kept here; the name cache comes from the caller.
 */
#include "site_path.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "rules/folder_names.h"
#include "rules/url_escape.h"
#include "text_format.h"

namespace ssi {

std::optional<std::string> NormalizeUrlPath(std::string_view path)
{
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::vector<std::string_view> components;
    bool bFolder = false;
    size_t nPos = 0;
    // "<=" lets a trailing "/" yield one last empty part: "/a/" splits into "", "a" and "", which
    // leaves bFolder set.
    while (nPos <= path.size()) {
        size_t nSlash = path.find('/', nPos);
        if (nSlash == std::string_view::npos)
            nSlash = path.size();
        std::string_view part = path.substr(nPos, nSlash - nPos);
        // Only the last part's value survives the loop, so "/a/b/.." ends as a folder, "/a/".
        bFolder = part.empty() || part == "." || part == "..";
        if (part == "..") {
            if (components.empty())
                return std::nullopt;
            components.pop_back();
        } else if (!part.empty() && part != ".") {
            components.push_back(part);
        }
        nPos = nSlash + 1;
    }
    std::string strOut;
    for (std::string_view part : components) {
        // Checked after ".." is resolved, so "/.x/../a" passes as "/a". Stored parts are never
        // empty, which makes part[0] valid.
        if (part[0] == '.')
            return std::nullopt;
        strOut += '/';
        strOut += part;
    }
    if (bFolder || strOut.empty())
        strOut += '/';
    return strOut;
}

std::string UrlFolder(std::string_view urlPath)
{
    size_t nSlash = urlPath.rfind('/');
    return nSlash == std::string_view::npos ? std::string("/") : std::string(urlPath.substr(0, nSlash + 1));
}

std::string UrlFileName(std::string_view urlPath)
{
    size_t nSlash = urlPath.rfind('/');
    return std::string(nSlash == std::string_view::npos ? urlPath : urlPath.substr(nSlash + 1));
}

std::string UrlExtension(std::string_view urlPath)
{
    std::string strName = UrlFileName(urlPath);
    // Searching the file name alone keeps a dot in a folder from counting: "/a.b/c" has no
    // extension.
    size_t nDot = strName.rfind('.');
    if (nDot == std::string::npos)
        return {};
    std::string strExt = strName.substr(nDot);
    for (char& c : strExt)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return strExt;
}

std::optional<CResolvedUrl> ResolveVirtual(std::string_view currentUrl, std::string_view value)
{
    CResolvedUrl resolved;
    // Split before decoding, so an encoded "%3f" stays part of the path.
    size_t nQuery = value.find('?');
    if (nQuery != std::string_view::npos) {
        resolved.m_strQuery = std::string(value.substr(nQuery + 1));
        value = value.substr(0, nQuery);
    }
    // Decoding comes before normalizing, so "%2e%2e" is checked like "..".
    std::string strPath = UnescapeUrl(value, false);
    // A value that is only a query, such as "?x=1", ends here.
    if (strPath.empty())
        return std::nullopt;
    if (strPath[0] != '/')
        strPath = UrlFolder(currentUrl) + strPath;
    std::optional<std::string> normalized = NormalizeUrlPath(strPath);
    if (!normalized)
        return std::nullopt;
    resolved.m_strPath = std::move(*normalized);
    return resolved;
}

std::optional<std::string> ResolveFile(std::string_view currentUrl, std::string_view value)
{
    if (value.empty() || value[0] == '/')
        return std::nullopt;
    size_t nPos = 0;
    while (nPos <= value.size()) {
        size_t nSlash = value.find('/', nPos);
        if (nSlash == std::string_view::npos)
            nSlash = value.size();
        // Compares whole components: "a..b" passes, while "a/../b" is refused although it would
        // stay inside the folder.
        if (value.substr(nPos, nSlash - nPos) == "..")
            return std::nullopt;
        nPos = nSlash + 1;
    }
    return NormalizeUrlPath(UrlFolder(currentUrl) + std::string(value));
}

std::string UrlToFilePath(std::string_view root, std::string_view urlPath)
{
    std::string strRoot(root);
    // The URL path brings its own leading "/"; a root of "/" becomes empty.
    while (!strRoot.empty() && strRoot.back() == '/')
        strRoot.pop_back();
    return strRoot + std::string(urlPath);
}

std::optional<std::string> FindUrlPath(std::string_view root, const std::string& urlPath, CFolderNameCache& names)
{
    std::string strRoot = UrlToFilePath(root, "");
    std::string strPath = strRoot + urlPath;
    // An exact path costs one look at the disk, no folder read.
    struct stat st {};
    // With no match the path returns as written, so a result does not prove that the file exists.
    if (stat(strPath.c_str(), &st) == 0 || !MatchNamesNoCase(strRoot, strPath, names))
        return urlPath;
    // strRoot has no trailing "/", so the remainder starts with the "/" that NormalizeUrlPath
    // requires.
    return NormalizeUrlPath(std::string_view(strPath).substr(strRoot.size()));
}

bool IsProgramUrl(std::string_view urlPath)
{
    std::string strExt = UrlExtension(urlPath);
    return strExt == ".pl" || strExt == ".cgi" || strExt == ".exe" || strExt == ".bat";
}

bool IsSsiPageUrl(std::string_view urlPath) { return UrlExtension(urlPath) == ".shtml"; }

} // namespace ssi
