/*
 * Evaluates a condition in two passes and matches its regular expressions. The lexer cuts the raw
 * text into tokens that end with an End token, then the parser walks them once and works out truth
 * values as it goes. Operands and patterns reach the expand callback only after the cut, so
 * characters in a substituted value are not read as operators. The parse functions share one token
 * position, the first error and the captures of the latest match. Patterns are rewritten for
 * POSIX, then checked against limits, and only then compiled.
 */
#include "expression.h"

#include <regex.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace ssi {
namespace {

// Each "!" and each "(" that is still open counts as one level, which bounds the parser's
// recursion and so its stack use.
constexpr int kMaxNesting = 64;
constexpr size_t kMaxPatternBytes = 512;
// Upper bound for the product of all repetition counts in a pattern, which
// bounds how far the regex compiler expands nested intervals.
constexpr unsigned long kMaxRepetitionProduct = 4096;

enum class ETok {
    End,
    Word,
    Quoted,
    Regex,
    Eq,
    Ne,
    Lt,
    Le,
    Gt,
    Ge,
    And,
    Or,
    Not,
    LParen,
    RParen
};

// The text is kept as written apart from removed quotes, slashes and backslashes; variables are
// still unexpanded here.
struct CTok {
    ETok m_nKind { ETok::End };
    std::string m_strText; // raw text of Word, Quoted (quotes removed) and Regex (slashes removed)
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reports no errors: odd input still becomes tokens, and the parser decides whether their order
// makes sense.
class CLexer {
public:
    explicit CLexer(std::string_view expr)
        : m_expr(expr) {}

    void Run(std::vector<CTok>& tokens)
    {
        // Ends because each call of Next moves m_nPos forward by at least one character.
        while (true) {
            while (m_nPos < m_expr.size() && IsSpace(m_expr[m_nPos]))
                ++m_nPos;
            if (m_nPos >= m_expr.size())
                break;
            Next(tokens);
        }
        // The parser looks at the current token without a bounds check and relies on this End
        // token to stop it.
        tokens.push_back(CTok {});
    }

private:
    bool Next(std::vector<CTok>& tokens)
    {
        char c = m_expr[m_nPos];
        char d = m_nPos + 1 < m_expr.size() ? m_expr[m_nPos + 1] : '\0';
        auto op = [&](ETok nKind, size_t nLen) {
            tokens.push_back(CTok { nKind, {} });
            m_nPos += nLen;
            return true;
        };
        if (c == '(')
            return op(ETok::LParen, 1);
        if (c == ')')
            return op(ETok::RParen, 1);
        // Both spellings give the same token, so a = b and a == b mean the same.
        if (c == '=')
            return op(ETok::Eq, d == '=' ? 2 : 1);
        // The two-character operator is tried first; otherwise "!=" would split into a Not and an
        // Eq.
        if (c == '!')
            return d == '=' ? op(ETok::Ne, 2) : op(ETok::Not, 1);
        if (c == '<')
            return d == '=' ? op(ETok::Le, 2) : op(ETok::Lt, 1);
        if (c == '>')
            return d == '=' ? op(ETok::Ge, 2) : op(ETok::Gt, 1);
        if (c == '&' && d == '&')
            return op(ETok::And, 2);
        if (c == '|' && d == '|')
            return op(ETok::Or, 2);
        if (c == '\'')
            return Quoted(tokens, c);
        // When Regex declines, it has pushed nothing and left m_nPos alone, so Word reads the same
        // text from its first slash.
        if (c == '/' && Regex(tokens))
            return true;
        Word(tokens);
        return true;
    }

    // Only the single quote gets here. A double quote has no special meaning to this lexer and
    // becomes part of a word.
    bool Quoted(std::vector<CTok>& tokens, char cQuote)
    {
        std::string strText;
        for (size_t i = m_nPos + 1; i < m_expr.size(); ++i) {
            // The escaped character is added without being compared with the quote, so 'it\'s'
            // gives it's.
            if (m_expr[i] == '\\' && i + 1 < m_expr.size()) {
                strText += m_expr[++i];
            } else if (m_expr[i] == cQuote) {
                tokens.push_back(CTok { ETok::Quoted, std::move(strText) });
                m_nPos = i + 1;
                return true;
            } else {
                strText += m_expr[i];
            }
        }
        // A quote left open stands for the empty text, and ends the expression.
        tokens.push_back(CTok { ETok::Quoted, {} });
        m_nPos = m_expr.size();
        return true;
    }

