// What the DLT decoder drops, and what its log says of it: bytes counted once each, each stretch of them one run,
// however many steps found it; a line at most once a second; random bytes never make it hold more than one
// message and the last piece.
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

using namespace dltfixture;

class TstDltDropLines : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Random bytes make thousands of drops: the log gets a line at most once a second, and its counts add up to
    // what was dropped.
    void dropsAreLoggedOnceASecondWithCounts()
    {
        DropLineCatcher dropLines;
        QElapsedTimer timer;
        timer.start();
        qsizetype iDroppedBytes = 0;
        int iDroppedRuns = 0;
        {
            QRandomGenerator rng(5110);
            DltStreamBuffer buffer;
            DltMessage msg;
            dlt_message_init(&msg, 0);
            QByteArray baChunk(4096, '\0');
            for (int i = 0; i < 512; ++i) {
                rng.fillRange(reinterpret_cast<quint32*>(baChunk.data()), baChunk.size() / 4);
                buffer.append(baChunk);
                while (buffer.nextMessage(&msg)) {
                }
            }
            buffer.endStream();
            while (buffer.nextMessage(&msg)) {
            }
            dlt_message_free(&msg, 0);
            iDroppedBytes = buffer.droppedBytes();
            iDroppedRuns = buffer.droppedRuns();
        }
        const qint64 iSeconds = timer.elapsed() / 1000;
        dropLines.stop();
        // Thousands of drops, which make runs as long as no chance bytes pass for a message between them.
        QVERIFY2(iDroppedBytes > 50000 && iDroppedRuns >= 1,
                 qPrintable(QStringLiteral("%1 bytes in %2 runs").arg(iDroppedBytes).arg(iDroppedRuns)));
        // One line when the first drop comes, one per second after it, one for the rest.
        QVERIFY2(dropLines.lines().size() <= iSeconds + 2, qPrintable(QStringLiteral("%1 lines in %2 s, %3 drops")
                                                                 .arg(dropLines.lines().size())
                                                                 .arg(iSeconds)
                                                                 .arg(iDroppedRuns)));
        qsizetype iLoggedBytes = 0;
        int iLoggedRuns = 0;
        QVERIFY(addUpDropLines(dropLines.lines(), &iLoggedBytes, &iLoggedRuns));
        QCOMPARE(iLoggedBytes, iDroppedBytes);
        QCOMPARE(iLoggedRuns, iDroppedRuns);
    }

    // What is dropped is counted in bytes, once each, and each stretch of dropped bytes as one run, however many
    // steps found it: the log line says the same. Messages written by libdlt (268-408 bytes, binary payloads).
    void dropsAreCountedOnceInBytes_data()
    {
        QTest::addColumn<QString>("strHeaders"); // in front of each message
        QTest::addColumn<QByteArray>("baBefore"); // in front of the second message
        QTest::addColumn<int>("iRest");           // bytes of the fourth message sent before the end; 0: all of it
        QTest::addColumn<int>("iJoin");           // bytes of the first message's frame the stream lacks (a join)
        QTest::addColumn<bool>("bExtended");      // messages with extended header, which vouch for themselves
        QTest::addColumn<int>("iShown");
        QTest::addColumn<int>("iDroppedBytes");
        QTest::addColumn<int>("iDroppedRuns");
        QTest::newRow("a recording sent as bytes") << QStringLiteral("storage") << QByteArray() << 0 << 0 << false << 4 << 0 << 0;
        QTest::newRow("clean, serial headers") << QStringLiteral("serial") << QByteArray() << 0 << 0 << false << 4 << 0 << 0;
        QTest::newRow("a 70-byte rest") << QStringLiteral("none") << QByteArray() << 70 << 0 << false << 3 << 70 << 1;
        QTest::newRow("a rest behind a serial header") << QStringLiteral("serial") << QByteArray() << 175 << 0 << false << 3 << 175 << 1;
        QTest::newRow("a rest behind a storage header") << QStringLiteral("storage") << QByteArray() << 175 << 0 << false << 3 << 175 << 1;
        QTest::newRow("a serial header with nothing behind it") << QStringLiteral("serial") << QByteArray() << 4 << 0 << false << 3 << 4 << 1;
        QTest::newRow("a storage header cut short") << QStringLiteral("storage") << QByteArray() << 9 << 0 << false << 3 << 9 << 1;
        QTest::newRow("a serial header twice") << QStringLiteral("serial") << QByteArray("DLS\x01", 4) << 0 << 0 << false << 4 << 4 << 1;
        QTest::newRow("garbage, and a rest") << QStringLiteral("none") << QByteArray("\x00\x01\x02", 3) << 70 << 0 << false << 3 << 73 << 2;
        // A link joined inside the first message's serial or storage header: the torn header frames nothing and is
        // dropped; the whole message behind it is shown where it vouches for itself, else dropped with it.
        for (const int iJoin : {1, 2, 3}) {
            QTest::addRow("joined %d byte(s) into a serial header", iJoin)
                << QStringLiteral("serial") << QByteArray() << 0 << iJoin << true << 4 << 4 - iJoin << 1;
            QTest::addRow("joined %d byte(s) into a serial header, no extended header", iJoin)
                << QStringLiteral("serial") << QByteArray() << 0 << iJoin << false << 3 << 4 - iJoin << 1;
        }
        // (A torn storage header's time stamp may read as a header in front of the message, which then goes.)
        for (const int iJoin : {12, 15}) {
            QTest::addRow("joined %d byte(s) into a storage header", iJoin)
                << QStringLiteral("storage") << QByteArray() << 0 << iJoin << true << 4 << 16 - iJoin << 1;
        }
        for (const int iJoin : {1, 4, 5, 12, 15}) {
            QTest::addRow("joined %d byte(s) into a storage header, no extended header", iJoin)
                << QStringLiteral("storage") << QByteArray() << 0 << iJoin << false << 3 << 16 - iJoin << 1;
        }
    }

    void dropsAreCountedOnceInBytes()
    {
        QFETCH(QString, strHeaders);
        QFETCH(QByteArray, baBefore);
        QFETCH(int, iRest);
        QFETCH(int, iJoin);
        QFETCH(bool, bExtended);
        QFETCH(int, iShown);
        QFETCH(int, iDroppedBytes);
        QFETCH(int, iDroppedRuns);
        const QString strMode = bExtended ? QStringLiteral("binary-extended") : QStringLiteral("binary");
        QList<QByteArray> lFramed = framedMessagesOf(writerRecording(strMode), strHeaders).mid(0, 4);
        QCOMPARE(lFramed.size(), 4);
        // The same stream every run: the session id (the writer's process id) and the time stamps (its clock) are
        // set, so that the counts do not depend on chance bytes that some of their values line up (the glitch tests
        // hold those).
        const int iPrefix = prefixSizeOf(strHeaders);
        for (int i = 0; i < lFramed.size(); ++i) {
            // ECU id, session id, time stamp
            QCOMPARE(quint8(lFramed[i].at(iPrefix)) & ~DLT_HTYP_UEH, quint8(0x3C));
            lFramed[i].replace(iPrefix + 8, 4, QByteArray("\x00\x00\x4e\xa0", 4));
            const quint32 uTime = qToBigEndian(quint32(0x1C07252B + 3 * i));
            lFramed[i].replace(iPrefix + 12, 4, reinterpret_cast<const char*>(&uTime), 4);
        }
        // The first message dropped behind a torn header goes with it.
        if (iJoin > 0 && iShown < lFramed.size())
            iDroppedBytes += int(lFramed[0].size()) - iPrefix;
        const QByteArray baStream = lFramed[0].mid(iJoin) + baBefore + lFramed[1] + lFramed[2]
                                    + (iRest > 0 ? lFramed[3].left(iRest) : lFramed[3]);
        DropLineCatcher dropLines;
        int iTexts = 0;
        qsizetype iBytes = 0;
        int iRuns = 0;
        {
            DltStreamBuffer buffer;
            DltMessage msg;
            dlt_message_init(&msg, 0);
            for (qsizetype i = 0; i < baStream.size(); i += 100) {
                buffer.append(baStream.mid(i, 100));
                for (; buffer.nextMessage(&msg); ++iTexts) {
                }
            }
            buffer.endStream();
            for (; buffer.nextMessage(&msg); ++iTexts) {
            }
            dlt_message_free(&msg, 0);
            iBytes = buffer.droppedBytes();
            iRuns = buffer.droppedRuns();
        }
        dropLines.stop();
        QCOMPARE(iTexts, iShown);
        QCOMPARE(iBytes, iDroppedBytes);
        QCOMPARE(iRuns, iDroppedRuns);
        // The first drop is logged at once, the rest when the buffer goes.
        qsizetype iLoggedBytes = 0;
        int iLoggedRuns = 0;
        QVERIFY(addUpDropLines(dropLines.lines(), &iLoggedBytes, &iLoggedRuns));
        QCOMPARE(iLoggedBytes, iDroppedBytes);
        QCOMPARE(iLoggedRuns, iDroppedRuns);
    }

    // A glitch that overwrote a serial header and the start of its message, from a daemon's stream of applications
    // without ECU id: the stream goes on at the run of messages inside what the broken header covers, whose first
    // message keeps its own serial header. Only the message hit (299 bytes with its header) is dropped, however the
    // bytes arrive.
    void aDropLandingOnAFramedMessageLeavesItsHeaderToIt()
    {
        const QByteArray baStream = dataBytes(QStringLiteral("glitch-over-a-serial-header.bin"));
        QVERIFY(!baStream.isEmpty());
        constexpr qsizetype kHit = 6191;
        constexpr qsizetype kHitBytes = 299;
        // Each message behind its serial header, by the length in its standard header.
        const auto framed = [](const QByteArray& baBytes) {
            QList<QByteArray> lMessages;
            for (qsizetype i = 0; i + 8 <= baBytes.size() && baBytes.mid(i, 4) == QByteArray("DLS\x01", 4);) {
                const qsizetype iLength = qFromBigEndian<quint16>(baBytes.constData() + i + 6);
                lMessages.append(baBytes.mid(i + 4, iLength));
                i += 4 + iLength;
            }
            return lMessages;
        };
        const QList<QByteArray> lSent = framed(baStream.left(kHit)) + framed(baStream.mid(kHit + kHitBytes));
        QCOMPARE(lSent.size(), 69);
        for (const qsizetype iChunk : {qsizetype(1), qsizetype(100), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lSent);
            QCOMPARE(iDropped, kHitBytes);
        }
    }

    // A run of dropped bytes that goes on after its line was written is counted once: the next line says that its
    // bytes continue it.
    void aDropGoingOnAcrossLinesIsCountedOnce()
    {
        DropLineCatcher dropLines;
        qsizetype iBytes = 0;
        int iRuns = 0;
        {
            DltStreamBuffer buffer;
            DltMessage msg;
            dlt_message_init(&msg, 0);
            // Bytes that can start no message (version 0), in two portions of one run.
            buffer.append(QByteArray(200, '\x01'));
            QVERIFY(!buffer.nextMessage(&msg));
            buffer.append(QByteArray(127, '\x01'));
            QVERIFY(!buffer.nextMessage(&msg));
            buffer.endStream();
            QVERIFY(!buffer.nextMessage(&msg));
            dlt_message_free(&msg, 0);
            iBytes = buffer.droppedBytes();
            iRuns = buffer.droppedRuns();
        }
        dropLines.stop();
        QCOMPARE(iBytes, 327);
        QCOMPARE(iRuns, 1);
        QCOMPARE(dropLines.lines().size(), 2);
        qsizetype iLoggedBytes = 0;
        int iLoggedRuns = 0;
        QVERIFY(addUpDropLines(dropLines.lines(), &iLoggedBytes, &iLoggedRuns));
        QCOMPARE(iLoggedBytes, 327);
        QCOMPARE(iLoggedRuns, 1);
    }

    void randomBytesKeepTheBound()
    {
        QRandomGenerator rng(4711);
        DltStreamBuffer buffer;
        DltText text;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        QByteArray baChunk(4096, '\0');
        qsizetype iMaxHeld = 0;
        for (int i = 0; i < 10 * 256; ++i) {
            rng.fillRange(reinterpret_cast<quint32*>(baChunk.data()), baChunk.size() / 4);
            buffer.append(baChunk);
            while (buffer.nextMessage(&msg))
                text.text(msg);
            iMaxHeld = qMax(iMaxHeld, buffer.heldBytes());
            QVERIFY2(buffer.size() <= DltStreamBuffer::kMaxMessage + 4, qPrintable(QString::number(buffer.size())));
        }
        dlt_message_free(&msg, 0);
        QVERIFY(iMaxHeld <= DltStreamBuffer::kMaxMessage + 4 + baChunk.size());
    }

