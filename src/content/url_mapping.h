#pragma once
// URL-to-file mapping: turns the URL path of a request into a file or folder
// under the root folder, finds default documents and program kinds, separates
// extra path information, and keeps every translated path inside the root.

#include <cstdint>
#include <string>
#include <string_view>

class CRequest;

// Turns a URL-style path into a full local path under the root (in place).
// False when it cannot be normalised or lies outside the root.
bool TranslatePath(const std::string& root, std::string& path);

// Replaces every occurrence of the pattern, letters compared as lower case,
// starting again from the beginning after each replacement. The replacement
// must be shorter than the pattern. Returns the number of replacements.
int ReplaceNoCase(std::string& text, std::string_view pattern, std::string_view replacement);

// Cuts the last "/component" off a path and returns it ("" for an empty path).
std::string SplitLastComponent(std::string& path);

// The URL path lies in a script folder ("/cgi-bin/" or "/scripts/" anywhere).
bool InScriptFolder(std::string_view url);

// Looks for the first existing file of a name list (a string-table number) in
// the folder, each name without regard to case; on success the folder path
// becomes the document's path.
bool FindDefaultDocument(std::string& folder, unsigned listId, uint32_t* attributes = nullptr);

// Program kind by the extension of m_strFilePath: 2 for programs, 4 for
// libraries; stores it and returns true on a match.
bool CheckProgramExtension(CRequest& request);

// The attributes of a target inside the site, given its own: hidden when its
// own name or any folder between the root and it begins with ".".
uint32_t SiteAttributes(const std::string& root, const std::string& path, uint32_t attributes);

// MapRequest's answer when the target is a folder whose names it was asked
// not to read (see below).
constexpr int kMapNeedsFolderNames = -1;

// The whole mapping. Returns 0 when the request is mapped, else the status of
// the error response to send (400 or 404). A path that does not exist as
// written is found without regard to case (see platform/folder_names.h); the
// root confinement and the hidden rule apply to the path found.
//
// With pFolderToRead, the names of a large folder that the mapping needs and
// the server's cache does not hold (or holds out of date) are not read here:
// a folder target's, for its default document, those of a folder on the way
// to a name missing as written, or the root's, for an include program missing
// as written. The folder goes there, the answer is
// kMapNeedsFolderNames, and the request is to be mapped again, with the same
// result as in one go, once the names are kept (see ReadFolderNames in
// content/listing_worker.h).
int MapRequest(CRequest& request, const std::string& root, std::string* pFolderToRead = nullptr);
