#pragma once
// Content types by file extension, from the system MIME table
// (/etc/mime.types, then ~/.mime.types, whose entries win). The tables are
// read again when they change. OSTRELIN_MIME_TYPES may name other tables,
// separated by ":".

#include <string>
#include <string_view>

// The type for a file path: looked up by the text from its last "." (dot
// included, letters compared as lower case); "" when none is known.
std::string LookupContentType(std::string_view path);
