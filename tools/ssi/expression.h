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

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ssi {

// Turns the raw text of one operand (or regex) into its value; nullopt is an error.
using ExpandFn = std::function<std::optional<std::string>(std::string_view raw)>;

struct CExprResult {
    bool m_bOk { false };
    bool m_bValue { false };
    std::string m_strError;  // why m_bOk is false, for tests and debugging
};

CExprResult EvaluateExpression(std::string_view expr, const ExpandFn& expand);

// Pattern matching with guards against patterns that would take the regex
// engine exponential time or memory: no back-references, a bounded length
// and bounded repetition counts. nullopt when the pattern is refused or invalid.
std::optional<bool> MatchRegex(const std::string& strPattern, const std::string& strSubject);

}  // namespace ssi
