#pragma once
// Text put into an HTML page: folder listings and the pages of the SSI
// program escape the same four characters.

#include <string>
#include <string_view>

// &, <, > and " escaped; every other byte as it is.
std::string EscapeHtml(std::string_view text);
void AppendEscapedHtml(std::string& out, std::string_view text);
