/*
 * Tests ComDevice's outgoing queue, read loop and text commands through a driver that records each
 * write instead of using a link. The driver lives in a worker thread that runs for the whole test
 * case. The test calls its slots from the main thread and reads results either under the driver's
 * mutex, for writes, or by running a lambda in the worker thread, which returns only once it has
 * run. To make several sends queue up before any is handled, a ThreadBlocker holds the worker
 * thread until its gate is released. Each test opens a fresh driver on a newly written project
 * file, and cleanup deletes it in its own thread.
 */
#include "app/settings.h"
#include "devices/comdevice.h"
#include "inthreadof.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRegularExpression>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <mutex>

namespace {

// One call to write() as the driver saw it, with its bytes and metadata. operator== lets QCOMPARE
// compare whole lists of writes.
struct Write
{
    QByteArray baData;
    QString strMetadata;
    bool operator==(const Write& other) const { return baData == other.baData && strMetadata == other.strMetadata; }
};

} // namespace

// A driver whose link is scripted: each write takes what the next scripted result says (all by default).
class ScriptedDriver : public ComDevice
{
    Q_OBJECT

public:
    ScriptedDriver(const QString& strSettingsFile, const QString& strKey)
        : ComDevice(nullptr, strSettingsFile, strKey)
    {
    }

    void readSettings() override {}
    // Every open succeeds and its mode is recorded, so tests can count opens and check which mode
    // each one used.
    bool open(QIODevice::OpenMode eOpenMode) override
    {
        m_lOpenModes.append(eOpenMode);
        m_bIsOpen = true;
        return true;
    }
    void close() override
    {
        ++m_iCloses;
        m_bIsOpen = false;
    }
    void read() override
    {
        ++m_iReads;
        // Each read is counted and copies m_iNextReadInterval into the base's field. Nothing here
        // changes that value from -1.
        m_iReadInterval = m_iNextReadInterval;
    }
    // An empty buffer returns 0 without being recorded, so writes() lists only calls that had
    // data. Scripted results are used once each in order, and when they run out every write takes
    // all bytes. With script({3}), for example, the first write reports 3 bytes taken and later
    // writes report their full size.
    qint64 write(const QByteArray& baData, const QString& strMetadata) override
    {
        if (baData.isEmpty())
            return 0;
        std::lock_guard<std::mutex> locker(m_mutex);
        m_lWrites.append({baData, strMetadata});
        return m_lResults.isEmpty() ? baData.size() : m_lResults.takeFirst();
    }

    // Starting the device or the read loop both go to the base's slotStartRead with 0.
    void slotStartDevice() override { ComDevice::slotStartRead(0); }
    void slotStopDevice() override { requestStop(); }
    void slotStartSimulation() override {}
    void slotStopSimulation() override {}
    void slotStartRead() override { ComDevice::slotStartRead(0); }

    // The list is returned as a copy under the mutex, so the test thread can poll it while the
    // driver thread appends.
    QList<Write> writes()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        return m_lWrites;
    }
    // The new list replaces any results still unused; it does not add to them.
    void script(const QList<qint64>& lResults)
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        m_lResults = lResults;
    }

    // Driver thread only; read by the test after a barrier.
    QList<QIODevice::OpenMode> m_lOpenModes;
    int m_iCloses = 0;
    int m_iReads = 0;
    int m_iNextReadInterval = -1;

private:
    // The mutex guards m_lWrites and m_lResults, the two members that both threads touch.
    std::mutex m_mutex;
    QList<Write> m_lWrites;
    QList<qint64> m_lResults;
};

// The metatype lets QFETCH carry QList<Write> from the data functions.
Q_DECLARE_METATYPE(Write)

namespace {

// QTest prints differing values with this function and frees the qstrdup'd buffer itself. Bytes
// are shown as Latin-1, followed by the metadata in brackets.
char* toString(const Write& write)
{
    return qstrdup(QStringLiteral("%1 [%2]").arg(QString::fromLatin1(write.baData), write.strMetadata).toUtf8());
}

// The message has empty source fields, the current time, and the given text and metadata.
Message text(const QString& strText, const QString& strMetadata = QString())
{
    return Message(QString(), QString(), QDateTime::currentDateTime(), strText, strMetadata);
}

} // namespace

