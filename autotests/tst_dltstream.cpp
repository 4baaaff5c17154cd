#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <utility>

using namespace dltfixture;

class TstDltStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
    }

    void twoMessagesInOneChunk()
    {
        Header h;
        h.uNoar = 1;
        const QByteArray baA = message(h, argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, QByteArray(1, char(7))));
        h.uMcnt = 1;
        const QByteArray baB = message(h, argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, QByteArray(1, char(8))));
        const QStringList lTexts = textsOf(baA + baB);
        QCOMPARE(lTexts.size(), 2);
        QVERIFY(lTexts[0].endsWith(QStringLiteral(" 7")));
        QVERIFY(lTexts[1].endsWith(QStringLiteral(" 8")));
    }

    void oneMessageCutAtEveryByte_data()
    {
        QTest::addColumn<bool>("bSerialHeader");
        QTest::newRow("plain") << false;
        QTest::newRow("serial header") << true;
    }

    void oneMessageCutAtEveryByte()
    {
        QFETCH(bool, bSerialHeader);
        Header h;
        h.baEcu = "ECU1";
        h.iTimestamp = 12345;
        h.uNoar = 1;
        QByteArray baMessage = message(h, argument(DLT_TYPE_INFO_STRG, stringBody("Hello")));
        if (bSerialHeader)
            baMessage.prepend("DLS\x01", 4);
        const QStringList lWhole = textsOf(baMessage);
        QCOMPARE(lWhole.size(), 1);
        QVERIFY(lWhole[0].endsWith(QStringLiteral(" Hello")));
        for (int i = 1; i < baMessage.size(); ++i) {
            const QStringList lTexts = textsOf(QList<QByteArray>{baMessage.left(i), baMessage.mid(i)});
            QCOMPARE(lTexts, lWhole);
        }
    }

    void wholeFilesDecode_data()
    {
        QTest::addColumn<QString>("strFile");
        QTest::addColumn<int>("iCount");
        QTest::newRow("testfile") << QStringLiteral("testfile.dlt") << 105;
        QTest::newRow("testfile_extended") << QStringLiteral("testfile_extended.dlt") << 111;
    }

    void wholeFilesDecode()
    {
        QFETCH(QString, strFile);
        QFETCH(int, iCount);
        const QByteArray baLink = linkBytesOf(dataFile(strFile));
        QVERIFY(!baLink.isEmpty());
        const QStringList lTexts = textsOf(baLink);
        QCOMPARE(lTexts.size(), iCount);
        // Odd chunk sizes give the same texts.
        const QList<QByteArray> lChunks = chunksOf(baLink, 37);
        QCOMPARE(textsOf(lChunks), lTexts);
        // Every verbose argument of the files can be shown.
        for (const QString& strText : lTexts)
            QVERIFY2(!strText.contains(QStringLiteral(" verbose ")) || !strText.endsWith(QLatin1Char('?')),
                     qPrintable(strText));
    }

    void firstMessageOfTestfile()
    {
        const QStringList lTexts = textsOf(linkBytesOf(dataFile(QStringLiteral("testfile.dlt"))));
        QVERIFY(!lTexts.isEmpty());
        QCOMPARE(lTexts.first(), QStringLiteral("1970/01/01 00:00:00.000000 106590.2650 0 ECU APP CON 0 control "
                                                "request non-verbose 1 [set_default_log_level] 04 72 65 6d 6f"));
        QVERIFY(lTexts.join(QLatin1Char('\n')).contains(QStringLiteral("Hello world")));
    }

    void badInputBeforeGoodMessage_data()
    {
        Header h;
        h.uNoar = 1;
        QTest::addColumn<QByteArray>("baBad");
        QTest::addColumn<bool>("bDropped");
        QByteArray baLenZero = message(h, QByteArray());
        baLenZero[2] = 0;
        baLenZero[3] = 0;
        QTest::newRow("LEN 0") << baLenZero << true;
        QByteArray baShort = message(h, QByteArray());
        baShort[3] = char(13); // extended header announced, 14 bytes of headers
        QTest::newRow("LEN below the headers") << baShort << true;
        Header h2 = h;
        h2.iVersion = 2;
        QTest::newRow("version 2") << message(h2, argument(DLT_TYPE_INFO_UINT | DLT_TYLE_8BIT, "x")) << true;
        QTest::newRow("garbage") << QByteArray("\x00\xff\x13\x99garbage!", 12) << true;
        // A recording's record: passed over, nothing dropped.
        QTest::newRow("storage header") << QByteArray("DLT\x01\x00\x00\x00\x00\x00\x00\x00\x00" "ECU\x00", 16) << false;
    }

    void badInputBeforeGoodMessage()
    {
        QFETCH(QByteArray, baBad);
        QFETCH(bool, bDropped);
        Header h;
        h.uNoar = 1;
        const QByteArray baGood = message(h, argument(DLT_TYPE_INFO_STRG, stringBody("good")));
        DltStreamBuffer buffer;
        DltText text;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        buffer.append(baBad + baGood);
        QStringList lTexts;
        while (buffer.nextMessage(&msg))
            lTexts.append(text.text(msg));
        dlt_message_free(&msg, 0);
        QVERIFY(!lTexts.isEmpty());
        QVERIFY2(lTexts.last().endsWith(QStringLiteral(" good")), qPrintable(lTexts.join(QLatin1Char('|'))));
        QCOMPARE(buffer.size(), 0);
        if (bDropped)
            QVERIFY(buffer.droppedBytes() > 0);
    }

    // A message may carry DLT data: a gateway passing on another link's log, a piece of a recording. libdlt writes
    // 200 non-verbose messages without extended header; every fifth carries four or more messages (300 bytes or
    // more) that libdlt wrote under the same ECU id, each behind a serial header, behind its storage header, or bare.
    // A clean stream shows each message once and nothing of what it carries, as dlt-convert shows the recording,
    // whatever the stream puts in front of its own messages, however it is cut into chunks.
    void messagesCarryingDltDataAreShownWhole_data()
    {
        QTest::addColumn<QString>("strCarried");
        QTest::addColumn<QString>("strHeaders"); // in front of each message of the stream
        for (const char* pszCarried : {"carrier-serial", "carrier-storage", "carrier-bare"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"})
                QTest::addRow("%s, stream headers %s", pszCarried, pszHeaders) << QString::fromLatin1(pszCarried)
                                                                                << QString::fromLatin1(pszHeaders);
        }
    }

    void messagesCarryingDltDataAreShownWhole()
    {
        QFETCH(QString, strCarried);
        QFETCH(QString, strHeaders);
        const QString strFile = writerRecording(strCarried);
        QVERIFY(!strFile.isEmpty());
        const QList<QByteArray> lMessages = linkMessagesOf(strFile);
        QCOMPARE(lMessages.size(), 200);
        QByteArray baStream;
        QStringList lExpected;
        for (const QByteArray& baFramed : framedMessagesOf(strFile, strHeaders))
            baStream += baFramed;
        for (int i = 0; i < lMessages.size(); ++i) {
            // The carriers: no extended header, longer than 256 bytes, the stream's ECU id on what they carry.
            if (i % 5 == 4) {
                QVERIFY(!(lMessages[i].at(0) & DLT_HTYP_UEH));
                QVERIFY(lMessages[i].size() > 256);
                QVERIFY((lMessages[i].at(0) & DLT_HTYP_WEID) && lMessages[i].indexOf(lMessages[i].mid(4, 4), 8) > 0);
            }
            lExpected += textsOf(lMessages[i]);
        }
        QCOMPARE(lExpected.size(), 200);
        const QList<QByteArray> lChunks = chunksOf(baStream, 1000);
        QCOMPARE(textsOf(lChunks), lExpected);
        QCOMPARE(textsOf(baStream), lExpected);
        // dlt-convert shows the recording message for message: the same timestamps, counters, ECU ids, message ids
        // and payload bytes (the first 40 of them).
        if (QStandardPaths::findExecutable(QStringLiteral("dlt-convert")).isEmpty())
            QSKIP("dlt-convert is not installed (scripts/install-deps adds dlt-tools)");
        const QString strDifference = differenceFromDltConvert(strFile, lExpected);
        QVERIFY2(strDifference.isEmpty(), qPrintable(strDifference));
    }

    // Every kind of stream of the table, clean: each message is shown once and nothing is dropped, in one chunk or
    // in many; what a message carries is its payload, whichever ECU sent the message before it.
    void kindStreamsShowEveryMessageOnce_data() { addStreamKindRows(); }

    void kindStreamsShowEveryMessageOnce()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bCarriers);
        const KindStream stream = kindStream(&m_recordings, strKind, strHeaders, bCarriers);
        QCOMPARE(stream.lTexts.size(), 20);
        const QByteArray baStream = stream.lFramed.join();
        const QList<QByteArray> lChunks = chunksOf(baStream, 1000);
        qsizetype iDropped = -1;
        QCOMPARE(textsOf(lChunks, nullptr, &iDropped), stream.lTexts);
        QCOMPARE(iDropped, 0);
        QCOMPARE(textsOf(baStream), stream.lTexts);
    }

    // A trace tool logs the frames it sent: every fifth message carries, right up to its end, copies of the three
    // messages before it as the link carried them, of the same ECU (or without ECU id), session and clock, logged
    // before it or within the same tenth of a millisecond. A message cut short whose announced end falls on a later
    // message looks the same, but what it covers was logged after it: these are payload, and each message is shown
    // once, in one chunk or in many.
    void messagesCarryingTheStreamsOwnEarlierMessagesAreShownWhole_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<bool>("bSameTime"); // the copies carry the carrier's time stamp
        for (const char* pszKind : {"one ECU", "no ECU ids"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"}) {
                for (const bool bSameTime : {false, true}) {
                    QTest::addRow("%s, headers %s%s", pszKind, pszHeaders, bSameTime ? ", same time" : "")
                        << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders) << bSameTime;
                }
            }
        }
    }

    void messagesCarryingTheStreamsOwnEarlierMessagesAreShownWhole()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bSameTime);
        const KindStream stream = kindStream(&m_recordings, strKind, strHeaders, false);
        QCOMPARE(stream.lTexts.size(), 20);
        QByteArray baStream;
        QStringList lExpected;
        for (int i = 0; i < stream.lFramed.size(); ++i) {
            const QByteArray& baMessage = stream.lMessages[i];
            const QByteArray baPrefix = stream.lFramed[i].left(stream.lFramed[i].size() - baMessage.size());
            QByteArray baSent = baMessage;
            if (i % 5 == 4 && !(baMessage.at(0) & DLT_HTYP_UEH)) {
                const int iHeaders = DltStreamBuffer::announcedHeaderSize(quint8(baMessage.at(0)));
                QByteArray baCarried;
                for (int j = i - 3; j < i; ++j) {
                    // kindStream's session id; the carrier's time stamp.
                const int iTime = timestampOffset(quint8(baMessage.at(0)));
                const quint32 uTime = qFromBigEndian<quint32>(baMessage.constData() + iTime);
                const QByteArray baCopy = bSameTime ? withSessionAndTime(stream.lMessages[j], 0x3A6F, uTime)
                                                    : stream.lMessages[j];
                    baCarried += stream.lFramed[j].left(stream.lFramed[j].size() - stream.lMessages[j].size()) + baCopy;
                }
                baSent = baMessage.left(iHeaders) + value<quint32>(0x7001) + baCarried;
                baSent[2] = char(baSent.size() >> 8);
                baSent[3] = char(baSent.size() & 0xFF);
            }
            baStream += baPrefix + baSent;
            lExpected += textsOf(baSent);
        }
        const QList<QByteArray> lChunks = chunksOf(baStream, 700);
        qsizetype iDropped = -1;
        QCOMPARE(textsOf(lChunks, nullptr, &iDropped), lExpected);
        QCOMPARE(iDropped, 0);
        QCOMPARE(textsOf(baStream), lExpected);
    }

    // A gateway's clean stream in which an ECU's clock jumps where a new session starts: an application that
    // starts after its ECU was silent a while (the clock far ahead of the ECU's last message), or an ECU that reset
    // and took long to boot (the clock far behind, yet past what a clock started again shows at first). What a
    // gateway's message carries looks the same, but these are the stream's own: every message is shown, in one
    // piece, as a link hands over its bytes, and with a pause after every message, whether the ECU's other
    // sessions log on or not.
    void anEcusClockJumpingAtANewSessionLosesNothing_data()
    {
        QTest::addColumn<qint64>("iJump");        // of the ECU's clock at the new session (0.1 ms)
        QTest::addColumn<bool>("bOthersGoOn");    // the ECU's sessions seen before log on behind it
        QTest::addColumn<QByteArray>("baPrefix"); // in front of every message
        for (const qint64 iJump : {qint64(200000), qint64(30000000), qint64(-30000000 + 900000)}) {
            for (const bool bOthersGoOn : {false, true}) {
                for (const char* pszPrefix : {"", "DLS\x01"}) {
                    QTest::addRow("clock %+lld, %s%s", iJump, bOthersGoOn ? "others go on" : "alone",
                                  *pszPrefix ? ", serial headers" : "")
                        << iJump << bOthersGoOn << QByteArray(pszPrefix);
                }
            }
        }
    }

    void anEcusClockJumpingAtANewSessionLosesNothing()
    {
        QFETCH(qint64, iJump);
        QFETCH(bool, bOthersGoOn);
        QFETCH(QByteArray, baPrefix);
        // "ECU1" and "ECU2" take turns; from message 20 on "ECU1" logs from a new session on its jumped clock,
        // and, where the others go on, from its first session every fourth message too.
        constexpr quint32 kStart = 30000000;
        QList<QByteArray> lMessages;
        for (int i = 0; i < 60; ++i) {
            const bool bEcu1 = i % 2 == 0;
            const bool bJumped = bEcu1 && i >= 20;
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = bEcu1 ? "ECU1" : "ECU2";
            h.iSessionId = !bEcu1 ? 0x2222 : bJumped && !(bOthersGoOn && i % 4 == 2) ? 0x3333 : 0x1111;
            h.iTimestamp = qint64(kStart) + i * 40 + (bJumped ? iJump : 0);
            h.uNoar = 1;
            h.bExtended = i % 3 != 0;
            const QByteArray baText(20 + (i * 37) % 300, char('A' + i % 26));
            lMessages.append(message(h, h.bExtended ? argument(DLT_TYPE_INFO_STRG, stringBody(baText))
                                                    : value<quint32>(quint32(0x100 + i)) + baText));
        }
        QList<QByteArray> lFramed;
        for (const QByteArray& baMessage : std::as_const(lMessages))
            lFramed.append(baPrefix + baMessage);
        qsizetype iDropped = -1;
        QCOMPARE(messagesOf(QList<QByteArray>{lFramed.join()}, &iDropped), lMessages);
        QCOMPARE(iDropped, 0);
        QCOMPARE(messagesOf(chunksOf(lFramed.join(), 1000)), lMessages);
        QCOMPARE(messagesOf(lFramed, &iDropped), lMessages);
        QCOMPARE(iDropped, 0);
    }

    // Long messages in a row (a file transfer of a recording, in chunks of 40,000 bytes), each carrying short
    // messages of the stream's own ECU and session back to back: two of them reach past what a decision may look
    // at, and each is still shown whole, never what it carries.
    void longMessagesCarryingTheStreamsOwnAreShownWhole_data()
    {
        QTest::addColumn<QByteArray>("baPrefix");
        QTest::newRow("bare") << QByteArray();
        QTest::newRow("serial headers") << QByteArray("DLS\x01", 4);
    }

    void longMessagesCarryingTheStreamsOwnAreShownWhole()
    {
        QFETCH(QByteArray, baPrefix);
        Header h;
        h.baEcu = "ECU1";
        h.iSessionId = 4711;
        h.bExtended = false;
        QByteArray baStream;
        QList<QByteArray> lSent;
        for (int i = 0; i < 6; ++i) {
            h.iTimestamp = 50000 + i * 10;
            QByteArray baCarried = value<quint32>(0x7002);
            while (baCarried.size() < 40000)
                baCarried += baPrefix + message(h, value<quint32>(17) + value<quint32>(quint32(i)));
            const QByteArray baMessage = message(h, baCarried);
            QVERIFY(baMessage.size() > DltStreamBuffer::kMaxHeld / 2);
            baStream += baPrefix + baMessage;
            lSent.append(baMessage);
        }
        const QList<QByteArray> lChunks = chunksOf(baStream, 4096);
        qsizetype iDropped = -1;
        QCOMPARE(messagesOf(lChunks, &iDropped), lSent);
        QCOMPARE(iDropped, 0);
        QCOMPARE(messagesOf(baStream), lSent);
    }

    // A clean stream that pauses between messages: at every pause each complete message has been shown, whatever
    // the messages carry. libdlt writes 3,000 non-verbose messages of 268-408 bytes with binary payloads.
    void completeMessagesShownAtPauses_data()
    {
        QTest::addColumn<QString>("strMode");
        QTest::newRow("no extended header") << QStringLiteral("binary");
        QTest::newRow("no extended header, no ECU id") << QStringLiteral("binary-noecu");
        QTest::newRow("extended header") << QStringLiteral("binary-extended");
    }

    void completeMessagesShownAtPauses()
    {
        QFETCH(QString, strMode);
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("binary.dlt"));
        QVERIFY(writeWithLibdlt(strMode, strFile));
        const QList<QByteArray> lMessages = linkMessagesOf(strFile);
        QCOMPARE(lMessages.size(), 3000);
        DltStreamBuffer buffer;
        DltText text;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        QRandomGenerator rng(5101);
        int iSent = 0;
        int iPauses = 0;
        for (int iShown = 0; iSent < lMessages.size(); ++iPauses) {
            for (int iBurst = 1 + rng.bounded(40); iBurst > 0 && iSent < lMessages.size(); --iBurst)
                buffer.append(lMessages.at(iSent++));
            for (; buffer.nextMessage(&msg); ++iShown) {
                QVERIFY(iShown < iSent);
                QCOMPARE(text.text(msg), textsOf(lMessages.at(iShown)).value(0));
            }
            QVERIFY2(iShown == iSent, qPrintable(QStringLiteral("pause %1: %2 messages sent, %3 shown")
                                                     .arg(iPauses)
                                                     .arg(iSent)
                                                     .arg(iShown)));
        }
        dlt_message_free(&msg, 0);
        QCOMPARE(buffer.size(), 0);
        QCOMPARE(buffer.droppedBytes(), 0);
    }

    // Line noise where an application starts (common on a serial link while an ECU boots): a few random bytes right
    // in front of or right behind the first message of an application that sends neither ECU id nor extended header,
    // among the daemon's messages and two more such applications, or overwriting the start of the message behind
    // it. The first application's first message is the first of its kind the stream shows (a session id not seen
    // yet, among messages with ECU id); it keeps to the daemon's clock and is shown. Only what the noise overwrote
    // may be lost, and the drop lines count exactly that.
    void noiseAtAnApplicationsFirstMessageLosesNoneBehindIt_data()
    {
        QTest::addColumn<int>("iApplication"); // whose first message the noise is next to
        QTest::addColumn<int>("iWhere");       // 0: inserted in front, 1: inserted behind, 2: overwriting the next
        QTest::addColumn<quint32>("uClock");   // the ECU's clock at the first message (0.1 ms)
        QTest::addColumn<QByteArray>("baPrefix");
        static const char* const kWhere[] = {"in front", "behind", "overwriting the next"};
        for (const int iApplication : {0, 2}) {
            for (const int iWhere : {0, 1, 2}) {
                for (const quint32 uClock : {quint32(41000), quint32(0x7F000000)}) {
                    for (const char* pszPrefix : {"", "DLS\x01"}) {
                        QTest::addRow("application %d, noise %s, clock %08x%s", iApplication + 1, kWhere[iWhere],
                                      uClock, *pszPrefix ? ", serial headers" : "")
                            << iApplication << iWhere << uClock << QByteArray(pszPrefix);
                    }
                }
            }
        }
    }

    void noiseAtAnApplicationsFirstMessageLosesNoneBehindIt()
    {
        QFETCH(int, iApplication);
        QFETCH(int, iWhere);
        QFETCH(quint32, uClock);
        QFETCH(QByteArray, baPrefix);
        QList<int> lFirstOf;
        const QList<QByteArray> lMessages = applicationsStartingAmongTheDaemons(uClock, &lFirstOf);
        QVERIFY(lMessages.size() == 150 && !lFirstOf.contains(-1));
        const int iFirst = lFirstOf[iApplication];
        const int iNoiseAt = iFirst + (iWhere == 0 ? 0 : 1);
        DropLineCatcher dropLines;
        QRandomGenerator rng(quint32(7 + iApplication * 3 + iWhere));
        for (int iNoise = 1; iNoise <= 12; ++iNoise) {
            QByteArray baNoise(iNoise, '\0');
            for (char& c : baNoise)
                c = char(rng.bounded(256));
            QByteArray baStream;
            qsizetype iNoiseFrom = 0;
            for (int i = 0; i < lMessages.size(); ++i) {
                if (i == iNoiseAt) {
                    iNoiseFrom = baStream.size();
                    if (iWhere < 2)
                        baStream += baNoise;
                }
                baStream += baPrefix + lMessages[i];
            }
            if (iWhere == 2)
                baStream.replace(iNoiseFrom, iNoise, baNoise);
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iNoise % 2 ? 1000 : 7), &iDropped);
            // The message the noise overwrote is shown as the noise left it, or lost with it; a serial header it
            // overwrote is dropped whatever became of its message.
            QList<QByteArray> lExpected = lMessages;
            qsizetype iExpectedDropped = baStream.size();
            if (iWhere == 2) {
                const QByteArray baLeft = baStream.mid(iNoiseFrom + baPrefix.size(), lMessages[iNoiseAt].size());
                if (lShown.value(iNoiseAt) == baLeft)
                    lExpected[iNoiseAt] = baLeft;
                else
                    lExpected.removeAt(iNoiseAt);
                if (lExpected.size() == lMessages.size() && baStream.mid(iNoiseFrom, baPrefix.size()) != baPrefix)
                    iExpectedDropped += baPrefix.size();
            }
            for (const QByteArray& baMessage : std::as_const(lExpected))
                iExpectedDropped -= baPrefix.size() + baMessage.size();
            QVERIFY2(lShown == lExpected && iDropped == iExpectedDropped,
                     qPrintable(QStringLiteral("%1 bytes of noise: %2 of %3 messages shown, the first %4, %5 bytes dropped")
                                    .arg(iNoise).arg(lShown.size()).arg(lMessages.size())
                                    .arg(lShown.contains(lMessages[iFirst]) ? "shown" : "lost").arg(iDropped)));
        }
    }

    // A gateway's ECU shows itself: a daemon message, then an application's first message without extended header
    // and of a session not seen yet. Noise overwriting the header of that daemon message (its length, ECU id and
    // session id) costs only that message: the application's first message behind, on the stream's clock, is
    // shown, though its ECU id is not the stream's yet and nothing in it can vouch for it.
    void noiseOverAnEcusFirstMessageCostsOnlyThatMessage_data()
    {
        QTest::addColumn<int>("iAt"); // where in the daemon message the noise begins
        QTest::addColumn<QByteArray>("baPrefix");
        for (const int iAt : {2, 3, 4, 8}) {
            QTest::addRow("noise from byte %d", iAt) << iAt << QByteArray();
            QTest::addRow("noise from byte %d, serial headers", iAt) << iAt << QByteArray("DLS\x01", 4);
        }
    }

    void noiseOverAnEcusFirstMessageCostsOnlyThatMessage()
    {
        QFETCH(int, iAt);
        QFETCH(QByteArray, baPrefix);
        const QList<QByteArray> lBinary = framedMessagesOf(writerRecording(QStringLiteral("binary")), QStringLiteral("none"));
        QVERIFY(lBinary.size() >= 40);
        constexpr quint32 kClock = 103503823;
        const auto daemonMessage = [](const char* pszEcu, quint32 uSession, quint32 uTime) {
            Header h;
            h.baEcu = pszEcu;
            h.iSessionId = uSession;
            h.iTimestamp = uTime;
            h.baApid = "DA1";
            h.baCtid = "DC1";
            h.uNoar = 1;
            return message(h, argument(DLT_TYPE_INFO_STRG, stringBody("ApplicationID registered")));
        };
        const auto applicationMessage = [&](int i, const char* pszEcu, quint32 uSession) {
            QByteArray baMessage = withSessionAndTime(lBinary[i], uSession, kClock + quint32(i) * 37);
            baMessage.replace(4, 4, QByteArray(pszEcu, 4));
            return baMessage;
        };
        QList<QByteArray> lMessages;
        for (int i = 0; i < 4; ++i)
            lMessages.append(daemonMessage("ECU1", 0x3F5C, kClock + quint32(i) * 37));
        constexpr int kHit = 4;
        lMessages.append(daemonMessage("ECU2", 0x3F5A, kClock + 4 * 37));
        lMessages.append(applicationMessage(5, "ECU2", 0x3F81));
        for (int i = 6; i < 40; ++i)
            lMessages.append(i % 3 ? applicationMessage(i, "ECU1", 0x3F80) : applicationMessage(i, "ECU2", 0x3F81));
        DropLineCatcher dropLines;
        QRandomGenerator rng(quint32(23 + iAt));
        for (int iNoise = 1; iNoise <= 12; ++iNoise) {
            QByteArray baStream;
            qsizetype iHitAt = 0;
            for (int i = 0; i < lMessages.size(); ++i) {
                if (i == kHit)
                    iHitAt = baStream.size() + baPrefix.size();
                baStream += baPrefix + lMessages[i];
            }
            for (int i = 0; i < iNoise; ++i)
                baStream[iHitAt + iAt + i] = char(rng.bounded(256));
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iNoise % 2 ? 1000 : 7), &iDropped);
            // The message the noise hit is shown as the noise left it, or lost with it.
            QList<QByteArray> lExpected = lMessages;
            const QByteArray baLeft = baStream.mid(iHitAt, lMessages[kHit].size());
            if (lShown.value(kHit) == baLeft)
                lExpected[kHit] = baLeft;
            else
                lExpected.removeAt(kHit);
            qsizetype iExpectedDropped = baStream.size();
            for (const QByteArray& baMessage : std::as_const(lExpected))
                iExpectedDropped -= baPrefix.size() + baMessage.size();
            QVERIFY2(lShown == lExpected && iDropped == iExpectedDropped,
                     qPrintable(QStringLiteral("%1 bytes of noise: %2 of %3 messages shown, the next %4, %5 bytes dropped")
                                    .arg(iNoise).arg(lShown.size()).arg(lMessages.size())
                                    .arg(lShown.contains(lMessages[kHit + 1]) ? "shown" : "lost").arg(iDropped)));
        }
    }

    // A message cut short around where applications start, its announced end on the messages behind, whose
    // payloads hold runs of zero bytes (small counters, padding): the first messages of applications inside what
    // it announced are no sign of a glitch in front of them, so the cut costs the cut message and at most the next
    // one, as anywhere else.
    void aCutNearAnApplicationsStartCostsAtMostTheNext()
    {
        QList<int> lFirstOf;
        QList<QByteArray> lMessages = applicationsStartingAmongTheDaemons(41000, &lFirstOf);
        QVERIFY(lMessages.size() == 150 && !lFirstOf.contains(-1));
        for (QByteArray& baMessage : lMessages) {
            if (!(quint8(baMessage.at(0)) & DLT_HTYP_WEID)) {
                for (qsizetype i = 16; i < baMessage.size(); ++i)
                    baMessage[i] = (i / 8) % 2 ? '\0' : baMessage[i];
            }
        }
        const QSet<QByteArray> sent(lMessages.cbegin(), lMessages.cend());
        DropLineCatcher dropLines;
        int iWrong = 0;
        QString strFirstWrong;
        for (const int iCut : {5, 14, 41, 42, 43}) {
            for (qsizetype iKept = 1; iKept < lMessages[iCut].size(); iKept += 5) {
                QByteArray baStream;
                for (int i = 0; i < lMessages.size(); ++i)
                    baStream += i == iCut ? lMessages[i].left(iKept) : lMessages[i];
                const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, 1000));
                // Every message but the cut one and the one behind it, in order; the cut one may be shown garbled.
                QList<QByteArray> lKept = lMessages;
                lKept.remove(iCut, 2);
                QList<QByteArray> lShownKept;
                int iMadeUp = 0;
                for (const QByteArray& baMessage : lShown) {
                    if (!sent.contains(baMessage))
                        ++iMadeUp;
                    else if (baMessage != lMessages[iCut + 1])
                        lShownKept.append(baMessage);
                }
                if ((lShownKept != lKept || iMadeUp > 1) && iWrong++ == 0)
                    strFirstWrong = QStringLiteral("message %1 cut to %2 bytes: %3 shown").arg(iCut).arg(iKept).arg(lShown.size());
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 wrong, first %2").arg(iWrong).arg(strFirstWrong)));
    }

    void truncatedHeaderWaits()
    {
        Header h;
        h.baEcu = "ECU1";
        h.iTimestamp = 1;
        h.uNoar = 1;
        const QByteArray baMessage = message(h, argument(DLT_TYPE_INFO_BOOL | DLT_TYLE_8BIT, QByteArray(1, '\1')));
        DltStreamBuffer buffer;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        // Standard header complete, extended header cut: nothing yet, nothing dropped.
        buffer.append(baMessage.left(14));
        QVERIFY(!buffer.nextMessage(&msg));
        QCOMPARE(buffer.droppedBytes(), 0);
        buffer.append(baMessage.mid(14));
        QVERIFY(buffer.nextMessage(&msg));
        DltText text;
        QVERIFY(text.text(msg).endsWith(QStringLiteral(" true")));
        dlt_message_free(&msg, 0);
    }

    void clearDropsHalfMessage()
    {
        Header h;
        h.uNoar = 1;
        const QByteArray baA = message(h, argument(DLT_TYPE_INFO_STRG, stringBody("first")));
        const QByteArray baB = message(h, argument(DLT_TYPE_INFO_STRG, stringBody("second")));
        DltStreamBuffer buffer;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        buffer.append(baA.left(baA.size() / 2));
        QVERIFY(!buffer.nextMessage(&msg));
        buffer.clear();
        buffer.append(baB);
        QVERIFY(buffer.nextMessage(&msg));
        DltText text;
        QVERIFY(text.text(msg).endsWith(QStringLiteral(" second")));
        QVERIFY(!buffer.nextMessage(&msg));
        dlt_message_free(&msg, 0);
    }

    void version2FileIsDroppedWithoutReadingPast()
    {
        const QByteArray baBytes = dataBytes(QStringLiteral("testfile-v2.dlt"));
        QVERIFY(!baBytes.isEmpty());
        DltStreamBuffer buffer;
        DltText text;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        for (int i = 0; i < baBytes.size(); i += 5) {
            buffer.append(baBytes.mid(i, 5));
            while (buffer.nextMessage(&msg))
                text.text(msg);
        }
        dlt_message_free(&msg, 0);
        QVERIFY(buffer.droppedRuns() >= 1);
        QVERIFY(buffer.heldBytes() <= baBytes.size());
    }

