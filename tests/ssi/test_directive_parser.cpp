/*
 * Feeds pages to the tokenizer and compares the tokens it returns. The two table tests pass the
 * token list through Show, which turns it into one string, so a case is just an input and an
 * expected text; the second table runs under very small caps. The last test has no expected output
 * and checks properties of the text tokens on generated pages instead.
 */
#include "directive_parser.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using ssi::CParserLimits;
using ssi::ETokenKind;
using ssi::TokenizeSsi;
using namespace std::string_literals;

// One line per token: T[text], D[command name=value ...] or M.
std::string Show(const std::vector<ssi::CToken>& tokens)
{
    std::string strOut;
    for (const ssi::CToken& token : tokens) {
        if (token.m_nKind == ETokenKind::Text) {
            strOut += "T[" + token.m_strText + "]";
        } else if (token.m_nKind == ETokenKind::Malformed) {
            // A malformed token shows nothing but M, so the tables do not pin down what else it
            // carries.
            strOut += "M";
        } else {
            // The text of a directive token is its command, already in lower case when it gets
            // here: " ECHO" is expected as "echo".
            strOut += "D[" + token.m_strText;
            for (const ssi::CAttribute& attr : token.m_attributes)
                strOut += " " + attr.m_strName + (attr.m_bHasValue ? "=" + attr.m_strValue : "");
            strOut += "]";
        }
    }
    return strOut;
}

struct CCase {
    const char* pszWhat;
    // Strings with a length rather than C strings, since one case holds NUL bytes in input and
    // expectation.
    std::string strInput;
    std::string strExpected;
};

TEST(SsiDirectiveParser, TokenizesPages)
{
    // Many cases turn on where "-->" counts as the close. After a closing quote it does, so
    // var="X"--> ends the directive. Inside a quoted value, or in a bare value or name that has
    // begun, it is plain content: var=X-->a<!--#x --> yields the value X-->a<!--#x, because only
    // white space ends a bare value. A directive that never closes becomes one M that takes the
    // rest of the page with it.
    const CCase cases[] = {
        { "plain text", "hello", "T[hello]" },
        { "an ordinary comment is text", "<!-- x --> <!--", "T[<!-- x --> <!--]" },
        { "directive between text", "a<!--#echo var=\"X\" -->b", "T[a]D[echo var=X]T[b]" },
        { "no space before the close", "<!--#echo var=\"X\"-->", "D[echo var=X]" },
        { "space after the open, names in lower case", "<!--# ECHO VAR='X' -->", "D[echo var=X]" },
        { "a bare value ends at white space", "<!--#echo var=X -->", "D[echo var=X]" },
        { "a bare value holds the close", "<!--#echo var=X-->a<!--#x -->", "D[echo var=X-->a<!--#x]" },
        { "back quotes and spaces in values", "<!--#set var=`a` value=`b c` -->", "D[set var=a value=b c]" },
        { "escaped quote; other backslashes kept", R"(<!--#set value="say \"hi\" \$x" -->)",
            R"(D[set value=say "hi" \$x])" },
        { "spaces around the equals sign", "<!--#echo var = \"X\" -->", "D[echo var=X]" },
        { "names without value", "<!--#printenv all -->", "D[printenv all]" },
        { "a name holds the close", "<!--#echo var=\"X\" B-->a -->", "D[echo var=X b-->a]" },
        { "a name right after a quote", "<!--#echo var=\"X\"B -->", "D[echo var=X b]" },
        { "a missing close runs to the next one", "a<!--#echo var=\"x\" b<!--#echo var=\"y\" -->c",
            "T[a]D[echo var=x b<!--#echo var=y]T[c]" },
        { "several attributes", "<!--#config timefmt=\"%Y\" sizefmt='bytes' -->",
            "D[config timefmt=%Y sizefmt=bytes]" },
        { "adjacent directives", "<!--#a --><!--#b -->", "D[a]D[b]" },
        { "empty directive", "<!--# -->x", "MT[x]" },
        { "a command is any bytes up to white space", "<!--#comment<p>-->y", "D[comment<p>]T[y]" },
        { "a value without a name spoils its directive", "<!--#if \"$x = y\"-->y", "MT[y]" },
        { "a quote left open runs to the end", "<!--#echo var=\"X -->y", "M" },
        { "a quoted value holds the close", "<!--#set value=\"a-->b\" -->", "D[set value=a-->b]" },
        { "unterminated directive swallows the rest", "a<!--#echo var=\"X\" b c", "T[a]M" },
        { "unterminated after the open", "a<!--#", "T[a]M" },
        { "NUL bytes are ordinary bytes", "a\0b<!--#echo var=\"\0\" -->"s, "T[a\0b]D[echo var=\0]"s },
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Show(TokenizeSsi(c.strInput)), c.strExpected) << c.pszWhat;
}

