#pragma once
// The settings of the site that the include processor uses, from section
// OPTIONS of the ostrelin.ini in the root folder (the folder ssi.exe lives
// and runs in; the name in any letter case, as the server finds it), read
// with the server's own reader and rules.

#include <string>

namespace ssi {

// The Perl folder for .pl and .cgi programs: perlDirectory, relative to the
// root folder unless it starts with "/"; unset, the site's own Perl, else the
// system's, as the server chooses it.
std::string PerlDirectory(const std::string& strRoot);

// Whether exec cmd runs a page's commands: yes, unless ssiExecCmd is "0".
bool ExecCmdAllowed(const std::string& strRoot);

} // namespace ssi
