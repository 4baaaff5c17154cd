/*
 * Checks how a wait for a descriptor to become readable ends, on a new pipe for each test. init
 * opens the pipe and cleanup closes whichever ends are still open. Each test drives one outcome of
 * waitReadable: cancelled, timed out or readable.
 */
#include "devices/pendingread.h"

#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <unistd.h>

class TestPendingRead : public QObject
{
    Q_OBJECT

private:
    // The read end is at index 0 and the write end at index 1. A value of -1 marks an end that is
    // not open, so cleanup skips it.
    int m_fds[2] = {-1, -1};

private Q_SLOTS:
    void init() { QCOMPARE(::pipe(m_fds), 0); }

    void cleanup()
    {
        for (int iFd : m_fds) {
            if (iFd >= 0)
                ::close(iFd);
        }
    }

    void cancelFromAnotherThreadEndsTheWait()
    {
        PendingRead pending;
        PendingRead::Result eResult = PendingRead::Readable;
        // The reader waits with no timeout (-1). The cancel below may run before or after the wait
        // begins, and the test expects Cancelled either way.
        QThread* pReader = QThread::create([&] { eResult = pending.waitReadable(m_fds[0], -1); });
        pReader->start();
        pending.cancel();
        QVERIFY(pReader->wait(10000));
        delete pReader;
        QCOMPARE(eResult, PendingRead::Cancelled);
        // The cancel is used up: the next wait waits again.
        QCOMPARE(pending.waitReadable(m_fds[0], 10), PendingRead::TimedOut);
    }

    void dataAndTimeout()
    {
        PendingRead pending;
        QCOMPARE(pending.waitReadable(m_fds[0], 10), PendingRead::TimedOut);
        QCOMPARE(::write(m_fds[1], "x", 1), ssize_t(1));
        // The byte written on the line above is never read, so the pipe stays readable and this
        // wait with no timeout returns at once.
        QCOMPARE(pending.waitReadable(m_fds[0], -1), PendingRead::Readable);
    }

    void closedPeerCountsAsReadable()
    {
        PendingRead pending;
        ::close(m_fds[1]);
        // Setting the stored value to -1 keeps cleanup from closing this end a second time.
        m_fds[1] = -1;
        QCOMPARE(pending.waitReadable(m_fds[0], -1), PendingRead::Readable);
    }
};

QTEST_GUILESS_MAIN(TestPendingRead)

#include "tst_pendingread.moc"
