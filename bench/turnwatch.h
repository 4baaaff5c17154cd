#pragma once

// How long the GUI thread's event loop goes without looking for new input: each turn is timed from the moment
// the loop stops waiting (its poll returns) to the moment it waits again, in wall-clock time and in the thread's
// own processor time. A timer probe would not show this: under a flood the event loop gives timers a turn only
// when nothing else is ready, so the gap between two timer shots spans many turns.

#include <QAbstractEventDispatcher>
#include <QObject>
#include <QThread>
#include <QtGlobal>

#include <glib.h>

#include <time.h>

class TurnWatch
{
public:
    struct Figures
    {
        double dLongestMs = 0;      // the longest turn, wall clock
        double dLongestCpuMs = 0;   // the GUI thread's processor time in that turn
        double dMostCpuMs = 0;      // the most processor time any turn took
        double dMostCpuAtS = 0;     // when that turn began, in seconds since the watch began
        qint64 iTurns = 0;
    };

    // Watches the event loop of the calling thread, which must be the GUI thread running the glib dispatcher.
    TurnWatch()
        : m_pContext(g_main_context_default())
    {
        m_pfnPrevious = g_main_context_get_poll_func(m_pContext);
        s_pCurrent = this;
        g_main_context_set_poll_func(m_pContext, &TurnWatch::poll);
        begin();
        m_iWatchStartNs = m_iStartNs;
    }
    ~TurnWatch()
    {
        g_main_context_set_poll_func(m_pContext, m_pfnPrevious);
        s_pCurrent = nullptr;
    }
    TurnWatch(const TurnWatch&) = delete;
    TurnWatch& operator=(const TurnWatch&) = delete;

    // True when turns are timed: the thread's event dispatcher is the glib one.
    static bool available()
    {
        const QAbstractEventDispatcher* pDispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        return pDispatcher && QByteArray(pDispatcher->metaObject()->className()).contains("Glib");
    }

    // Forgets the turns so far; the current turn counts from now.
    void reset()
    {
        m_figures = Figures();
        begin();
        m_iWatchStartNs = m_iStartNs;
    }

    // The figures, with the turn running now counted as far as it has come.
    Figures figures() const
    {
        Figures figures = m_figures;
        account(figures, m_iStartNs - m_iWatchStartNs, nowNs(CLOCK_MONOTONIC) - m_iStartNs,
                nowNs(CLOCK_THREAD_CPUTIME_ID) - m_iStartCpuNs);
        return figures;
    }

private:
    static qint64 nowNs(clockid_t clock)
    {
        timespec ts{};
        ::clock_gettime(clock, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }

    static void account(Figures& figures, qint64 iAtNs, qint64 iWallNs, qint64 iCpuNs)
    {
        if (double(iWallNs) / 1e6 > figures.dLongestMs) {
            figures.dLongestMs = double(iWallNs) / 1e6;
            figures.dLongestCpuMs = double(iCpuNs) / 1e6;
        }
        if (double(iCpuNs) / 1e6 > figures.dMostCpuMs) {
            figures.dMostCpuMs = double(iCpuNs) / 1e6;
            figures.dMostCpuAtS = double(iAtNs) / 1e9;
        }
    }

    void begin()
    {
        m_iStartNs = nowNs(CLOCK_MONOTONIC);
        m_iStartCpuNs = nowNs(CLOCK_THREAD_CPUTIME_ID);
    }

    void end()
    {
        account(m_figures, m_iStartNs - m_iWatchStartNs, nowNs(CLOCK_MONOTONIC) - m_iStartNs,
                nowNs(CLOCK_THREAD_CPUTIME_ID) - m_iStartCpuNs);
        ++m_figures.iTurns;
    }

    // The waiting between two turns; a poll of other threads' contexts is not ours.
    static gint poll(GPollFD* pFds, guint uCount, gint iTimeout)
    {
        TurnWatch* pWatch = s_pCurrent;
        if (!pWatch || QThread::currentThread() != pWatch->m_pThread)
            return g_poll(pFds, uCount, iTimeout);
        pWatch->end();
        const gint iResult = pWatch->m_pfnPrevious(pFds, uCount, iTimeout);
        pWatch->begin();
        return iResult;
    }

    static inline TurnWatch* s_pCurrent = nullptr;
    GMainContext* m_pContext = nullptr;
    GPollFunc m_pfnPrevious = nullptr;
    QThread* m_pThread = QThread::currentThread();
    Figures m_figures;
    qint64 m_iWatchStartNs = 0;
    qint64 m_iStartNs = 0;
    qint64 m_iStartCpuNs = 0;
};
