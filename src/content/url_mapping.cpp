#include "content/url_mapping.h"

#include "site/request.h"
#include "platform/file_system.h"
#include "platform/folder_names.h"
#include "platform/text.h"
#include "res/strings.h"

#include <cassert>

namespace {

bool IsFolder(uint32_t attr)
{
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY);
}

// The exact target: the path itself, or the deepest existing file on it
// with the rest as extra path. An existing folder followed by missing
// components is not a target; *pFolderLength is then the length of the
// folder's path.
bool FindExactTarget(std::string& work, std::string& extra, uint32_t& attr, size_t* pFolderLength = nullptr)
{
    attr = GetFileAttributes(work);
    if (attr != INVALID_FILE_ATTRIBUTES)
        return true;
    while (true) {
        std::string tail = SplitLastComponent(work);
        extra = tail + extra;
        if (work.empty())
            return false;
        attr = GetFileAttributes(work);
        if (attr == INVALID_FILE_ATTRIBUTES)
            continue;
        if (pFolderLength)
            *pFolderLength = work.size();
        return !IsFolder(attr);
    }
}

enum class ETarget {
    Found,
    Missing,
    NamesNeeded
};

// The target as written, else as found without regard to case: the site's
// pages link its files in any letter case. Only a path with no target as
// written is looked for again, so an exact hit costs nothing more, and every
// exact name on the way wins over its case variants. *pFolded tells whether
// a name was changed. With pFolderToRead, the names of a large folder on the
// way are not read here (see MapRequest).
ETarget FindTarget(const std::string& root, std::string& work, std::string& extra, uint32_t& attr, bool* pFolded,
    std::string* pFolderToRead)
{
    std::string asked = work;
    size_t folderLength = 0;
    if (FindExactTarget(work, extra, attr, &folderLength))
        return ETarget::Found;
    if (!MatchNamesNoCase(root, asked, SiteFolderNames(), folderLength, pFolderToRead))
        return pFolderToRead && !pFolderToRead->empty() ? ETarget::NamesNeeded : ETarget::Missing;
    *pFolded = true;
    work = std::move(asked);
    extra.clear();
    return FindExactTarget(work, extra, attr) ? ETarget::Found : ETarget::Missing;
}

// The text of a path from its last "." (the whole path when there is none).
std::string_view FromLastDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? path : path.substr(dot);
}

// The URL path of a file below the root.
std::string UrlOfFile(const std::string& root, const std::string& path)
{
    size_t rootLength = !root.empty() && root.back() == '/' ? root.size() - 1 : root.size();
    return path.substr(rootLength);
}

// A page whose name was found without regard to case is handed over under
// the name it has, so that the include program, which reads it by that path,
// finds it. With pFolderToRead, false, the request untouched, when the root's
// names are to be read elsewhere first (see MapRequest).
bool MapToIncludeProgram(CRequest& request, const std::string& root, bool folded, std::string* pFolderToRead)
{
    std::string program = "/ssi.exe";
    bool inRoot = TranslatePath(root, program);
    if (inRoot && GetFileAttributes(program) == INVALID_FILE_ATTRIBUTES) {
        MatchNamesNoCase(root, program, SiteFolderNames(), 0, pFolderToRead);
        if (pFolderToRead && !pFolderToRead->empty())
            return false;
    }
    request.m_nCgiKind = CGI_RUN;
    request.m_strQuery = folded ? UrlOfFile(root, request.m_strFilePath) : request.m_strUrl;
    request.m_strUrl = "/ssi.exe";
    if (inRoot)
        request.m_strFilePath = program;
    return true;
}

} // namespace

bool TranslatePath(const std::string& root, std::string& path)
{
    // Plain concatenation: "//etc/passwd" stays below the root.
    std::string full;
    if (!GetFullPathName(root + path, full))
        return false;
    // The filesystem's root, "/", holds every absolute path.
    std::string_view base(root);
    if (!base.empty() && base.back() == '/')
        base.remove_suffix(1);
    // The separator test keeps out siblings that merely share the prefix: with root "/srv/www",
    // "/srv/www2/a" matches eight characters but has "2" where "/" is required. For root "/" the
    // base is empty and the leading "/" is enough.
    bool inside = full == root || full == base
        || (full.size() > base.size() && full.compare(0, base.size(), base) == 0 && full[base.size()] == '/');
    if (!inside)
        return false;
    path = std::move(full);
    return true;
}

int ReplaceNoCase(std::string& text, std::string_view pattern, std::string_view replacement)
{
    // The text shrinks each round, which ends the loop. The "/" put in can begin another match:
    // "/debug_cgi/debug_cgi/a" becomes "/debug_cgi/a", then "/a".
    assert(replacement.size() < pattern.size());
    int count = 0;
    for (size_t at = FindNoCase(text, pattern); at != std::string::npos; at = FindNoCase(text, pattern)) {
        text.replace(at, pattern.size(), replacement);
        ++count;
    }
    return count;
}

std::string SplitLastComponent(std::string& path)
{
    if (path.empty())
        return {};
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        slash = 0;
    std::string tail = path.substr(slash);
    path.resize(slash);
    return tail;
}

bool InScriptFolder(std::string_view url)
{
    std::string lower = ToLower(url);
    return lower.find("/cgi-bin/") != std::string::npos || lower.find("/scripts/") != std::string::npos;
}

