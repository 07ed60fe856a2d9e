#include "platform/notice.h"

#include <cstdio>

#include "platform/frame_wnd.h"
#include "platform/win_app.h"
#include "res/strings.h"

namespace {

std::string g_strPending;

} // namespace

void AfxNotice(const std::string& text)
{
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
