#pragma once
// The server's names without regard to case: one cache of folder names for
// the whole run, used by the mapping from the loop thread only. A large
// folder's names are read for it on the listing worker, apart from the
// cache, and handed in on the loop thread (content/listing_worker.h). The
// rule itself, which the include program shares, is in rules/folder_names.h.

#include "rules/folder_names.h"

CFolderNameCache& SiteFolderNames();

// MatchNamesNoCase through the server's cache.
inline bool MatchNamesNoCase(const std::string& root, std::string& path)
{
    return MatchNamesNoCase(root, path, SiteFolderNames());
}
