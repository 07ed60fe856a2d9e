#pragma once
// Reads one value of an INI file the way the server's settings reader does:
// section and key names match without regard to case, the first match wins,
// values are trimmed and cut to 255 characters, and a key that is present
// with an empty value gives the empty text rather than the default.

#include <string>
#include <string_view>

namespace ssi {

std::string ReadIniValue(const std::string& strFile, std::string_view section, std::string_view key,
    const std::string& strDefault);

// The Perl folder for .pl and .cgi programs: the perlDirectory setting of
// section OPTIONS in the root folder's ostrelin.ini, default root + "/perl";
// a value that does not start with "/" is taken relative to the root folder.
std::string PerlDirectory(const std::string& strRoot);

}  // namespace ssi
