#include "cgi/terminal_text.h"

#include "platform/notice.h"

namespace {

// The lead byte of the UTF-8 form of U+0080 to U+00BF.
constexpr char kLead = '\xc2';

bool KeptAsIs(char c)
{
    return c == '\n' || c == '\r' || c == '\t';
}

} // namespace

std::string CTerminalText::Shown(std::string_view piece)
{
    std::string text;
    if (m_bHeldLead)
        text += kLead;
    text.append(piece);
    // The lead byte of U+0080 to U+009F waits for the byte after it.
    m_bHeldLead = !text.empty() && text.back() == kLead;
    if (m_bHeldLead)
        text.pop_back();
    std::string shown;
    shown.reserve(text.size());
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !KeptAsIs(text[i]))
            continue;
        shown += PrintableLine(std::string_view(text).substr(start, i - start));
        if (i < text.size())
            shown += text[i];
        start = i + 1;
    }
    return shown;
}

std::string CTerminalText::Finish()
{
    bool held = m_bHeldLead;
    m_bHeldLead = false;
    return held ? std::string(1, kLead) : std::string();
}
