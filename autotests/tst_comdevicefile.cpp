/*
 * Tests the file device through ComThread, recording messages into a log file and replaying them
 * at several paces. Each test writes a log into a temporary directory and writes a ComDevice1
 * settings group into a project file. It then opens a fresh device thread and drives it with
 * start, pause and stop calls. Messages the driver emits are captured in the emitting thread and
 * stamped with a clock that runs for the whole test run, so pace tests can measure gaps between
 * sends. cleanup closes and destroys the thread, clears the captured list and removes the log, so
 * no test sees another's records.
 */
#include "devicetestsupport.h"
#include "devices/comdevicefile.h"
#include "devices/comthread.h"
#include "devices/logfilerecord.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

namespace {

// Base time of every record's time stamp. Records are placed by millisecond offsets from it, so
// replayed stamps can be compared with exact values.
const QDateTime kStart(QDate(2024, 3, 7), QTime(13, 5, 9, 0));

// One emitted message and the m_clock reading at emission, in milliseconds since initTestCase.
struct Sent
{
    Message msg;
    qint64 iAtMs;  // when the driver sent it, on the test's clock
};

// Builds a record stamped kStart plus the offset, with an empty second field; for example, an
// offset of 250 gives 13:05:09.250 on the same day.
Message record(const QString& strText, qint64 iOffsetMs, const QString& strSource = QStringLiteral("Src"),
               const QString& strMetadata = QString())
{
    return Message(strSource, QString(), kStart.addMSecs(iOffsetMs), strText, strMetadata);
}

// Guards g_lWarnings, because warnings may be logged from the device thread while the test thread
// reads the list.
std::mutex g_logMutex;
QStringList g_lWarnings;
QtMessageHandler g_pPreviousHandler = nullptr;

// Keeps the text of each warning, then passes every message on to the handler that was replaced,
// so normal test output is unchanged.
void captureWarnings(QtMsgType eType, const QMessageLogContext& context, const QString& strMessage)
{
    if (eType == QtWarningMsg) {
        std::lock_guard<std::mutex> locker(g_logMutex);
        g_lWarnings.append(strMessage);
    }
    g_pPreviousHandler(eType, context, strMessage);
}

} // namespace

class TestComDeviceFile : public QObject
{
    Q_OBJECT

private:
    // Holds project.vop and log.vof; the directory and its files go when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    QString m_strProject;
    std::unique_ptr<ComThread> m_pThread;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    // Appended from the device thread through the direct connection in open(), so it is only
    // touched under m_mutex.
    QList<Sent> m_lSent;

    // The default DeviceName in open() names this same file.
    QString filePath() const { return m_dir.filePath(QStringLiteral("log.vof")); }

    // Truncates, so the driver sees exactly this content. A failing QVERIFY here returns only from
    // this helper, so the calling test goes on.
    void writeFile(const QByteArray& baContent)
    {
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(baContent);
    }

    // Concatenates the formatted form of each message, giving a file in the driver's own record
    // layout.
    void writeRecords(const QList<Message>& lRecords)
    {
        QByteArray baContent;
        for (const Message& msg : lRecords)
            baContent += LogFileRecord::format(msg);
        writeFile(baContent);
    }