private:
    QString writerRecording(const QString& strMode) { return m_recordings.file(strMode); }

    // A daemon's stream: its own messages (ECU id, extended header) first and now and then, and three applications
    // that send neither ECU id nor extended header; the second starts after the first, the third later, and all
    // three log in turns on the daemon's clock, which stands at uClock at the first message. *plFirstOf: where each
    // application's first message is.
    QList<QByteArray> applicationsStartingAmongTheDaemons(quint32 uClock, QList<int>* plFirstOf)
    {
        const QList<QByteArray> lBinary = framedMessagesOf(writerRecording(QStringLiteral("binary-noecu")),
                                                           QStringLiteral("none"));
        if (lBinary.size() < 150)
            return {};
        constexpr quint32 kSessions[3] = {0x3A54, 0x3A60, 0x3A71};
        constexpr int kStarts[3] = {3, 6, 40};
        QList<QByteArray> lMessages;
        *plFirstOf = QList<int>(3, -1);
        int iNext = 0;
        for (int i = 0; i < 150; ++i) {
            const quint32 uTime = uClock + quint32(i) * 37;
            QList<int> lLogging;
            for (int iApp = 0; iApp < 3; ++iApp) {
                if (i >= kStarts[iApp])
                    lLogging.append(iApp);
            }
            if (i % 25 < 3 || lLogging.isEmpty()) {
                Header h;
                h.baEcu = "ECU1";
                h.iSessionId = 0x3A40;
                h.iTimestamp = uTime;
                h.baApid = "DA1";
                h.baCtid = "DC1";
                h.uNoar = 1;
                lMessages.append(message(h, argument(DLT_TYPE_INFO_STRG, stringBody("ApplicationID registered"))));
                continue;
            }
            const int iApp = lLogging[i % lLogging.size()];
            if ((*plFirstOf)[iApp] < 0)
                (*plFirstOf)[iApp] = int(lMessages.size());
            lMessages.append(withSessionAndTime(lBinary[iNext++], kSessions[iApp], uTime));
        }
        return lMessages;
    }

    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltStream)
#include "tst_dltstream.moc"
