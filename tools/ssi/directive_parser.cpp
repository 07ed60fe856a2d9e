#include "directive_parser.h"

#include <cctype>

namespace ssi {
namespace {

constexpr std::string_view kOpen = "<!--#";
constexpr std::string_view kClose = "-->";

enum class EState {
    Text,
    BeforeCommand,
    Command,
    BeforeName, // where an attribute may start; "-->" closes the directive
    Name,
    AfterName,
    BeforeValue,
    QuotedValue,
    BareValue,
    SkipToClose, // the directive is already known to be malformed
};

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool IsQuote(char c) { return c == '"' || c == '\'' || c == '`'; }
char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

class CTokenizer {
public:
    CTokenizer(std::string_view bytes, const CParserLimits& limits)
        : m_bytes(bytes)
        , m_limits(limits) {}

    std::vector<CToken> Run()
    {
        // A pass either moves m_nPos forward or, when Step hits the length cap, switches to
        // SkipToClose, which does move it, so the loop ends.
        while (m_nPos < m_bytes.size()) {
            if (m_nState == EState::Text)
                ScanText();
            else if (m_nState == EState::SkipToClose)
                SkipToClose();
            else
                Step();
        }
        // Input ended inside a directive. If Fail was called, its reason is still in m_strReason;
        // if not, the directive was well formed so far and merely lacks its end.
        if (m_nState != EState::Text)
            EmitMalformed(m_strReason.empty() ? "unterminated directive" : m_strReason);
        return std::move(m_tokens);
    }

private:
    // Text is copied in runs up to the next "<!--#".
    void ScanText()
    {
        size_t nOpen = m_bytes.find(kOpen, m_nPos);
        size_t nEnd = nOpen == std::string_view::npos ? m_bytes.size() : nOpen;
        AppendText(m_bytes.substr(m_nPos, nEnd - m_nPos));
        if (nOpen == std::string_view::npos) {
            m_nPos = m_bytes.size();
            return;
        }
        m_nDirectiveStart = nOpen;
        m_nPos = nOpen + kOpen.size();
        // m_strReason has to be emptied along with the token: Run reads it at the end of input,
        // and a reason left from an earlier broken directive would be reported for this one.
        m_current = CToken { ETokenKind::Directive, {}, {} };
        m_strReason.clear();
        m_nState = EState::BeforeCommand;
    }

    void SkipToClose()
    {
        size_t nClose = m_bytes.find(kClose, m_nPos);
        if (nClose == std::string_view::npos) {
            m_nPos = m_bytes.size(); // Run() emits the Malformed token
            return;
        }
        m_nPos = nClose + kClose.size();
        EmitMalformed(m_strReason);
    }

    // "-->" counts only where an attribute could start (and at the end of
    // the command); inside names and values it is text.
    bool AtClose() const
    {
        bool bClosable = m_nState == EState::BeforeCommand || m_nState == EState::Command
            || m_nState == EState::BeforeName || m_nState == EState::AfterName;
        return bClosable && m_bytes.substr(m_nPos, kClose.size()) == kClose;
    }

    // One byte (or the closing sequence) inside a directive.
    void Step()
    {
        if (m_nPos - m_nDirectiveStart > m_limits.m_nMaxDirectiveBytes)
            return Fail("directive too long");
        if (AtClose()) {
            m_nPos += kClose.size();
            return Close();
        }
        char c = m_bytes[m_nPos++];
        switch (m_nState) {
        case EState::BeforeCommand:
            if (IsSpace(c))
                return;
            m_nState = EState::Command;
            return AddCommandChar(c);
        case EState::Command:
            if (IsSpace(c)) {
                m_nState = EState::BeforeName;
                return;
            }
            return AddCommandChar(c);
        case EState::BeforeName:
            if (IsSpace(c))
                return;
            return StartName(c);
        case EState::Name:
            if (IsSpace(c)) {
                m_nState = EState::AfterName;
                return;
            }
            if (c == '=') {
                m_nState = EState::BeforeValue;
                return;
            }
            return AddNameChar(c);
        case EState::AfterName:
            if (IsSpace(c))
                return;
            if (c == '=') {
                m_nState = EState::BeforeValue;
                return;
            }
            if (FinishAttribute(false)) // a name without a value
                StartName(c);
            return;
        case EState::BeforeValue:
            if (IsSpace(c))
                return;
            if (IsQuote(c)) {
                m_cQuote = c;
                m_nState = EState::QuotedValue;
                return;
            }
            m_nState = EState::BareValue;
            return AddValueChar(c);
        case EState::QuotedValue:
            if (c == '\\' && m_nPos < m_bytes.size() && m_bytes[m_nPos] == m_cQuote) {
                ++m_nPos;
                return AddValueChar(m_cQuote);
            }
            if (c == m_cQuote) {
                if (FinishAttribute(true))
                    m_nState = EState::BeforeName;
                return;
            }
            return AddValueChar(c);
        case EState::BareValue:
            if (IsSpace(c)) {
                if (FinishAttribute(true))
                    m_nState = EState::BeforeName;
                return;
            }
            return AddValueChar(c);
        case EState::Text:
        case EState::SkipToClose:
            break;
        }
    }