namespace {

// Blocks the thread it lives in, on its event, until m_gate is released; then deletes itself there.
class ThreadBlocker : public QObject
{
public:
    bool event(QEvent* pEvent) override
    {
        // Any event other than User is handled normally, so only the posted block event holds the
        // thread.
        if (pEvent->type() != QEvent::User)
            return QObject::event(pEvent);
        markTakeOver(this);
        // Releasing m_entered tells blockDriverThread that the thread is now held. The gate then
        // blocks until the test releases it.
        m_entered.release();
        m_gate.acquire();
        // deleteLater runs in the worker thread once the event returns, so the blocker is deleted
        // in the thread it belongs to.
        deleteLater();
        return true;
    }

    // Both semaphores start at zero, so each acquire waits for the matching release.
    QSemaphore m_entered;
    QSemaphore m_gate;
};

} // namespace

class TestComDevice : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QThread m_thread;
    // The context is a plain QObject moved into the worker thread. inDriverThread uses it as the
    // target that runs lambdas there.
    QObject* m_pWorkerContext = nullptr;
    ScriptedDriver* m_pDriver = nullptr;

    QString projectFile() const { return m_dir.filePath(QStringLiteral("project.vop")); }

    void writeKeys(const QVariantMap& keys)
    {
        // The file is removed first so that keys from an earlier test never reach this driver.
        QFile::remove(projectFile());
        Settings settings(projectFile());
        settings.beginGroup(QStringLiteral("ComDevice1"));
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // Runs f in the driver's thread and returns when it has run; everything queued before runs first.
    template <class F>
    void inDriverThread(F f)
    {
        inThreadOf(m_pWorkerContext, f);
    }

    void openDriver(const QVariantMap& keys)
    {
        writeKeys(keys);
        // The driver is built without a parent so it can move to the worker thread. slotOpen then
        // runs there, reading the keys just written.
        m_pDriver = new ScriptedDriver(projectFile(), QStringLiteral("ComDevice1"));
        m_pDriver->moveToThread(&m_thread);
        ScriptedDriver* pDriver = m_pDriver;
        inDriverThread([pDriver] { pDriver->slotOpen(QStringLiteral("ComDevice1")); });
    }

    // Holds the driver's thread until the returned semaphore is released, so that sends pile up in the queue.
    // Only a bare event goes through Qt's queue (see inthreadof.h); the blocker's hand-over is marked.
    QSemaphore* blockDriverThread()
    {
        auto* pBlocker = new ThreadBlocker;
        pBlocker->moveToThread(m_pWorkerContext->thread());
        markHandOver(pBlocker);
        QCoreApplication::postEvent(pBlocker, new QEvent(QEvent::User));
        // This waits until the blocker's event runs, so every send made after this returns queues
        // behind it.
        pBlocker->m_entered.acquire();
        return &pBlocker->m_gate;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The Message metatype is registered before any Message is sent to the driver.
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_pWorkerContext = new QObject;
        m_pWorkerContext->moveToThread(&m_thread);
        m_thread.start();
    }

    void cleanupTestCase()
    {
        // The empty lambda waits until all work queued in the thread has run, then the thread is
        // stopped and joined.
        inDriverThread([] {});
        m_thread.quit();
        m_thread.wait();
        // The thread has ended, so its objects may be deleted from here.
        delete m_pWorkerContext;
    }

    void cleanup()
    {
        // The member is cleared first, and the driver is deleted in the thread it lives in.
        ScriptedDriver* pDriver = m_pDriver;
        m_pDriver = nullptr;
        if (pDriver)
            inDriverThread([pDriver] { delete pDriver; });
    }

    void packing_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QList<Write>>("writes");
        // Without appending, each message becomes its own write with its own metadata. With
        // appending, the three become one write, "abc", which carries the last message's metadata
        // "m3".
        QTest::newRow("one write per message")
            << false << QList<Write>{{"a", QStringLiteral("m1")}, {"b", QStringLiteral("m2")}, {"c", QStringLiteral("m3")}};
        QTest::newRow("appended into one write") << true << QList<Write>{{"abc", QStringLiteral("m3")}};
    }

    void packing()
    {
        QFETCH(bool, append);
        QFETCH(QList<Write>, writes);
        openDriver({{QStringLiteral("AppendMessages"), append}});
        QSemaphore* pGate = blockDriverThread();
        m_pDriver->slotSendMessage(text(QStringLiteral("a"), QStringLiteral("m1")));
        m_pDriver->slotSendMessage(text(QStringLiteral("b"), QStringLiteral("m2")));
        m_pDriver->slotSendMessage(text(QStringLiteral("c"), QStringLiteral("m3")));
        pGate->release();
        QTRY_COMPARE(m_pDriver->writes(), writes);
    }

    // Text goes out in the encoding in which received bytes are read back: UTF-8. Bytes go out as they are.
    void textGoesOutAsUtf8()
    {
        openDriver({});
        Message msg = text(QStringLiteral("caf\u00e9 \u20acuro"));
        msg.m_baPayload = QByteArray("bytes");
        m_pDriver->slotSendMessage(msg);
        m_pDriver->slotSendMessage(Message(QString(), QString(), QDateTime(), QByteArray("\x00\xff", 2), QString()));
        m_pDriver->slotSendMessage(text(QStringLiteral("ascii")));
        QTRY_COMPARE(m_pDriver->writes().size(), 3);
        QCOMPARE(m_pDriver->writes().at(0).baData, QByteArray("caf\xC3\xA9 \xE2\x82\xACuro"));
        QCOMPARE(m_pDriver->writes().at(1).baData, QByteArray("\x00\xff", 2));
        QCOMPARE(m_pDriver->writes().at(2).baData, QByteArray("ascii"));
    }

    // The limit counts the bytes that go out, not the characters of the text.
    void maxMessagesSizeTxCountsEncodedBytes()
    {
        openDriver({{QStringLiteral("AppendMessages"), true}, {QStringLiteral("MaxMessagesSizeTx"), 4}});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ComDevice::slotSendMessages: .*of 6 "
                                                                             "bytes exceeds")));
        QSemaphore* pGate = blockDriverThread();
        m_pDriver->slotSendMessage(text(QStringLiteral("\u20ac\u20ac")));
        m_pDriver->slotSendMessage(text(QStringLiteral("\u00e9\u00e9")));
        pGate->release();
        QTRY_COMPARE(m_pDriver->writes().size(), 1);
        QCOMPARE(m_pDriver->writes().at(0).baData, QByteArray("\xC3\xA9\xC3\xA9"));
    }

    void partialWriteKeepsTheRestInFront()
    {
        openDriver({{QStringLiteral("AppendMessages"), true}});
        // The first write takes only 3 of the 12 appended bytes. "3456789AB" stays in front and
        // goes out whole in the next write.
        m_pDriver->script({3});
        QSemaphore* pGate = blockDriverThread();
        m_pDriver->slotSendMessage(text(QStringLiteral("0123456789")));
        m_pDriver->slotSendMessage(text(QStringLiteral("AB")));
        pGate->release();
        QTRY_COMPARE(m_pDriver->writes().size(), 2);
        QCOMPARE(m_pDriver->writes().at(0).baData, QByteArray("0123456789AB"));
        QCOMPARE(m_pDriver->writes().at(1).baData, QByteArray("3456789AB"));
    }

    // Bytes the link did not take are offered again by the write timer, also when nothing else is queued.
    void refusedBytesAreRetried()
    {
        // Two refused writes and then one default write that takes everything give three writes of
        // "once". The next message then follows as a write of its own.
        openDriver({{QStringLiteral("WriteTimer"), 5}});
        m_pDriver->script({0, 0});
        m_pDriver->slotSendMessage(text(QStringLiteral("once")));
        QTRY_COMPARE(m_pDriver->writes().size(), 3);
        for (const Write& write : m_pDriver->writes())
            QCOMPARE(write.baData, QByteArray("once"));
        m_pDriver->slotSendMessage(text(QStringLiteral("next")));
        QTRY_COMPARE(m_pDriver->writes().size(), 4);
        QCOMPARE(m_pDriver->writes().at(3).baData, QByteArray("next"));
    }

    void failedWriteDropsTheBytes()
    {
        openDriver({});
        // A result of -1 drops the whole buffer with a warning instead of retrying it. The next
        // message goes out alone as "next".
        m_pDriver->script({-1});
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ComDevice::slotSendMessages: .*dropped")));
        m_pDriver->slotSendMessage(text(QStringLiteral("lost")));
        QTRY_COMPARE(m_pDriver->writes().size(), 1);
        m_pDriver->slotSendMessage(text(QStringLiteral("next")));
        QTRY_COMPARE(m_pDriver->writes().size(), 2);
        QCOMPARE(m_pDriver->writes().at(1).baData, QByteArray("next"));
    }

    void writesStayWithinMaxMessagesSizeTx()
    {
        openDriver({{QStringLiteral("AppendMessages"), true}, {QStringLiteral("MaxMessagesSizeTx"), 4}});
        // "toolong" is 7 bytes and exceeds the limit, so it is dropped with a warning. "12" and
        // "34" fill one write of 4 bytes, and "56" starts the next one.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ComDevice::slotSendMessages: .*exceeds")));
        QSemaphore* pGate = blockDriverThread();
        m_pDriver->slotSendMessage(text(QStringLiteral("12")));
        m_pDriver->slotSendMessage(text(QStringLiteral("toolong")));
        m_pDriver->slotSendMessage(text(QStringLiteral("34")));
        m_pDriver->slotSendMessage(text(QStringLiteral("56")));
        pGate->release();
        QTRY_COMPARE(m_pDriver->writes().size(), 2);
        QCOMPARE(m_pDriver->writes().at(0).baData, QByteArray("1234"));
        QCOMPARE(m_pDriver->writes().at(1).baData, QByteArray("56"));
    }

    // A frame that carries its own boundaries goes out in chunks within the limit, in its place in the queue;
    // with "AppendMessages" the chunks fill each write, and a partial write keeps the rest in front.
    void selfDelimitedFrameGoesOutInChunks_data()
    {
        QTest::addColumn<bool>("append");
        QTest::addColumn<QList<qint64>>("results");
        QTest::addColumn<QList<QByteArray>>("writes");
        // Traced for the appended row: "12" and "ab" fill the first write, "cdef" and "ghij"
        // follow, and "34" comes last. Without appending, "12" stands alone, the frame goes out as
        // "abcd", "efgh" and "ij", and "34" follows.
        QTest::newRow("appended") << true << QList<qint64>{}
                                  << QList<QByteArray>{"12ab", "cdef", "ghij", "34"};
        QTest::newRow("one message per write") << false << QList<qint64>{}
                                               << QList<QByteArray>{"12", "abcd", "efgh", "ij", "34"};
        // Here the first write takes all 4 bytes of "12ab", but the second takes only 1 byte of
        // "cdef". That leaves "defg" in front, followed by "hij" and "34".
        QTest::newRow("partial write") << true << QList<qint64>{4, 1}
                                       << QList<QByteArray>{"12ab", "cdef", "defg", "hij", "34"};
    }

    void selfDelimitedFrameGoesOutInChunks()
    {
        QFETCH(bool, append);
        QFETCH(QList<qint64>, results);
        QFETCH(QList<QByteArray>, writes);
        openDriver({{QStringLiteral("AppendMessages"), append}, {QStringLiteral("MaxMessagesSizeTx"), 4}});
        m_pDriver->script(results);
        QSemaphore* pGate = blockDriverThread();
        m_pDriver->slotSendMessage(text(QStringLiteral("12")));
        Message frame(QString(), QString(), QDateTime(), QByteArray("abcdefghij"), QString());
        frame.m_bSelfDelimited = true;
        m_pDriver->slotSendMessage(frame);
        m_pDriver->slotSendMessage(text(QStringLiteral("34")));
        pGate->release();
        QTRY_COMPARE(m_pDriver->writes().size(), writes.size());
        QList<QByteArray> lWritten;
        for (const Write& write : m_pDriver->writes())
            lWritten.append(write.baData);
        QCOMPARE(lWritten, writes);
    }

    // A peer that goes while a frame is half written takes the rest of it along: the next peer gets whole frames.
    void droppedFrameLeavesNoRest()
    {
        // The long write timer keeps a retry from running between the refused first write and the
        // drop. Only the explicit calls below then cause writes.
        openDriver({{QStringLiteral("AppendMessages"), true}, {QStringLiteral("MaxMessagesSizeTx"), 4},
                    {QStringLiteral("WriteTimer"), 60000}});
        m_pDriver->script({0});
        Message frame(QString(), QString(), QDateTime(), QByteArray("abcdefghij"), QString());
        frame.m_bSelfDelimited = true;
        m_pDriver->slotSendMessage(frame);
        QTRY_COMPARE(m_pDriver->writes().size(), 1);
        ScriptedDriver* pDriver = m_pDriver;
        qint64 iDropped = 0;
        // Dropping counts the whole frame, 10 bytes, even though "abcd" had already been offered.
        // The next frame then starts clean as "klmn" and "op", with no "efgh" left over.
        inDriverThread([pDriver, &iDropped] { iDropped = pDriver->dropQueuedMessages(); });
        QCOMPARE(iDropped, 10);
        frame.m_baPayload = QByteArray("klmnop");
        m_pDriver->slotSendMessage(frame);
        QTRY_COMPARE(m_pDriver->writes().size(), 3);
        QCOMPARE(m_pDriver->writes().at(0).baData, QByteArray("abcd"));
        QCOMPARE(m_pDriver->writes().at(1).baData, QByteArray("klmn"));
        QCOMPARE(m_pDriver->writes().at(2).baData, QByteArray("op"));
    }

    // A driver woken by its device ends the read chain after each step; stopping it then must not leave a stop
    // request behind that swallows every later send, and a later start must read again.
    void eventDrivenReadLoopCanBeStoppedAndRestarted()
    {
        openDriver({{QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
        ScriptedDriver* pDriver = m_pDriver;
        // One start runs a single read. The stop that follows must not block the send made
        // afterwards, and a second start reads once more.
        inDriverThread([pDriver] { pDriver->slotStartRead(); });
        inDriverThread([pDriver] { pDriver->slotStopRead(); });
        int iReads = 0;
        inDriverThread([pDriver, &iReads] { iReads = pDriver->m_iReads; });
        QCOMPARE(iReads, 1);
        m_pDriver->slotSendMessage(text(QStringLiteral("sent")));
        QTRY_COMPARE(m_pDriver->writes().size(), 1);
        inDriverThread([pDriver] { pDriver->slotStartRead(); });
        inDriverThread([pDriver, &iReads] { iReads = pDriver->m_iReads; });
        QCOMPARE(iReads, 2);
    }

    void stopWithoutLoopLeavesNoStop()
    {
        openDriver({{QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")}});
        ScriptedDriver* pDriver = m_pDriver;
        // A stop with no read loop started must still let the next send go out.
        inDriverThread([pDriver] { pDriver->slotStopRead(); });
        m_pDriver->slotSendMessage(text(QStringLiteral("sent")));
        QTRY_COMPARE(m_pDriver->writes().size(), 1);
    }

    void readLoopNeedsReadMode_data()
    {
        QTest::addColumn<QString>("openMode");
        QTest::addColumn<int>("reads");
        // Only ReadOnly and ReadWrite start reading. The mode name must match in case, so
        // "readonly" gives no read.
        QTest::newRow("ReadOnly") << QStringLiteral("ReadOnly") << 1;
        QTest::newRow("ReadWrite") << QStringLiteral("ReadWrite") << 1;
        QTest::newRow("WriteOnly") << QStringLiteral("WriteOnly") << 0;
        QTest::newRow("wrong case") << QStringLiteral("readonly") << 0;
    }

    void readLoopNeedsReadMode()
    {
        QFETCH(QString, openMode);
        QFETCH(int, reads);
        openDriver({{QStringLiteral("OpenMode"), openMode}});
        ScriptedDriver* pDriver = m_pDriver;
        inDriverThread([pDriver] { pDriver->slotStartRead(); });
        int iReads = -1;
        inDriverThread([pDriver, &iReads] { iReads = pDriver->m_iReads; });
        QCOMPARE(iReads, reads);
    }

    void commands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("closes");
        QTest::addColumn<int>("opens");
        // "close" closes once and "open" opens once, while "reopen" does both. A command with
        // different case, "Close", does nothing.
        QTest::newRow("close") << QStringLiteral("close") << 1 << 0;
        QTest::newRow("open") << QStringLiteral("open") << 0 << 1;
        QTest::newRow("reopen") << QStringLiteral("reopen") << 1 << 1;
        QTest::newRow("case matters") << QStringLiteral("Close") << 0 << 0;
    }

    void commands()
    {
        QFETCH(QString, command);
        QFETCH(int, closes);
        QFETCH(int, opens);
        openDriver({{QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")}});
        m_pDriver->slotHandleCommand(text(command));
        ScriptedDriver* pDriver = m_pDriver;
        int iCloses = -1;
        QList<QIODevice::OpenMode> lModes;
        // Reading the counters in the driver thread also waits for the command's work queued
        // before it, and avoids reading fields that only that thread writes.
        inDriverThread([pDriver, &iCloses, &lModes] {
            iCloses = pDriver->m_iCloses;
            lModes = pDriver->m_lOpenModes;
        });
        QCOMPARE(iCloses, closes);
        // The first open is the device's own, with its configured mode; commands always open for both ways.
        QCOMPARE(lModes.size(), 1 + opens);
        QCOMPARE(lModes.first(), QIODevice::OpenMode(QIODevice::ReadOnly));
        if (opens)
            QCOMPARE(lModes.last(), QIODevice::OpenMode(QIODevice::ReadWrite));
    }
};

// The tests need no widgets, so a QCoreApplication-based main is enough.
QTEST_GUILESS_MAIN(TestComDevice)

#include "tst_comdevice.moc"