TEST(SsiDirectiveParser, CapsMakeDirectivesMalformed)
{
    // The caps are inclusive: the value 1234 passes at 4 bytes and 12345 fails. A directive over a
    // cap still ends at its own close, so the text "z" behind it survives in each case that has a
    // close.
    CParserLimits limits;
    limits.m_nMaxValueBytes = 4;
    limits.m_nMaxAttributes = 2;
    limits.m_nMaxCommandBytes = 6;
    limits.m_nMaxNameBytes = 3;
    // Blanks count here too: the case with 60 spaces has a short command and no attributes, yet
    // fails.
    limits.m_nMaxDirectiveBytes = 40;
    const CCase cases[] = {
        { "value at the cap", "<!--#set v=\"1234\" -->z", "D[set v=1234]T[z]" },
        { "value over the cap", "<!--#set v=\"12345\" -->z", "MT[z]" },
        { "bare value over the cap", "<!--#set v=12345-->z", "MT[z]" },
        { "too many attributes", "<!--#x a=1 b=2 c=3 -->z", "MT[z]" },
        { "too many attributes, last without value", "<!--#x a=1 b=2 c -->z", "MT[z]" },
        { "command too long", "<!--#includes -->z", "MT[z]" },
        { "name too long", "<!--#x abcd=1 -->z", "MT[z]" },
        { "directive too long", "<!--#x" + std::string(60, ' ') + "-->z", "MT[z]" },
        { "oversized and unterminated", "<!--#set v=\"123456789", "M" },
    };
    for (const CCase& c : cases)
        EXPECT_EQ(Show(TokenizeSsi(c.strInput, limits)), c.strExpected) << c.pszWhat;
}

// Random pages built from the characters that matter to the tokenizer: it
// must finish, never put a directive opening into text, and never invent bytes.
TEST(SsiDirectiveParser, RandomInputKeepsInvariants)
{
    // Holds each character of the opening and the close, both quotes, the equals sign, the blank
    // and the backslash, so that short random strings often come near a directive.
    const std::string strAlphabet = "<!--#\"'`= ab\\>";
    // The fixed seed gives the same pages on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    for (int nRound = 0; nRound < 3000; ++nRound) {
        std::string strInput;
        // Lengths run from 0 to 79, so empty pages are tried as well.
        size_t nLength = random() % 80;
        for (size_t i = 0; i < nLength; ++i)
            strInput += strAlphabet[random() % strAlphabet.size()];
        size_t nTextBytes = 0;
        for (const ssi::CToken& token : TokenizeSsi(strInput)) {
            // Directive and malformed tokens may hold an opening, as the table above shows, so
            // just text tokens are checked.
            if (token.m_nKind != ETokenKind::Text)
                continue;
            EXPECT_EQ(token.m_strText.find("<!--#"), std::string::npos) << strInput;
            nTextBytes += token.m_strText.size();
        }
        EXPECT_LE(nTextBytes, strInput.size()) << strInput;
    }
}

} // namespace
