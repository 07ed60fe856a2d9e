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
    Text,       // bytes to copy to the output as they are
    Directive,  // <!--#command name="value" ... -->
    Malformed,  // something that started like a directive but is not one
};

struct CAttribute {
    std::string m_strName;   // lower case
    std::string m_strValue;  // quotes removed, \" inside "..." turned into "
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
    size_t m_nMaxDirectiveBytes { 256 * 1024 };  // from "<!--#" to "-->"
    size_t m_nMaxCommandBytes { 32 };
    size_t m_nMaxNameBytes { 64 };
    size_t m_nMaxValueBytes { 64 * 1024 };
    size_t m_nMaxAttributes { 64 };
};

// Directive syntax: "<!--#", optional white space, a command of letters, then
// attributes name=value where the value is "double", 'single' or `back`
// quoted or bare, then "-->". The three characters "-->" end a directive
// wherever they appear, even inside a quoted value, so that a broken quote
// spoils one directive and not the rest of the page. An unterminated
// directive swallows the rest of the input as one Malformed token.
std::vector<CToken> TokenizeSsi(std::string_view bytes, const CParserLimits& limits = {});

}  // namespace ssi