bool FindDefaultDocument(std::string& folder, unsigned listId, uint32_t* attributes)
{
    std::string base = folder;
    if (base.empty() || base.back() != '/')
        base += '/';
    // Each name of the list without regard to case ("Index.HTM" for
    // "index.htm"), before the next name. The folder's names are read once
    // and kept, so this costs less than asking for each name. A folder that
    // cannot be read (search permission only) is asked for the names as
    // they are written.
    const CFolderNames* names = SiteFolderNames().Names(folder);
    bool found = false;
    res::ForEachListItem(res::LoadString(listId), [&](std::string_view item) {
        if (found || item.empty())
            return;
        std::string_view name = names ? names->Find(item) : item;
        if (name.empty())
            return;
        std::string candidate = base + std::string(name);
        uint32_t attr = GetFileAttributes(candidate);
        if (attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY)) {
            folder = std::move(candidate);
            found = true;
            if (attributes)
                *attributes = attr;
        }
    });
    return found;
}

bool CheckProgramExtension(CRequest& request)
{
    size_t dot = request.m_strFilePath.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string_view extension = std::string_view(request.m_strFilePath).substr(dot + 1);
    bool program = false;
    res::ForEachListItem(res::LoadString(IDS_PROGRAM_EXTENSIONS), [&](std::string_view item) {
        if (!item.empty() && EqualsNoCase(extension, item))
            program = true;
    });
    if (program) {
        request.m_nCgiKind = CGI_PROGRAM;
        return true;
    }
    if (EqualsNoCase(extension, res::LoadString(IDS_DLL_EXTENSION))) {
        request.m_nCgiKind = CGI_DLL;
        return true;
    }
    return false;
}

uint32_t SiteAttributes(const std::string& root, const std::string& path, uint32_t attr)
{
    // Dots in the root's own path do not count: a site kept in "/srv/.www" is not hidden by that.
    if (attr == INVALID_FILE_ATTRIBUTES || path.size() <= root.size())
        return attr;
    // Every component below the root: "/.git/config" is as hidden as "/.git".
    // A root of "/" ends in the separator that starts the first component.
    size_t start = !root.empty() && root.back() == '/' ? root.size() - 1 : root.size();
    for (size_t i = start; i + 1 < path.size(); ++i)
        if (path[i] == '/' && path[i + 1] == '.')
            return attr | FILE_ATTRIBUTE_HIDDEN;
    return attr;
}

int MapRequest(CRequest& request, const std::string& root, std::string* pFolderToRead)
{
    // A NUL would cut the path the file system sees.
    if (request.m_strUrl.find('\0') != std::string::npos)
        return 400;

    std::string work = request.m_strUrl;
    request.m_bDebugMode = ReplaceNoCase(work, "/debug_cgi/", "/") > 0;
    request.m_bShowMode = ReplaceNoCase(work, "/show_cgi/", "/") > 0;

    if (!TranslatePath(root, work))
        return 400;

    std::string extra;
    uint32_t attr = 0;
    bool folded = false;
    if (pFolderToRead)
        pFolderToRead->clear();
    switch (FindTarget(root, work, extra, attr, &folded, pFolderToRead)) {
    case ETarget::Found:
        break;
    case ETarget::Missing:
        return 404;
    case ETarget::NamesNeeded:
        return kMapNeedsFolderNames;
    }

    if (work.size() > 1 && work.back() == '/')
        work.pop_back();
    request.m_strFilePath = work;
    request.m_dwFileAttr = SiteAttributes(root, work, attr);

    if (!extra.empty()) {
        request.m_strPathInfo = extra;
        std::string translated = extra;
        if (TranslatePath(root, translated))
            request.m_strPathTranslated = translated;
    }

    if (request.m_dwFileAttr & FILE_ATTRIBUTE_DIRECTORY) {
        // The default documents are looked for through the folder's names;
        // a caller on the loop has those of a large folder read elsewhere
        // first. What has been set so far comes from the URL alone and is set
        // again the same way when the request is mapped again.
        if (pFolderToRead && SiteFolderNames().ShouldReadElsewhere(request.m_strFilePath)) {
            *pFolderToRead = request.m_strFilePath;
            return kMapNeedsFolderNames;
        }
        uint32_t documentAttr = 0;
        if (FindDefaultDocument(request.m_strFilePath, IDS_DEFAULT_PROGRAMS, &documentAttr)) {
            request.m_nCgiKind = CGI_RUN;
        } else if (!FindDefaultDocument(request.m_strFilePath, IDS_DEFAULT_PAGES, &documentAttr)) {
            return request.m_nCgiKind != CGI_NONE ? 400 : 0;
        }
        request.m_dwFileAttr = SiteAttributes(root, request.m_strFilePath, documentAttr);
    }

    if (request.m_nCgiKind != CGI_NONE)
        return CheckProgramExtension(request) ? 0 : 400;
    if (InScriptFolder(request.m_strUrl)) {
        CheckProgramExtension(request);
        return 0;
    }
    if (EqualsNoCase(FromLastDot(request.m_strUrl), ".shtml") && !MapToIncludeProgram(request, root, folded, pFolderToRead))
        return kMapNeedsFolderNames;
    return 0;
}
