#include "platform/notice.h"

#include <cstdio>

#include "platform/frame_wnd.h"
#include "platform/win_app.h"
#include "res/strings.h"

namespace {

std::string g_strPending;

void AppendEscape(std::string& line, unsigned char byte)
{
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    line += escape;
}

} // namespace

std::string PrintableLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7f) {
            AppendEscape(line, byte);
        } else if (byte == 0xc2 && next >= 0x80 && next <= 0x9f) {
            // U+0080 to U+009F, the controls a terminal may take from UTF-8.
            AppendEscape(line, byte);
            AppendEscape(line, next);
            ++i;
        } else {
            line += static_cast<char>(byte);
        }
    }
    return line;
}

void AfxNotice(const std::string& given)
{
    std::string text = PrintableLine(given);
    std::fprintf(stderr, "%s: %s\n", std::string(res::LoadString(AFX_IDS_APP_TITLE)).c_str(), text.c_str());
    std::fflush(stderr);
    CWinApp* pApp = AfxGetApp();
    if (pApp && pApp->m_pMainWnd && pApp->m_pMainWnd->IsCreated()) {
        pApp->m_pMainWnd->SetMessageText(text);
        return;
    }
    if (!g_strPending.empty())
        g_strPending += "  ";
    g_strPending += text;
}

std::string TakePendingNotices()
{
    std::string text;
    text.swap(g_strPending);
    return text;
}