    // Tells whether a token that stops just before i is a whole operand. In /docs/ the second
    // slash is followed by the end of the text, so this is a pattern; in /docs/a it is followed by
    // "a", so it is not.
    bool EndsOperand(size_t i) const
    {
        if (i >= m_expr.size() || IsSpace(m_expr[i]) || m_expr[i] == ')')
            return true;
        std::string_view rest = m_expr.substr(i, 2);
        return rest == "&&" || rest == "||";
    }

    // A "/" at the start of an operand opens a regex when a closing "/"
    // follows and ends the operand; otherwise (a path such as
    // /docs/index.shtml) the text is an ordinary word.
    bool Regex(std::vector<CTok>& tokens)
    {
        std::string strPattern;
        for (size_t i = m_nPos + 1; i < m_expr.size(); ++i) {
            char c = m_expr[i];
            if (c == '\\' && i + 1 < m_expr.size()) {
                strPattern += m_expr[++i];
            } else if (c == '/') {
                // The first unescaped slash settles the matter and no later one is tried, so /a/b/
                // is a word. A slash inside a pattern has to be written with a backslash.
                if (!EndsOperand(i + 1))
                    return false;
                tokens.push_back(CTok { ETok::Regex, std::move(strPattern) });
                m_nPos = i + 1;
                return true;
            } else {
                strPattern += c;
            }
        }
        return false;
    }

    void Word(std::vector<CTok>& tokens)
    {
        size_t nStart = m_nPos;
        std::string strText;
        while (m_nPos < m_expr.size()) {
            char c = m_expr[m_nPos];
            if (c == '\\' && m_nPos + 1 < m_expr.size()) {
                strText += m_expr[m_nPos + 1];
                m_nPos += 2;
                continue;
            }
            if (IsSpace(c) || c == '(' || c == ')' || c == '=' || c == '<' || c == '>' || c == '\'')
                break;
            // Only the pairs end a word here. A single "!", "&" or "|" within it is kept, so a!b
            // is one word while a!=b is a comparison.
            std::string_view pair = m_expr.substr(m_nPos, 2);
            if (pair == "!=" || pair == "&&" || pair == "||")
                break;
            strText += c;
            ++m_nPos;
        }
        if (m_nPos == nStart) { // cannot happen for a non-space start, but never loop
            strText += m_expr[m_nPos];
            ++m_nPos;
        }
        tokens.push_back(CTok { ETok::Word, std::move(strText) });
    }

    std::string_view m_expr;
    size_t m_nPos { 0 };
};

bool IsComparison(ETok nKind)
{
    return nKind == ETok::Eq || nKind == ETok::Ne || nKind == ETok::Lt || nKind == ETok::Le || nKind == ETok::Gt
        || nKind == ETok::Ge;
}

bool IsOperand(ETok nKind) { return nKind == ETok::Word || nKind == ETok::Quoted; }

// Recursive descent that evaluates as it parses. Both sides of && and ||
// are evaluated, as mod_include does, so that the groups of the last regular
// expression in the text are the ones a page sees.
class CParser {
public:
    CParser(std::vector<CTok> tokens, const ExpandFn& expand)
        : m_tokens(std::move(tokens))
        , m_expand(expand) {}

