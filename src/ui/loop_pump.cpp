/*
 * Turns Qt events into passes of a libuv loop: each trigger ends in Pump, which then sets the
 * timer anew from what libuv still waits for. The depth counter belongs to the process, so a pass
 * of one pump holds back every other pump too.
 */
#include "ui/loop_pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace {
int g_nPassDepth = 0;
}

CLoopPump::CLoopPump(uv_loop_t* loop, QObject* parent)
    : QObject(parent)
    , m_pLoop(loop)
    , m_notifier(uv_backend_fd(loop), QSocketNotifier::Read)
{
    m_timer.setSingleShot(true);
    connect(&m_notifier, &QSocketNotifier::activated, this, &CLoopPump::Pump);
    connect(&m_timer, &QTimer::timeout, this, &CLoopPump::Pump);
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        m_aboutToBlock = connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &CLoopPump::Pump);
    // The first pass also arms the timer for work that was already queued.
    Pump();
}

CLoopPump::~CLoopPump()
{
    // QObject would drop this connection only after the timer and notifier members are gone.
    disconnect(m_aboutToBlock);
}

bool CLoopPump::InsidePass()
{
    return g_nPassDepth > 0;
}

void CLoopPump::Pump()
{
    if (g_nPassDepth > 0)
        return;
    ++g_nPassDepth;
    uv_run(m_pLoop, UV_RUN_NOWAIT);
    --g_nPassDepth;
    Reschedule();
}

// uv_backend_timeout is 0 for a loop with nothing active: ask uv_loop_alive
// first, or the timer would spin.
void CLoopPump::Reschedule()
{
    if (!uv_loop_alive(m_pLoop)) {
        m_timer.stop();
        return;
    }
    int timeout = uv_backend_timeout(m_pLoop);
    // A negative timeout means no deadline, so the descriptor alone has to wake the loop.
    if (timeout < 0)
        m_timer.stop();
    else
        m_timer.start(timeout);
}