    // Returns empty while the file cannot be opened, so QTRY polls on the content keep waiting
    // instead of failing early.
    QByteArray fileContent() const
    {
        QFile file(filePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Opens group ComDevice1 with these keys (replaying log.vof in its own format unless they say otherwise).
    // What the driver sends is taken in its own thread, stamped with the time of sending.
    bool open(const QVariantMap& keys)
    {
        // Removes the previous project, so keys from an earlier open cannot carry over into this
        // group.
        QFile::remove(m_strProject);
        QVariantMap allKeys{{QStringLiteral("DeviceType"), QStringLiteral("File")},
                            {QStringLiteral("DeviceName"), QStringLiteral("log.vof")},
                            {QStringLiteral("OpenMode"), QStringLiteral("ReadOnly")},
                            {QStringLiteral("IsVorantisFile"), true}};
        // QVariantMap::insert with a map overwrites equal keys, so the caller's keys replace the
        // defaults above.
        allKeys.insert(keys);
        writeGroup(m_strProject, QStringLiteral("ComDevice1"), allKeys);
        m_pThread = std::make_unique<ComThread>(m_strProject, QStringLiteral("ComDevice1"), DT_FILE, QString());
        // The lambda runs with a direct connection in whichever thread emits. The stamp therefore
        // records the moment of sending, not the later delivery on the test thread, and this is
        // why m_mutex is needed.
        connect(
            m_pThread->m_pComDevice, &ComDevice::signalMessageReceived, this,
            [this](const Message& msg) {
                std::lock_guard<std::mutex> locker(m_mutex);
                m_lSent.append({msg, m_clock.elapsed()});
            },
            Qt::DirectConnection);
        // Returns false when the device cannot be opened; openFailures relies on this.
        return m_pThread->open(QStringLiteral("ComDevice1"));
    }

    QList<Sent> sent()
    {
        std::lock_guard<std::mutex> locker(m_mutex);
        // Returns a copy taken under the lock, so callers can iterate and poll without holding
        // m_mutex.
        return m_lSent;
    }
    qsizetype sentCount() { return sent().size(); }
    QStringList sentTexts()
    {
        QStringList lTexts;
        for (const Sent& s : sent())
            lTexts.append(s.msg.m_strPayload);
        return lTexts;
    }

    // Recorded in the device thread, after whatever was handed to the thread before.
    void send(const Message& msg) { m_pThread->slotSendMessage(msg); }

private Q_SLOTS:
    void initTestCase()
    {
        // Registers Message before any device thread exists. m_clock is started once, so every
        // Sent::iAtMs shares one origin.
        registerMessageMetaType();
        QVERIFY(m_dir.isValid());
        m_strProject = m_dir.filePath(QStringLiteral("project.vop"));
        m_clock.start();
    }

    // Closes before destroying the thread. The list is cleared only once the thread is gone, so a
    // late emission cannot land in the next test's list.
    void cleanup()
    {
        if (m_pThread)
            m_pThread->close();
        m_pThread.reset();
        m_lSent.clear();
        QFile::remove(filePath());
    }

    // ---- recording and replaying what was recorded ------------------------------------------------------------

    void recordingReplaysWithTheSameFields()
    {
        // Covers plain text, source with metadata, non-ASCII text, multi-line text and metadata, a
        // trailing line feed, and a byte payload.
        const QList<Message> lMessages = {
            record(QStringLiteral("abc"), 0),
            record(QStringLiteral("with metadata"), 10, QStringLiteral("Bus:1"), QStringLiteral("meta")),
            record(QStringLiteral("Grüße, 温度 25℃"), 20, QStringLiteral("Gerät"), QStringLiteral("ÄÖÜ")),
            record(QStringLiteral("first\nsecond\n\nfourth"), 30, QStringLiteral("S"), QStringLiteral("m1\nm2")),
            record(QStringLiteral("ends with a line feed\n"), 40),
            Message(QStringLiteral("Bytes"), QString(), kStart.addMSecs(50), QByteArray("\x01\xAB", 2), QString()),
        };
        // Records are written only while the device runs, hence startSimulation before any send.
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}}));
        m_pThread->startSimulation();
        for (const Message& msg : lMessages)
            send(msg);
        // The file layout has one "Metadata:  " line per record, so this count shows that every
        // record reached the file.
        QTRY_COMPARE(fileContent().count("Metadata:  "), lMessages.size());
        QVERIFY(fileContent().contains("Gr\xC3\xBC\xC3\x9F" "e"));
        m_pThread->close();

        // Reopens for reading with the default ReadOnly mode. ConstTime paces the replay by a
        // fixed step instead of the recorded distances.
        QVERIFY(open({{QStringLiteral("SendMode"), QStringLiteral("ConstTime")}}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), lMessages.size());
        for (qsizetype i = 0; i < lMessages.size(); ++i) {
            const Message& original = lMessages.at(i);
            const Message& replayed = sent().at(i).msg;
            // The replayed text always ends in one line feed: "abc" comes back as "abc\n", while
            // "ends with a line feed\n" is unchanged. Metadata always gains one, so empty metadata
            // becomes "\n".
            const QString strText = LogFileRecord::payloadText(original);
            QCOMPARE(replayed.m_strSource, original.m_strSource);
            QCOMPARE(replayed.m_strPayload, strText.endsWith(u'\n') ? strText : strText + u'\n');
            QCOMPARE(replayed.m_strMetadata, original.m_strMetadata + u'\n');
            // ConstTime keeps the recorded time stamp, unlike the default mode tested next.
            QCOMPARE(replayed.m_tTimestamp, original.m_tTimestamp);
        }
    }

    // Without a SendMode key, replayed messages carry the time of sending, so both stamps lie
    // after tBefore, not on kStart's date.
    void realTimeStampsTheTimeOfSending()
    {
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 10)});
        QVERIFY(open({}));
        const QDateTime tBefore = QDateTime::currentDateTime();
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 2);
        for (const Sent& s : sent())
            QVERIFY(s.msg.m_tTimestamp >= tBefore);
    }

    // Messages arriving while the device is not running are not recorded; a project stop ends the recording.
    void recordsOnlyWhileRunning()
    {
        // The first send happens before any start and must be missing from the file.
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}}));
        send(record(QStringLiteral("before start"), 0));
        m_pThread->startSimulation();
        send(record(QStringLiteral("running"), 1));
        // While paused, "paused" is dropped. startRead resumes the recording, stopSimulation ends
        // it, and a new startSimulation records again.
        m_pThread->pause();
        send(record(QStringLiteral("paused"), 2));
        m_pThread->startRead();
        send(record(QStringLiteral("playing again"), 3));
        m_pThread->stopSimulation();
        send(record(QStringLiteral("project stopped"), 4));
        m_pThread->startSimulation();
        send(record(QStringLiteral("project started again"), 5));
        // The last record's arrival shows that everything sent before it has been handled, because
        // sends are processed in order in the device thread.
        QTRY_VERIFY(fileContent().contains("project started again"));
        QFile file(filePath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Parses the file back with the driver's own reader; readOwn returns false when no further
        // record is found.
        LogFileRecord rec;
        QStringList lTexts;
        while (rec.readOwn(file))
            lTexts.append(rec.m_strPayload);
        QCOMPARE(lTexts, QStringList({QStringLiteral("running\n"), QStringLiteral("playing again\n"),
                                      QStringLiteral("project started again\n")}));
    }

    // The record written before opening must stay first in the file, so opening for writing keeps
    // existing content.
    void recordingAppendsToAnExistingFile()
    {
        writeRecords({record(QStringLiteral("old"), 0)});
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}}));
        m_pThread->startSimulation();
        send(record(QStringLiteral("new"), 1));
        QTRY_VERIFY(fileContent().contains("new"));
        // Shows the record layout: the "Message:   " prefix, the time as yyyy.MM.dd hh:mm:ss.zzz,
        // the source and the text, each separated by a colon and two spaces.
        QVERIFY(fileContent().startsWith("Message:   2024.03.07 13:05:09.000:  Src:  old\n"));
    }

    void recordThatCannotBeWrittenIsLogged()
    {
        // Writes to /dev/full fail with no space left. Linking the log name to it lets the open
        // succeed while every record write fails.
        QVERIFY(QFile::exists(QStringLiteral("/dev/full")));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), filePath()));
        {
            std::lock_guard<std::mutex> locker(g_logMutex);
            g_lWarnings.clear();
        }
        g_pPreviousHandler = qInstallMessageHandler(captureWarnings);
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}}));
        m_pThread->startSimulation();
        send(record(QStringLiteral("lost"), 0));
        const auto logged = [] {
            std::lock_guard<std::mutex> locker(g_logMutex);
            // Counts only the driver's write-failure warning, so unrelated warnings do not affect
            // the result.
            return g_lWarnings.filter(QStringLiteral("ComDeviceFile::record: record not written")).size();
        };
        QTRY_COMPARE(logged(), 1);
        qInstallMessageHandler(g_pPreviousHandler);
    }

    // A file that is recorded and replayed at once: a play replays what was recorded, and what is recorded
    // later follows.
    void readWriteReplaysWhatIsRecorded()
    {
        // ReadWrite records while running and replays the same file on play.
        QVERIFY(open({{QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                      {QStringLiteral("SendMode"), QStringLiteral("ConstTime")}}));
        m_pThread->startSimulation();
        send(record(QStringLiteral("one"), 0));
        send(record(QStringLiteral("two"), 1));
        QTRY_COMPARE(fileContent().count("Message:   "), 2);
        // A play after recording replays the file from its first record.
        m_pThread->startRead();
        QTRY_COMPARE(sentTexts(), QStringList({QStringLiteral("one\n"), QStringLiteral("two\n")}));
        // Sent during the replay, this message is recorded and then replayed after the first two,
        // giving the third sent message.
        send(record(QStringLiteral("three"), 2));
        QTRY_COMPARE(sentCount(), 3);
        QCOMPARE(sent().last().msg.m_strPayload, QStringLiteral("three\n"));
    }

    // ---- replay modes -----------------------------------------------------------------------------------------

    void pace_data()
    {
        // The pace test's records lie 250 ms apart. RealTime keeps roughly 250 ms, Multiplier 2.0
        // roughly 500, Multiplied without a factor sends almost at once, and ConstTimeValue 100
        // gives at least about 90 ms whatever the recorded gap.
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<int>("minGapMs");
        QTest::addColumn<int>("maxGapMs");
        QTest::newRow("real time") << QVariantMap{{QStringLiteral("SendMode"), QStringLiteral("RealTime")}} << 200
                                   << 3000;
        QTest::newRow("multiplied by 2") << QVariantMap{{QStringLiteral("SendMode"), QStringLiteral("Multiplied")},
                                                        {QStringLiteral("Multiplier"), 2.0}}
                                         << 450 << 5000;
        QTest::newRow("multiplied without a factor")
            << QVariantMap{{QStringLiteral("SendMode"), QStringLiteral("Multiplied")}} << 0 << 150;
        QTest::newRow("constant time") << QVariantMap{{QStringLiteral("SendMode"), QStringLiteral("ConstTime")},
                                                      {QStringLiteral("ConstTimeValue"), 100}}
                                       << 90 << 3000;
    }

    // Records recorded 250 ms apart; the first goes out at once.
    void pace()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(int, minGapMs);
        QFETCH(int, maxGapMs);
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 250), record(QStringLiteral("c"), 500),
                      record(QStringLiteral("d"), 750)});
        QVERIFY(open(keys));
        // Read before startRead, so the first send's delay is measured from the play call.
        const qint64 iPlayMs = m_clock.elapsed();
        m_pThread->startRead();
        // The longer timeout covers the slowest rows, where three gaps of about 500 ms plus
        // scheduling exceed the default wait.
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(), 4, 20000);
        const QList<Sent> lSent = sent();
        QVERIFY2(lSent.first().iAtMs - iPlayMs < 2000, "the first record goes out at once");
        for (qsizetype i = 1; i < lSent.size(); ++i) {
            const qint64 iGap = lSent.at(i).iAtMs - lSent.at(i - 1).iAtMs;
            QVERIFY2(iGap >= minGapMs && iGap <= maxGapMs, qPrintable(QStringLiteral("gap %1 ms").arg(iGap)));
        }
        QCOMPARE(sentTexts(), QStringList({QStringLiteral("a\n"), QStringLiteral("b\n"), QStringLiteral("c\n"),
                                           QStringLiteral("d\n")}));
    }

    // Retarding delays the first record by RetardingTime, here at least 900 of 1000 ms. The next
    // follows about ConstTimeValue 100 ms later, although the records lie 1 ms apart.
    void retardingStart()
    {
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 1)});
        QVERIFY(open({{QStringLiteral("SendMode"), QStringLiteral("ConstTime")},
                      {QStringLiteral("ConstTimeValue"), 100},
                      {QStringLiteral("StartMode"), QStringLiteral("Retarding")},
                      {QStringLiteral("RetardingTime"), 1000}}));
        const qint64 iPlayMs = m_clock.elapsed();
        m_pThread->startRead();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(), 2, 20000);
        QVERIFY(sent().first().iAtMs - iPlayMs >= 900);
        QVERIFY(sent().at(1).iAtMs - sent().first().iAtMs >= 90);
    }

    // Each play sends exactly one record, with its recorded time stamp, and pauses.
    void singleStep()
    {
        // Records lie 10 ms apart, so without single-stepping all three would leave within the 100
        // ms wait.
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 10), record(QStringLiteral("c"), 20)});
        QVERIFY(open({{QStringLiteral("SendMode"), QStringLiteral("SingleStep")}}));
        for (int i = 1; i <= 3; ++i) {
            m_pThread->startRead();
            QTRY_COMPARE(sentCount(), i);
            // After the expected record arrives, this wait shows that no further record follows on
            // its own.
            QTest::qWait(100);
            QCOMPARE(sentCount(), i);
        }
        // Single steps keep the recorded stamp: the second record comes back with kStart plus 10
        // ms.
        QCOMPARE(sent().at(1).msg.m_tTimestamp, kStart.addMSecs(10));
    }

    // The record that matches the break expression pauses the replay and is the first one sent by the next play.
    void breakExpression_data()
    {
        // Run with both paces, so the break is checked whether or not the replay waits on recorded
        // distances.
        QTest::addColumn<QString>("sendMode");
        QTest::newRow("real time") << QStringLiteral("RealTime");
        QTest::newRow("constant time") << QStringLiteral("ConstTime");
    }

    void breakExpression()
    {
        QFETCH(QString, sendMode);
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("STOP here"), 10),
                      record(QStringLiteral("c"), 20)});
        QVERIFY(open({{QStringLiteral("SendMode"), sendMode}, {QStringLiteral("BreakRegExp"), QStringLiteral("STOP")}}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 1);
        // Gives the replay time to overrun the break. Only "a" may have gone, and "STOP here" must
        // still be waiting.
        QTest::qWait(200);
        QCOMPARE(sentTexts(), QStringList({QStringLiteral("a\n")}));
        m_pThread->startRead();
        QTRY_COMPARE(sentTexts(), QStringList({QStringLiteral("a\n"), QStringLiteral("STOP here\n"),
                                               QStringLiteral("c\n")}));
    }

    void breakOnMetadata()
    {
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 10, QStringLiteral("S"),
                                                              QStringLiteral("halt")),
                      record(QStringLiteral("c"), 20)});
        QVERIFY(open({{QStringLiteral("SendMode"), QStringLiteral("ConstTime")},
                      {QStringLiteral("BreakRegExp"), QStringLiteral("^Metadata:.*halt")}}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 1);
        QTest::qWait(200);
        // Record "b" carries the matching metadata, so the replay stops after "a".
        QCOMPARE(sentCount(), 1);
    }

    // After the last record the first follows at once, also when its time stamp lies before the last one's.
    void repeat()
    {
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 20)});
        QVERIFY(open({{QStringLiteral("Repeat"), true}}));
        m_pThread->startRead();
        // At least six sends show three full rounds. "a" follows "b" at once, although its stamp
        // lies 20 ms earlier.
        QTRY_VERIFY(sentCount() >= 6);
        QCOMPARE(sentTexts().mid(0, 6), QStringList({QStringLiteral("a\n"), QStringLiteral("b\n"),
                                                     QStringLiteral("a\n"), QStringLiteral("b\n"),
                                                     QStringLiteral("a\n"), QStringLiteral("b\n")}));
    }

    // A stop rewinds the file; the record that was waiting is the first one sent after the next play.
    void stopThenPlay()
    {
        // "b" lies 60 s after "a", so it is still waiting when the stop comes.
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 60000)});
        QVERIFY(open({}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 1);
        m_pThread->stopRead();
        m_pThread->startRead();
        // "b" arrives well within the QTRY timeout rather than after 60 s, so the play sends it at
        // once. After it, the rewound file starts again with "a".
        QTRY_COMPARE(sentTexts(), QStringList({QStringLiteral("a\n"), QStringLiteral("b\n"), QStringLiteral("a\n")}));
    }

    // A pause and a quick play leave one replay loop, so the recorded pace holds.
    void pauseAndPlayKeepThePace()
    {
        QList<Message> lRecords;
        // Five records 300 ms apart, long enough that a second replay loop sending the same
        // records would shrink the gaps below 250 ms.
        for (int i = 0; i < 5; ++i)
            lRecords.append(record(QString::number(i), i * 300));
        writeRecords(lRecords);
        QVERIFY(open({}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 1);
        m_pThread->pause();
        m_pThread->startRead();
        QTRY_COMPARE_WITH_TIMEOUT(sentCount(), 5, 20000);
        const QList<Sent> lSent = sent();
        // The play sends the waiting record at once; from then on the recorded distances hold.
        for (qsizetype i = 2; i < lSent.size(); ++i)
            QVERIFY2(lSent.at(i).iAtMs - lSent.at(i - 1).iAtMs >= 250, qPrintable(QString::number(i)));
    }

    void startWithSimulation_data()
    {
        // sentAtStart is how many records startSimulation alone must send. SingleStep sends
        // nothing until a play, even with StartWithSimulation on.
        QTest::addColumn<bool>("startWithSimulation");
        QTest::addColumn<QString>("sendMode");
        QTest::addColumn<int>("sentAtStart");
        QTest::newRow("on") << true << QStringLiteral("RealTime") << 2;
        QTest::newRow("off") << false << QStringLiteral("RealTime") << 0;
        QTest::newRow("on, single step waits for a play") << true << QStringLiteral("SingleStep") << 0;
    }

    void startWithSimulation()
    {
        QFETCH(bool, startWithSimulation);
        QFETCH(QString, sendMode);
        QFETCH(int, sentAtStart);
        writeRecords({record(QStringLiteral("a"), 0), record(QStringLiteral("b"), 10)});
        QVERIFY(open({{QStringLiteral("StartWithSimulation"), startWithSimulation},
                      {QStringLiteral("SendMode"), sendMode}}));
        m_pThread->startSimulation();
        // Waits only when sends are expected; the following pause then confirms that nothing more
        // goes out.
        if (sentAtStart > 0)
            QTRY_COMPARE(sentCount(), sentAtStart);
        QTest::qWait(200);
        QCOMPARE(sentCount(), sentAtStart);
    }

    // ---- file contents ----------------------------------------------------------------------------------------

    void foreignLog()
    {
        // A log in another format: the second line matches neither expression, and the third ends
        // in CR LF.
        writeFile("2024.03.07 13:05:09.000 [rx] data=AA\n"
                  "a line without the parts\n"
                  "2024.03.07 13:05:09.010 [tx] data=BB\r\n");
        // Turning the own-format key off makes the driver take payload and metadata from the first
        // capture group of each expression, for example "AA" from "data=AA" and "rx" from "[rx]".
        QVERIFY(open({{QStringLiteral("IsVorantisFile"), false},
                      {QStringLiteral("SendMode"), QStringLiteral("RealTime")},
                      {QStringLiteral("PayloadRegExp"), QStringLiteral("data=(\\w+)")},
                      {QStringLiteral("MetadataRegExp"), QStringLiteral("\\[(\\w+)\\]")}}));
        m_pThread->startRead();
        QTRY_COMPARE(sentCount(), 2);
        // Gives the driver time to send anything from the line without the parts, which must stay
        // unsent.
        QTest::qWait(100);
        const QList<Sent> lSent = sent();
        QCOMPARE(lSent.size(), 2);
        QCOMPARE(lSent.at(0).msg.m_strPayload, QStringLiteral("AA\n"));
        QCOMPARE(lSent.at(0).msg.m_strMetadata, QStringLiteral("rx\n"));
        QVERIFY(lSent.at(0).msg.m_strSource.isEmpty());
        // The CR before the line feed is not part of the payload, so "BB\n" comes back, not
        // "BB\r\n".
        QCOMPARE(lSent.at(1).msg.m_strPayload, QStringLiteral("BB\n"));
        QCOMPARE(lSent.at(1).msg.m_strMetadata, QStringLiteral("tx\n"));
    }

    void foreignLogWithoutExpressionsReplaysNothing()
    {
        // Without PayloadRegExp and MetadataRegExp, no line yields a record, so nothing is sent.
        writeFile("2024.03.07 13:05:09.000 data\n2024.03.07 13:05:09.010 data\n");
        QVERIFY(open({{QStringLiteral("IsVorantisFile"), false},
                      {QStringLiteral("SendMode"), QStringLiteral("ConstTime")}}));
        m_pThread->startRead();
        QTest::qWait(300);
        QCOMPARE(sentCount(), 0);
    }

    // Lines outside the layout are skipped; a record that lacks a line still gives what it has.
    void malformedRecords()
    {
        // "garbage" is skipped. The empty Metadata line completes the first record, and the next
        // Metadata line starts a second record without a Message line. The bare lines form a
        // third, and the bad time still yields a fourth.
        writeFile("garbage\n"
                  "Message:   2024.03.07 13:05:09.000:  S:  text only\n"
                  "Metadata:  2024.03.07 13:05:09.000:  S:  \n"
                  "Metadata:  2024.03.07 13:05:09.000:  S:  metadata only\n"
                  "Message:   \n"
                  "Metadata:  \n"
                  "Message:   2024.13.45 99:05:09.000:  S:  bad time\n");
        QVERIFY(open({}));
        m_pThread->startRead();
        // Four records are expected. The wait afterwards shows that no fifth comes from the
        // skipped line.
        QTRY_COMPARE(sentCount(), 4);
        QTest::qWait(100);
        const QList<Sent> lSent = sent();
        QCOMPARE(lSent.size(), 4);
        QCOMPARE(lSent.at(0).msg.m_strPayload, QStringLiteral("text only\n"));
        QCOMPARE(lSent.at(0).msg.m_strMetadata, QStringLiteral("\n"));
        QCOMPARE(lSent.at(1).msg.m_strPayload, QStringLiteral("\n"));
        QCOMPARE(lSent.at(1).msg.m_strMetadata, QStringLiteral("metadata only\n"));
        // "Message:   \n": an empty text that still has its line end.
        QCOMPARE(lSent.at(2).msg.m_strPayload, QStringLiteral("\n"));
        QCOMPARE(lSent.at(3).msg.m_strPayload, QStringLiteral("bad time\n"));
    }

    void openFailures_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        // errorText tells whether the thread must report a non-empty error string. An empty file
        // name fails without one, while a missing file or directory gives one.
        QTest::addColumn<bool>("errorText");
        QTest::newRow("no file name") << QVariantMap{{QStringLiteral("DeviceName"), QString()}} << false;
        QTest::newRow("missing file") << QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("missing.vof")}}
                                      << true;
        QTest::newRow("missing directory for a recording")
            << QVariantMap{{QStringLiteral("DeviceName"), QStringLiteral("no/such/dir.vof")},
                           {QStringLiteral("OpenMode"), QStringLiteral("WriteOnly")}}
            << true;
    }

    void openFailures()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(bool, errorText);
        // open() returns false on failure; the device thread still exists, so its error string can
        // be read.
        QVERIFY(!open(keys));
        QCOMPARE(!m_pThread->getErrorString().isEmpty(), errorText);
    }
};

QTEST_GUILESS_MAIN(TestComDeviceFile)

#include "tst_comdevicefile.moc"