    CExprResult Run()
    {
        CExprResult result;
        if (Peek() == ETok::End) {
            result.m_bOk = true; // an empty expression is false, not an error
            return result;
        }
        bool bValue = ParseOr(true);
        // A complete expression may leave tokens behind. Comparisons do not chain, so a = b = c
        // stops at the second "=" and is an error.
        if (m_strError.empty() && Peek() != ETok::End)
            m_strError = Peek() == ETok::RParen ? "unbalanced \")\"" : "unexpected token";
        result.m_bOk = m_strError.empty();
        result.m_bValue = result.m_bOk && bValue;
        result.m_strError = m_strError;
        result.m_bRegexUsed = m_bRegexUsed;
        result.m_captures = std::move(m_captures);
        return result;
    }

private:
    ETok Peek() const { return m_tokens[m_nPos].m_nKind; }
    bool Failed() const { return !m_strError.empty(); }
    // Keeps the first error, since later ones may only follow from it. Returns false so that a
    // parse function can fail in one statement.
    bool Fail(const char* pszWhy)
    {
        if (m_strError.empty())
            m_strError = pszWhy;
        return false;
    }

    bool ParseOr(bool bEval)
    {
        bool bValue = ParseAnd(bEval);
        while (!Failed() && Peek() == ETok::Or) {
            ++m_nPos;
            // The right side is parsed into a variable of its own first. Calling ParseAnd inside
            // the || would skip it when the left side is true and leave its tokens unread.
            bool bRight = ParseAnd(bEval);
            bValue = bValue || bRight;
        }
        return bValue;
    }

    bool ParseAnd(bool bEval)
    {
        bool bValue = ParseUnary(bEval);
        while (!Failed() && Peek() == ETok::And) {
            ++m_nPos;
            bool bRight = ParseUnary(bEval);
            bValue = bValue && bRight;
        }
        return bValue;
    }

    bool ParseUnary(bool bEval)
    {
        if (Peek() != ETok::Not && Peek() != ETok::LParen)
            return ParseComparison(bEval);
        if (++m_nDepth > kMaxNesting)
            return Fail("nested too deeply");
        bool bValue;
        if (Peek() == ETok::Not) {
            ++m_nPos;
            // The operand of "!" reaches across a comparison but not across "&&": !a = b means !(a
            // = b), and !a && b means (!a) && b.
            bValue = !ParseUnary(bEval);
        } else {
            ++m_nPos;
            bValue = ParseOr(bEval);
            if (!Failed() && Peek() != ETok::RParen)
                return Fail("missing \")\"");
            // After an error this may step past the End token, so callers must test for failure
            // before they call Peek again.
            ++m_nPos;
        }
        --m_nDepth;
        // A failed operand returns false, which "!" would turn into true; the test for failure
        // keeps that from getting out.
        return !Failed() && bValue;
    }

    bool ParseComparison(bool bEval)
    {
        if (Peek() == ETok::Regex)
            return Fail("regular expression without \"=\" or \"!=\"");
        if (!IsOperand(Peek()))
            return Fail("operand expected");
        std::optional<std::string> left = ParseOperand(bEval);
        if (!left)
            return false;
        if (!IsComparison(Peek()))
            return !left->empty();
        ETok nOp = Peek();
        ++m_nPos;
        if (Peek() == ETok::Regex) {
            if (nOp != ETok::Eq && nOp != ETok::Ne)
                return Fail("regular expression after an ordering operator");
            std::string strPattern = m_tokens[m_nPos++].m_strText;
            if (!bEval)
                return false;
            std::optional<std::string> pattern = m_expand(strPattern);
            if (!pattern)
                return Fail("bad variable reference");
            // Set before matching, because MatchRegex clears the captures even when nothing
            // matches. The caller then learns that groups from an earlier match no longer hold.
            m_bRegexUsed = true;
            std::optional<bool> matched = MatchRegex(*pattern, *left, &m_captures);
            if (!matched)
                return Fail("bad regular expression");
            return nOp == ETok::Eq ? *matched : !*matched;
        }
        if (!IsOperand(Peek()))
            return Fail("operand expected after comparison");
        std::optional<std::string> right = ParseOperand(bEval);
        if (!right)
            return false;
        // Compares bytes, not numbers: "10" is less than "9" because "1" sorts before "9".
        int nCmp = left->compare(*right);
        switch (nOp) {
        case ETok::Eq: return nCmp == 0;
        case ETok::Ne: return nCmp != 0;
        case ETok::Lt: return nCmp < 0;
        case ETok::Le: return nCmp <= 0;
        case ETok::Gt: return nCmp > 0;
        default: return nCmp >= 0;
        }
    }

