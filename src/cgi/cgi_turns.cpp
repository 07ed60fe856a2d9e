#include "cgi/cgi_turns.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <sched.h>
#include <string>

#include "cgi/cgi_client.h"

namespace {

std::deque<CCgiClient*> g_line;
size_t g_nRoom = kCgiWaitingRoom;
int g_nRunning = 0;
bool g_bHandingOut = false;
// The limit as read at the last launch; 0 until the first.
int g_nLimit = 0;

// The processors this process may run on, which a pinned server has fewer
// of than the machine.
int UsableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return 1;
}

} // namespace

int CgiProgramLimit(const std::string& text)
{
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (!text.empty() && *end == '\0' && value > 0)
        return static_cast<int>(std::min(value, 1L << 20));
    static const int byProcessors = 4 * UsableProcessors();
    return byProcessors;
}

bool CgiTurnFree(int limit)
{
    g_nLimit = limit;
    return g_line.empty() && g_nRunning < limit;
}

bool CgiWaitForTurn(CCgiClient* pClient)
{
    if (g_line.size() >= g_nRoom)
        return false;
    g_line.push_back(pClient);
    return true;
}

void CgiLeaveLine(CCgiClient* pClient)
{
    auto it = std::find(g_line.begin(), g_line.end(), pClient);
    if (it != g_line.end())
        g_line.erase(it);
}

void CgiProgramStarted()
{
    ++g_nRunning;
}

// The first in line start while turns are free. A start that fails ends its
// count at once, which comes back here: the loop below goes on instead.
void CgiProgramEnded()
{
    --g_nRunning;
    if (g_bHandingOut)
        return;
    g_bHandingOut = true;
    while (!g_line.empty() && g_nRunning < g_nLimit) {
        CCgiClient* pClient = g_line.front();
        g_line.pop_front();
        pClient->StartWaitingCgi();
    }
    g_bHandingOut = false;
}

int CgiProgramsRunning()
{
    return g_nRunning;
}

size_t CgiWaitingCount()
{
    return g_line.size();
}

void SetCgiWaitingRoom(size_t room)
{
    g_nRoom = room;
}
