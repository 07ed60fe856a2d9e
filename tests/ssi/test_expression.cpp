#include "expression.h"

#include <gtest/gtest.h>

#include <map>

#include "text_format.h"

namespace {

enum EExpect {
    False,
    True,
    Error
};

struct CCase {
    std::string strExpr;
    EExpect nExpected;
};

EExpect Evaluate(const std::string& strExpr)
{
    static const std::map<std::string, std::string, std::less<>> vars = {
        { "A", "abc" },
        { "EMPTY", "" },
        { "N", "10" },
        { "Q", "it's" },
        { "OP", "x && y" }, // a value that looks like an operator
        { "PAREN", ")" },
        { "URI", "/docs/index.shtml" },
    };
    ssi::LookupFn lookup = [](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    ssi::ExpandFn expand = [&](std::string_view raw) { return ssi::SubstituteVariables(raw, lookup, 1000); };
    ssi::CExprResult result = ssi::EvaluateExpression(strExpr, expand);
    if (!result.m_bOk)
        return Error;
    return result.m_bValue ? True : False;
}

TEST(SsiExpression, Evaluates)
{
    const CCase cases[] = {
        // A lone operand is true when it is not empty.
        { "abc", True },
        { "$A", True },
        { "$EMPTY", False },
        { "$UNSET", False },
        { "''", False },
        // String comparisons compare bytes.
        { "$A = abc", True },
        { "$A == abc", True },
        { "$A != abc", False },
        { "$A = 'ab c'", False },
        { "$A < abd", True },
        { "$A <= abc", True },
        { "$A > abd", False },
        { "$A >= abc", True },
        { "$N < 9", True },
        // Several words form one operand, joined by one space.
        { "foo   bar = 'foo bar'", True },
        { "$A = abc $A", False }, // compared with "abc abc"
        { "'$Q' = 'it\\'s'", True },
        { "'a\\'b' = a'b", False },   // a quote inside a word opens a string
        { "\"a b\" = 'a b'", False }, // only ' quotes: the words are "a and b"
        { "\"a b\" = '\"a b\"'", True },
        // Regular expressions.
        { "$A = /^a.c$/", True },
        { "$A = /^b/", False },
        { "$A != /b/", False },
        { "$URI = /^\\/docs\\//", True },
        { "$URI = /docs/index.shtml", True }, // a path, not a regex
        { "$A = /(a|x)+bc/", True },
        // A backslash takes the next character as it is, patterns too.
        { "axb = /^a\\.b$/", True },
        { "w = /^\\w$/", True },
        { "a\\b = ab", True },
        { "'a\\b' = ab", True },
        { "'a\\b' = 'a\\\\b'", False },
        { "a\\\\b = /a\\\\\\\\b/", True },
        { "\\$A = abc", True },
        // Lazy repetitions count as greedy ones.
        { "$A = /a.*?c/", True },
        { "$A = /a.+?x/", False },
        { "$A = /a{1,2}?b/", True },
        { "$A = /[?+]+?/", False },
        // Operators, precedence (&& before ||), negation, parentheses.
        { "$A = abc && $EMPTY", False },
        { "$A = abc || $EMPTY", True },
        { "$EMPTY && $A || $A", True },
        { "$A || $A && $EMPTY", True },
        { "!$EMPTY", True },
        { "!($A = abc)", False },
        { "!!$A", True },
        { "($A = abc) && ( $N = 10 )", True },
        { "($EMPTY || $A) && !($N != 10)", True },
        // Values are substituted after the expression has been cut up.
        { "$OP", True },
        { "$OP = 'x && y'", True },
        { "$PAREN = ')'", True },
        // As mod_include reads them: an empty expression is false, a quote
        // left open stands for the empty text, a pattern the library cannot
        // compile matches.
        { "", False },
        { "   ", False },
        { "'unterminated", False },
        { "a = 'a", False },
        { "a != 'a", True },
        { "$A = /[/", True },
        { "$A != /[/", False },
        // Errors.
        { "(", Error },
        { "($A", Error },
        { "$A = abc )", Error },
        { "$A =", Error },
        { "&& $A", Error },
        { "$A = ${A", False }, // the value ends at an open "${"
        { "/abc/", Error },
        { "/abc/ = $A", Error },
        { "$A < /a/", Error },
        { "$A = /(a)\\\\1/", Error },                      // back-reference
        { "$A = /a{1000}{1000}/", Error },                 // would expand enormously
        { "$A = /a" + std::string(90, '+') + "/", Error }, // stacked repetitions
        { "$A = /^*c{0,3767}/", Error },                   // a repetition of a repetition
        { "$A = /a{256}/", Error },                        // beyond the portable count
        { "$A = /[+*]+b?/", False },                       // repetition characters in brackets are characters
        { std::string(100, '(') + "$A" + std::string(100, ')'), Error },
        { std::string(100, '!') + "$A", Error },
        { std::string(30, '(') + "$A" + std::string(30, ')'), True },
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Evaluate(c.strExpr), c.nExpected) << c.strExpr;
}

TEST(SsiExpression, KeepsTheGroupsOfTheLastMatch)
{
    ssi::ExpandFn expand = [](std::string_view raw) { return std::optional<std::string>(raw); };
    using Groups = std::vector<std::optional<std::string>>;
    ssi::CExprResult result = ssi::EvaluateExpression("xay = /(a)|(b)/", expand);
    EXPECT_TRUE(result.m_bRegexUsed && result.m_bValue);
    EXPECT_EQ(result.m_captures, (Groups { "a", "a", std::nullopt }));
    // Both sides of || are evaluated: the groups are those of the right one.
    result = ssi::EvaluateExpression("y = /(y)/ || x = /(x)/", expand);
    EXPECT_EQ(result.m_captures, (Groups { "x", "x" }));
    result = ssi::EvaluateExpression("y = /(y)/ && x = /z/", expand);
    EXPECT_TRUE(result.m_bRegexUsed);
    EXPECT_EQ(result.m_captures, Groups {}) << "a failed match leaves no groups";
    EXPECT_FALSE(ssi::EvaluateExpression("a = a", expand).m_bRegexUsed);
    std::string strLong(130, 'c');
    result = ssi::EvaluateExpression(strLong + " = /^(c+)(d?)(.*)$/", expand);
    EXPECT_EQ(result.m_captures, (Groups { strLong, strLong, "", "" }));
}

} // namespace