    // Consecutive words and quoted strings form one operand, joined by a space.
    std::optional<std::string> ParseOperand(bool bEval)
    {
        std::string strValue;
        bool bFirst = true;
        while (IsOperand(Peek())) {
            const std::string& strRaw = m_tokens[m_nPos++].m_strText;
            if (!bEval)
                continue;
            std::optional<std::string> part = m_expand(strRaw);
            if (!part) {
                Fail("bad variable reference");
                return std::nullopt;
            }
            // The space depends on position, not on content. Two parts that both expand to nothing
            // give " ", which is not empty and therefore true on its own.
            if (!bFirst)
                strValue += ' ';
            strValue += *part;
            bFirst = false;
        }
        return strValue;
    }

    std::vector<CTok> m_tokens;
    // Held by reference, so the callback must outlive the parser.
    const ExpandFn& m_expand;
    size_t m_nPos { 0 };
    int m_nDepth { 0 };
    std::string m_strError;
    bool m_bRegexUsed { false };
    std::vector<std::optional<std::string>> m_captures;
};

// Refuses back-references (which make matching exponential), stacked
// repetitions ("a+++", "a*{9,}": meaningless, and the library's compiler
// spends minutes or gigabytes on them), counts above the portable maximum
// of 255, and patterns whose repetition counts together would blow the
// compiled form up.
bool IsPatternAcceptable(const std::string& strPattern)
{
    // A NUL byte is refused because regcomp reads a C string and would compile only the part
    // before it.
    if (strPattern.size() > kMaxPatternBytes || strPattern.find('\0') != std::string::npos)
        return false;
    constexpr unsigned long kMaxCount = 255;
    constexpr int kMaxRepetitions = 32;
    unsigned long nProduct = 1;
    int nRepetitions = 0;
    bool bAfterRepetition = false;
    for (size_t i = 0; i < strPattern.size(); ++i) {
        char c = strPattern[i];
        // An escaped character is a literal, so "\*" does not count as a repetition.
        if (c == '\\' && i + 1 < strPattern.size()) {
            if (strPattern[i + 1] >= '1' && strPattern[i + 1] <= '9')
                return false;
            ++i;
            bAfterRepetition = false;
            continue;
        }
        if (c == '[') {
            // A bracket expression is one character: skip to its end (a "]"
            // right after "[" or "[^" belongs to it).
            size_t j = i + 1;
            if (j < strPattern.size() && strPattern[j] == '^')
                ++j;
            if (j < strPattern.size() && strPattern[j] == ']')
                ++j;
            while (j < strPattern.size() && strPattern[j] != ']')
                ++j;
            i = j;
            bAfterRepetition = false;
            continue;
        }
        bool bRepetition = c == '*' || c == '+' || c == '?' || c == '{';
        if (!bRepetition) {
            bAfterRepetition = false;
            continue;
        }
        // Only directly adjacent repetitions count as stacked. In (a+)+ the ")" clears the flag,
        // so that pattern passes this test.
        if (bAfterRepetition || ++nRepetitions > kMaxRepetitions)
            return false;
        bAfterRepetition = true;
        if (c != '{')
            continue;
        unsigned long nLargest = 0;
        unsigned long nNumber = 0;
        size_t j = i + 1;
        for (; j < strPattern.size() && (std::isdigit(static_cast<unsigned char>(strPattern[j])) || strPattern[j] == ','); ++j) {
            if (strPattern[j] == ',') {
                nNumber = 0;
                continue;
            }
            nNumber = nNumber * 10 + static_cast<unsigned long>(strPattern[j] - '0');
            // Checked after every digit, so a long run of digits is refused before the number can
            // overflow.
            if (nNumber > kMaxCount)
                return false;
            nLargest = std::max(nLargest, nNumber);
        }
        // Uses the larger bound plus one: {3,7} multiplies by 8. (a{63}){63} gives 64 * 64 = 4096
        // and is accepted, while (a{64}){63} gives 65 * 64 = 4160 and is refused.
        nProduct *= nLargest + 1;
        if (nProduct > kMaxRepetitionProduct)
            return false;
        // Without a closing brace, the character that ended the scan must still be looked at. In
        // "a{*" the star comes next, counts as stacked and is refused.
        if (j < strPattern.size() && strPattern[j] == '}')
            i = j;
        else
            i = j - 1;
    }
    return true;
}

// mod_include's patterns are Perl's, where a "?" or "+" after a repetition
// makes it lazy or possessive; POSIX expressions have neither, and the
// guard would refuse the stacked repetition. Dropping it changes at most
// what a group holds, never whether the pattern matches.
std::string PosixPattern(const std::string& strPattern)
{
    std::string strOut;
    bool bInBracket = false;
    bool bAfterRepetition = false;
    for (size_t i = 0; i < strPattern.size(); ++i) {
        char c = strPattern[i];
        if (bInBracket) {
            if (c == ']' && strOut.back() != '[' && !(strOut.back() == '^' && strOut[strOut.size() - 2] == '['))
                bInBracket = false;
            strOut += c;
            continue;
        }
        if ((c == '?' || c == '+') && bAfterRepetition) {
            bAfterRepetition = false;
            continue;
        }
        bAfterRepetition = c == '*' || c == '+' || c == '?' || c == '}';
        // Copying the pair whole leaves the flag cleared, so in "\+?" the "?" is kept as the
        // repetition of a literal plus.
        if (c == '\\' && i + 1 < strPattern.size()) {
            strOut += c;
            strOut += strPattern[++i];
            continue;
        }
        if (c == '[')
            bInBracket = true;
        strOut += c;
    }
    return strOut;
}

} // namespace

std::optional<bool> MatchRegex(
    const std::string& strPattern, const std::string& strSubject, std::vector<std::optional<std::string>>* pCaptures)
{
    constexpr size_t kGroups = 10; // $0 to $9
    if (pCaptures)
        pCaptures->clear();
    std::string strPosix = PosixPattern(strPattern);
    // Checks the rewritten pattern, since a lazy suffix in the original would look like a stacked
    // repetition.
    if (!IsPatternAcceptable(strPosix))
        return std::nullopt;
    regex_t compiled;
    // The captures stay empty in this case, and there is nothing to free because regcomp did not
    // succeed.
    if (regcomp(&compiled, strPosix.c_str(), REG_EXTENDED) != 0)
        return true;
    regmatch_t matches[kGroups];
    // Searches the whole subject, so "b" matches "abc" unless the pattern is anchored with ^ or $.
    int nResult = regexec(&compiled, strSubject.c_str(), kGroups, matches, 0);
    // Must be read before regfree releases the compiled pattern.
    size_t nGroups = compiled.re_nsub;
    regfree(&compiled);
    // An engine failure, such as running out of memory, is kept apart from a plain mismatch, so
    // that "!=" does not turn it into true.
    if (nResult != 0 && nResult != REG_NOMATCH)
        return std::nullopt;
    if (nResult != 0)
        return false;
    if (pCaptures) {
        // Entry 0 is the whole match, hence the plus one: two groups give 3 entries, and twelve
        // groups are cut to 10.
        size_t nLast = std::min<size_t>(kGroups, nGroups + 1);
        for (size_t i = 0; i < nLast; ++i) {
            const regmatch_t& match = matches[i];
            // An offset of -1 marks a group that took no part. (a)|(b) against "b" gives "b",
            // nullopt, "b"; a group that matched nothing gives an empty string instead.
            if (match.rm_so < 0)
                pCaptures->push_back(std::nullopt);
            else
                pCaptures->push_back(strSubject.substr(
                    static_cast<size_t>(match.rm_so), static_cast<size_t>(match.rm_eo - match.rm_so)));
        }
    }
    return true;
}

CExprResult EvaluateExpression(std::string_view expr, const ExpandFn& expand)
{
    std::vector<CTok> tokens;
    CLexer(expr).Run(tokens);
    return CParser(std::move(tokens), expand).Run();
}

} // namespace ssi