private:
    QString writerRecording(const QString& strMode) { return m_recordings.file(strMode); }

    // Adds up the bytes and runs of the stream buffer's drop lines; false when a line says something else.
    static bool addUpDropLines(const QStringList& lLines, qsizetype* piBytes, int* piRuns)
    {
        static const QRegularExpression s_reCounts(
            QStringLiteral("^DltStreamBuffer: dropped (\\d+) byte\\(s\\) in (\\d+) run\\(s\\) that form no DLT message$"));
        static const QRegularExpression s_reMore(
            QStringLiteral("^DltStreamBuffer: dropped (\\d+) more byte\\(s\\) of the run before, that form no DLT message$"));
        for (const QString& strLine : lLines) {
            const QRegularExpressionMatch match = s_reCounts.match(strLine);
            const QRegularExpressionMatch more = s_reMore.match(strLine);
            // A line counts at least one run, or says that its bytes continue the run of a line before.
            if ((!match.hasMatch() || match.captured(2).toInt() < 1) && !more.hasMatch()) {
                qWarning().noquote() << strLine;
                return false;
            }
            *piBytes += (match.hasMatch() ? match : more).captured(1).toLongLong();
            *piRuns += match.hasMatch() ? match.captured(2).toInt() : 0;
        }
        return true;
    }

    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltDropLines)
#include "tst_dltdroplines.moc"
