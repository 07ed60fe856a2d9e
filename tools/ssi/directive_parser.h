#pragma once
// Splits a page into text and include directives. The tokenizer is a pure
// function over bytes: it never reads files and never fails, so any input
// (including hostile or truncated pages) yields a token list.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ssi {

enum class ETokenKind {
    Text,      // bytes to copy to the output as they are
    Directive, // <!--#command name="value" ... -->
    Malformed, // something that started like a directive but is not one
};

struct CAttribute {
    std::string m_strName;     // lower case
    std::string m_strValue;    // quotes removed, \" inside "..." turned into "
    bool m_bHasValue { true }; // false for a name without "=": the handlers stop there
};

struct CToken {
    ETokenKind m_nKind { ETokenKind::Text };
    // Text: the text. Directive: the command in lower case. Malformed: the reason.
    std::string m_strText;
    std::vector<CAttribute> m_attributes;
};

// Caps that keep a hostile page from making the tokenizer hold huge strings.
// A directive that breaks one of them becomes a Malformed token.
struct CParserLimits {
    size_t m_nMaxDirectiveBytes { 256 * 1024 }; // from "<!--#" to "-->"
    size_t m_nMaxCommandBytes { 32 };
    size_t m_nMaxNameBytes { 64 };
    size_t m_nMaxValueBytes { 64 * 1024 };
    size_t m_nMaxAttributes { 64 };
};

// Directive syntax, as pages written for Apache's mod_include are read:
// "<!--#", optional white space, a command (any bytes but white space), then
// attributes name=value, where the value is "double", 'single' or `back`
// quoted or bare, and a name may stand without a value. "-->" closes the
// directive where an attribute could start: after the command, after white
// space or after a closing quote. Inside a quoted value, a name or a bare
// value it is text, so <!--#set var="x" value="-->" --> sets x to "-->", and
// a directive whose own "-->" is missing runs to the next one. A quoted value
// without a name makes the directive Malformed (it is not processed); so does
// a directive that the end of the page cuts off, which swallows the rest.
std::vector<CToken> TokenizeSsi(std::string_view bytes, const CParserLimits& limits = {});

} // namespace ssi
