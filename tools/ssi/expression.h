#pragma once
// The condition language of if and elif.
//
//   expr     := and { "||" and }
//   and      := unary { "&&" unary }
//   unary    := "!" unary | "(" expr ")" | operand [ op ( operand | /regex/ ) ]
//   operand  := one or more words or 'quoted strings', joined by one space
//   op       := "=" | "==" | "!=" | "<" | "<=" | ">" | ">="
//
// A lone operand is true when it is not empty. "=" and "!=" against
// /regex/ are POSIX extended regular-expression matches; the others compare
// bytes. Variables are substituted in each operand after it has been cut out
// of the expression, so a value can never change the expression's shape.
// As mod_include reads expressions: a backslash takes the next character as
// it is and goes (in words, 'strings' and /patterns/ alike, so /a\.b/ is
// a.b), a quote left open stands for the empty text (no error), both sides
// of "&&" and "||" are evaluated (so the groups of the last regular
// expression in the text are the ones kept), a lazy repetition is a greedy
// one, and a pattern the regular-expression library cannot compile matches.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ssi {

// Turns the raw text of one operand (or regex) into its value; nullopt is an error.
using ExpandFn = std::function<std::optional<std::string>(std::string_view raw)>;

struct CExprResult {
    bool m_bOk { false };
    bool m_bValue { false };
    std::string m_strError; // why m_bOk is false, for tests and debugging
    // Whether a regular expression was matched; if so, the whole match and
    // its groups ($0 to $9; nullopt for a group that took no part) of the
    // last one, or nothing when it did not match.
    bool m_bRegexUsed { false };
    std::vector<std::optional<std::string>> m_captures;
};

CExprResult EvaluateExpression(std::string_view expr, const ExpandFn& expand);

// Pattern matching with guards against patterns that would take the regex
// engine exponential time or memory: no back-references, a bounded length
// and bounded repetition counts. nullopt when the pattern is refused; a
// pattern the library cannot compile matches. On a match, pCaptures (when
// given) receives the whole match and up to nine groups.
std::optional<bool> MatchRegex(
    const std::string& strPattern, const std::string& strSubject,
    std::vector<std::optional<std::string>>* pCaptures = nullptr);

} // namespace ssi