    void Close()
    {
        if (m_nState == EState::BeforeCommand)
            return EmitMalformed("empty directive");
        if (m_nState == EState::AfterName && !FinishAttribute(false))
            return EmitMalformed(m_strReason);
        m_tokens.push_back(std::move(m_current));
        m_nState = EState::Text;
    }

    void StartName(char c)
    {
        if (IsQuote(c))
            return Fail("value without a name");
        m_strName.clear();
        m_strValue.clear();
        m_nState = EState::Name;
        AddNameChar(c);
    }

    void AddCommandChar(char c)
    {
        // With the default cap of 32, the 32nd letter is accepted and the 33rd fails. The name and
        // value caps work the same way.
        if (m_current.m_strText.size() >= m_limits.m_nMaxCommandBytes)
            return Fail("command too long");
        m_current.m_strText += Lower(c);
    }

    void AddNameChar(char c)
    {
        if (m_strName.size() >= m_limits.m_nMaxNameBytes)
            return Fail("attribute name too long");
        m_strName += Lower(c);
    }

    void AddValueChar(char c)
    {
        if (m_strValue.size() >= m_limits.m_nMaxValueBytes)
            return Fail("attribute value too long");
        m_strValue += c;
    }

    // False when the directive has become malformed.
    bool FinishAttribute(bool bHasValue)
    {
        if (m_current.m_attributes.size() >= m_limits.m_nMaxAttributes) {
            Fail("too many attributes");
            return false;
        }
        m_current.m_attributes.push_back(CAttribute { std::move(m_strName), std::move(m_strValue), bHasValue });
        m_strName.clear();
        m_strValue.clear();
        return true;
    }

    // Drops the half-built directive but emits no token yet; that happens when its end is found or
    // the input runs out, using the reason stored here.
    void Fail(std::string_view reason)
    {
        m_strReason = reason;
        m_nState = EState::SkipToClose;
        m_current = CToken {};
        m_strName.clear();
        m_strValue.clear();
    }

    void EmitMalformed(std::string_view reason)
    {
        m_tokens.push_back(CToken { ETokenKind::Malformed, std::string(reason), {} });
        m_current = CToken {};
        m_nState = EState::Text;
    }

    void AppendText(std::string_view text)
    {
        if (text.empty())
            return;
        if (!m_tokens.empty() && m_tokens.back().m_nKind == ETokenKind::Text)
            m_tokens.back().m_strText += text;
        else
            m_tokens.push_back(CToken { ETokenKind::Text, std::string(text), {} });
    }

    std::string_view m_bytes;
    const CParserLimits& m_limits;
    size_t m_nPos { 0 };
    size_t m_nDirectiveStart { 0 };
    EState m_nState { EState::Text };
    char m_cQuote { '"' };
    CToken m_current;
    std::string m_strName;
    std::string m_strValue;
    std::string m_strReason;
    std::vector<CToken> m_tokens;
};

} // namespace

std::vector<CToken> TokenizeSsi(std::string_view bytes, const CParserLimits& limits)
{
    return CTokenizer(bytes, limits).Run();
}

} // namespace ssi
