#pragma once

// A worker thread that hands messages to a window in the GUI thread as fast as the window takes them, each with
// the time it was handed over, as a device thread does. At most 1,000 are in flight: the event loop delivers
// every posted event before it serves a timer, so a deeper queue would measure the queue, not the window.

#include "app/message.h"

#include <QDateTime>
#include <QMetaObject>
#include <QThread>

#include <atomic>
#include <memory>
#include <vector>

template <typename Window>
class WindowFeeder
{
public:
    WindowFeeder(Window* pWindow, std::vector<Message> lMessages)
    {
        m_pThread.reset(QThread::create([this, pWindow, lMessages = std::move(lMessages)]() {
            size_t i = 0;
            while (!m_bStop) {
                if (m_iSent - *m_pDone > 1000) {
                    QThread::usleep(100);
                    continue;
                }
                Message msg = lMessages[i++ % lMessages.size()];
                msg.m_tTimestamp = QDateTime::currentDateTime();
                // What is still in flight when the feeder goes must not count into it.
                QMetaObject::invokeMethod(
                    pWindow, [pDone = m_pDone, pWindow, msg]() { pWindow->processMessage(msg); ++*pDone; },
                    Qt::QueuedConnection);
                ++m_iSent;
            }
        }));
        m_pThread->start();
    }
    ~WindowFeeder() { stop(); }

    // Ends the feeding; what is in flight still reaches the window when the event loop turns.
    void stop()
    {
        m_bStop = true;
        m_pThread->wait();
    }
    qint64 done() const { return *m_pDone; }

private:
    std::atomic<qint64> m_iSent{0};
    std::shared_ptr<std::atomic<qint64>> m_pDone = std::make_shared<std::atomic<qint64>>(0);
    std::atomic<bool> m_bStop{false};
    std::unique_ptr<QThread> m_pThread;
};
