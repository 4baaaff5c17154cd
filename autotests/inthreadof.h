#pragma once

// Runs a portion of test code in the thread of another object (a driver in its device thread) and waits for it.
//
// The job does not travel inside a queued functor call: Qt builds the functor's slot object in the calling
// thread and runs and deletes it in the other one behind its own locks, which ThreadSanitizer cannot see in a
// Qt that was not built with it. Here the job waits in a variable of the helper, and the hand-over both ways is
// marked for ThreadSanitizer; only a bare event goes through Qt's queue.

#include "app/threadsanitizer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QSemaphore>
#include <QThread>

#include <functional>
#include <type_traits>

namespace inthreadof {

struct Job
{
    std::function<void()> run;
    QSemaphore* pDone = nullptr;
};

inline Job& pendingJob()
{
    static Job job;
    return job;
}

// Lives in the target thread for one job and is deleted there afterwards.
class Runner : public QObject
{
public:
    bool event(QEvent* pEvent) override
    {
        Job& job = pendingJob();
        markTakeOver(&job);
        if (pEvent->type() != QEvent::User)
            return QObject::event(pEvent);
        job.run();
        QSemaphore* pDone = job.pDone;
        markHandOver(&job);
        pDone->release();
        deleteLater();
        return true;
    }
};

inline void run(QObject* pContext, std::function<void()> fnJob)
{
    QSemaphore done;
    Job& job = pendingJob();
    job.run = std::move(fnJob);
    job.pDone = &done;
    auto* pRunner = new Runner;
    pRunner->moveToThread(pContext->thread());
    auto* pEvent = new QEvent(QEvent::User);
    markHandOver(&job);
    QCoreApplication::postEvent(pRunner, pEvent);
    done.acquire();
    markTakeOver(&job);
    job.run = nullptr;
}

} // namespace inthreadof

// Runs f in the thread of pContext, after everything queued there before, and returns its result once it has run.
template <class F>
auto inThreadOf(QObject* pContext, F f) -> decltype(f())
{
    if constexpr (std::is_void_v<decltype(f())>) {
        inthreadof::run(pContext, f);
    } else {
        decltype(f()) result{};
        inthreadof::run(pContext, [&result, &f] { result = f(); });
        return result;
    }
}
