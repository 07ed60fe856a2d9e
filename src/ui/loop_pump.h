#pragma once
// CLoopPump: runs the server's libuv loop inside Qt's loop. A socket notifier
// on libuv's backend descriptor and a single-shot timer at libuv's next
// timeout run one non-blocking pass; so does every moment Qt is about to
// wait, which also hands libuv the watchers that Qt-side code changed. A pass
// never starts inside another one: uv_run is not re-entrant, and a modal
// dialog opened from a libuv callback would otherwise run libuv again.

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include <uv.h>

class CLoopPump : public QObject {
    Q_OBJECT
public:
    explicit CLoopPump(uv_loop_t* loop, QObject* parent = nullptr);
    ~CLoopPump() override;

    // Runs one pass now, unless a pass is running.
    void Pump();
    // True while a pass of the loop runs on the stack, that is while code
    // called from a libuv callback runs.
    static bool InsidePass();

private:
    void Reschedule();

    uv_loop_t* m_pLoop;
    QSocketNotifier m_notifier;
    QTimer m_timer;
    QMetaObject::Connection m_aboutToBlock;
};
