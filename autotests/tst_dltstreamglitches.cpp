// Glitches in a DLT stream and gateways' messages that carry others: noise between messages (a burst on a serial
// line, an ECU reset), a message carrying DLT data cut short or left unfinished by the stream's end. Decoding finds
// its way back within a few messages, keeps the applications that start behind the noise, and never shows what a
// carrier carried as the stream's messages. Drop lines are counted, not written.
#include "dltcutchecks.h"
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <utility>

using namespace dltfixture;

class TstDltStreamGlitches : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { DropLineCounter::install(); }
    void cleanupTestCase() { qInfo().noquote() << DropLineCounter::summary(); }

    // A gateway that has run for hours passing on a recording of an ECU just started: what its carriers carry is
    // logged under the stream's own ECU id, by a session the stream has not seen, on a clock far behind the
    // stream's. Where a cut announces its end inside a carrier, the cut costs at most its reach, and what the
    // carrier carried may show only in front of the stream's messages behind it; noise over a carrier's first
    // bytes costs only the carrier it hit.
    void carriersOnAClockBehindTheStreamsCostAtMostTheirReach_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strHeaders");
        for (const char* pszKind : {"one ECU", "two ECUs"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"}) {
                QTest::addRow("%s, headers %s", pszKind, pszHeaders)
                    << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders);
            }
        }
    }

    void carriersOnAClockBehindTheStreamsCostAtMostTheirReach()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        // The carried messages' clock starts at 2,000,000 (0.1 ms); the stream's runs near 0x062A0000.
        const KindStream kinds = kindStream(&m_recordings, strKind, strHeaders, true, 0x3A6F, 0x062A4E1F);
        verifyEveryCutCostsAtMost(kinds, CutBound::TheReach);
        const FramedStream stream = framedStream(kinds.lMessages, strHeaders);
        QRandomGenerator rng(7112);
        DamageTally tally;
        // Noise over a carrier's ids, clock and first payload bytes (its length left as it was: a length that
        // noise sets reaches past the end of so short a stream), and over the last bytes of the message before.
        for (const int iCarrier : {4, 9}) {
            const qsizetype iMessageAt = stream.frameStart(iCarrier) + stream.iPrefix;
            const qsizetype iHeaders = DltStreamBuffer::announcedHeaderSize(quint8(kinds.lMessages[iCarrier].at(0)));
            for (qsizetype iAt = iMessageAt + 4 - 12; iAt < iMessageAt + iHeaders + 8; ++iAt) {
                QByteArray baNoise(1 + rng.bounded(12), '\0');
                for (char& c : baNoise)
                    c = char(rng.bounded(256));
                if (iAt < iMessageAt + 4)
                    baNoise = baNoise.left(stream.frameStart(iCarrier) - iAt);
                if (baNoise.isEmpty())
                    continue;
                const DamageCase damage = glitchAt(stream, 0, stream.count(), iAt, Glitch::Overwriting, baNoise);
                tally.add(damage, decodeStream(damage.baBytes, int(iAt % 3), quint32(iAt)));
            }
        }
        QVERIFY2(tally.iWrong == 0 && tally.iDropsWrong == 0, qPrintable(tally.summary()));
    }

    // A gateway's message that carries many short messages of another recording (under the stream's own ECU id,
    // of a session the stream has not seen, on a clock of their own, behind the stream's or ahead of it): a cut
    // that announces its end inside it leaves more of them in front of the stream's next message than a search
    // after a glitch usually walks. It still costs at most its reach, and what the carrier carried may show only
    // in front of the stream's messages behind it. (Serial headers in front of every message mark the stream's
    // own already.)
    void carriersFullOfMessagesCostAtMostTheirReach_data()
    {
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<quint32>("uStreamClock"); // at the first message (0.1 ms); the carried ones' is 2,000,000
        for (const char* pszHeaders : {"none", "storage"}) {
            for (const quint32 uClock : {quint32(0x062A4E1F), quint32(100000)}) {
                QTest::addRow("headers %s, stream clock %08x", pszHeaders, uClock)
                    << QString::fromLatin1(pszHeaders) << uClock;
            }
        }
    }

    void carriersFullOfMessagesCostAtMostTheirReach()
    {
        QFETCH(QString, strHeaders);
        QFETCH(quint32, uStreamClock);
        // Two ECUs taking turns, verbose messages of 60-300 bytes; messages 4 and 9 are carriers of "ECU1" and
        // "ECU2", without extended header, each carrying 14 messages.
        QRandomGenerator rng(7113);
        KindStream kinds;
        for (int i = 0; i < 20; ++i) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = i % 2 == 0 ? "ECU1" : "ECU2";
            h.iSessionId = i % 2 == 0 ? 0x3A6F : 0x3A71;
            h.iTimestamp = uStreamClock + quint32(i) * 37;
            QByteArray baMessage;
            if (i == 4 || i == 9) {
                const QByteArray baCarried = value<quint32>(quint32(0x2000 + i))
                                             + carriedMessages(14, [&rng](int) { return 8 + rng.bounded(40); });
                h.bExtended = false;
                baMessage = message(h, baCarried);
            } else {
                h.uNoar = 1;
                const QByteArray baText(30 + rng.bounded(240), char('A' + i));
                baMessage = message(h, argument(DLT_TYPE_INFO_STRG, stringBody(baText)));
            }
            kinds.lMessages.append(baMessage);
            kinds.lTexts += textsOf(baMessage);
        }
        const FramedStream stream = framedStream(kinds.lMessages, strHeaders);
        for (int i = 0; i < stream.count(); ++i)
            kinds.lFramed.append(stream.frames(i, i + 1));
        QCOMPARE(messagesOf(stream.baBytes), kinds.lMessages);
        verifyEveryCutCostsAtMost(kinds, CutBound::TheReach);
    }

    // The stream ends inside a gateway's message that carries DLT data, of an ECU the stream has not shown yet (one
    // more ECU, or a link joined just before): what it carried is never shown, however the end cuts it, also where
    // the carried messages bear an ECU id the stream knows. Only the messages before it are shown; the rest is
    // dropped. Both ECUs' carriers, each after one message of the other ECU, cut at every length; taken as a link
    // hands the bytes over and with the end known at once.
    void streamEndingInsideACarrierShowsNothingItCarried_data()
    {
        QTest::addColumn<QString>("strHeaders");
        for (const char* pszHeaders : {"none", "serial", "storage"})
            QTest::newRow(pszHeaders) << QString::fromLatin1(pszHeaders);
    }

    void streamEndingInsideACarrierShowsNothingItCarried()
    {
        QFETCH(QString, strHeaders);
        const KindStream stream = kindStream(&m_recordings, QStringLiteral("two ECUs"), strHeaders, true);
        QCOMPARE(stream.lMessages.size(), 20);
        int iWrong = 0;
        QString strFirstWrong;
        for (const int iCarrier : {4, 9}) {
            const QList<QByteArray> lExpected{stream.lMessages.at(iCarrier - 1)};
            const QByteArray& baCarrier = stream.lFramed.at(iCarrier);
            for (qsizetype iKept = 1; iKept < baCarrier.size(); ++iKept) {
                const QByteArray baStream = stream.lFramed.at(iCarrier - 1) + baCarrier.left(iKept);
                qsizetype iDropped = 0;
                const QList<QByteArray> lChunked = messagesOf(chunksOf(baStream, 100), &iDropped);
                if (lChunked == lExpected && messagesOf(baStream) == lExpected && iDropped == iKept)
                    continue;
                if (iWrong++ == 0) {
                    strFirstWrong = QStringLiteral("carrier %1 cut to %2 of %3 bytes: %4 shown, %5 dropped")
                                        .arg(iCarrier).arg(iKept).arg(baCarrier.size()).arg(lChunked.size()).arg(iDropped);
                }
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 wrong; first: %2").arg(iWrong).arg(strFirstWrong)));
    }

    // An application's first message with a glitch right behind it (a burst of noise on the line) is kept, and so
    // are the messages behind the glitch: its session id is new, but its clock is the stream's.
    void firstMessageBeforeAGlitchIsKept_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strHeaders");
        for (const char* pszKind : {"one ECU", "no ECU ids"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"}) {
                QTest::addRow("%s, %s", pszKind, pszHeaders)
                    << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders);
            }
        }
    }

    void firstMessageBeforeAGlitchIsKept()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        const KindStream base = kindStream(&m_recordings, strKind, strHeaders, false);
        QCOMPARE(base.lMessages.size(), 20);
        constexpr int kFirst = 9;
        QList<QByteArray> lFramed;
        QList<QByteArray> lSent;
        stamp(base, &lFramed, &lSent, [&](int i) {
            const quint32 uSession = i == kFirst ? 0x3333 : i % 2 == 0 ? 0x1111 : 0x2222;
            return std::pair<quint32, quint32>(uSession, 600000 + quint32(i) * 150);
        });
        QRandomGenerator rng(9);
        for (int iGlitch = 0; iGlitch < 40; ++iGlitch) {
            QByteArray baGlitch(1 + rng.bounded(12), '\0');
            for (char& c : baGlitch)
                c = char(rng.bounded(256));
            QList<QByteArray> lChunks = lFramed;
            lChunks.insert(kFirst + 1, baGlitch);
            const QByteArray baStream = lChunks.join();
            QVERIFY2(messagesOf(QList<QByteArray>{baStream}) == lSent, baGlitch.toHex().constData());
            QVERIFY2(messagesOf(lChunks) == lSent, baGlitch.toHex().constData());
        }
    }

    // An ECU resets (its clock starts again near zero) and a burst of noise comes right behind the first message on
    // the new clock: the applications that start on it, with session ids the stream has not seen, keep all their
    // messages, the first one too; only the noise is dropped.
    void anEcuResetBehindAGlitchKeepsItsApplications_data() { firstMessageBeforeAGlitchIsKept_data(); }

    void anEcuResetBehindAGlitchKeepsItsApplications()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        const KindStream base = kindStream(&m_recordings, strKind, strHeaders, false);
        QCOMPARE(base.lMessages.size(), 20);
        constexpr int kReset = 9;
        QList<QByteArray> lFramed;
        QList<QByteArray> lSent;
        stamp(base, &lFramed, &lSent, [&](int i) {
            if (i < kReset)
                return std::pair<quint32, quint32>(i % 2 == 0 ? 0x1111 : 0x2222, 600000 + quint32(i) * 150);
            return std::pair<quint32, quint32>(i % 2 == 0 ? 0x3333 : 0x4444, 2500 + quint32(i - kReset) * 150);
        });
        QRandomGenerator rng(17);
        for (int iGlitch = 0; iGlitch < 40; ++iGlitch) {
            QByteArray baGlitch(1 + rng.bounded(12), '\0');
            for (char& c : baGlitch)
                c = char(rng.bounded(256));
            QList<QByteArray> lChunks = lFramed;
            lChunks.insert(kReset + 1, baGlitch);
            const QByteArray baStream = lChunks.join();
            QVERIFY2(messagesOf(QList<QByteArray>{baStream}) == lSent, baGlitch.toHex().constData());
            QVERIFY2(messagesOf(lChunks) == lSent, baGlitch.toHex().constData());
        }
    }

    // Noise overwrites the length of one of the stream's own messages, which then announces an end past where the
    // link ends a few messages later: only that message is lost, the whole messages behind it are all shown. Without
    // ECU ids the garbled message keeps its header flags, so it looks like the stream's own wherever its end falls.
    void aGarbledLengthNearTheStreamsEndCostsOnlyItsMessage_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<bool>("bCarriers");
        for (const char* pszKind : {"one ECU", "two ECUs", "no ECU ids"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"}) {
                for (const bool bCarriers : {false, true}) {
                    QTest::addRow("%s, headers %s%s", pszKind, pszHeaders, bCarriers ? ", carriers" : "")
                        << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders) << bCarriers;
                }
            }
        }
    }

    void aGarbledLengthNearTheStreamsEndCostsOnlyItsMessage()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bCarriers);
        const KindStream stream = kindStream(&m_recordings, strKind, strHeaders, bCarriers);
        QCOMPARE(stream.lMessages.size(), 20);
        for (const int iHit : {12, 15}) {
            QList<QByteArray> lFramed = stream.lFramed;
            const qsizetype iLength = lFramed[iHit].size() - stream.lMessages[iHit].size() + 2;
            for (const char cHigh : {'\x50', '\x9a', '\xf0'}) {
                lFramed[iHit][iLength] = cHigh;
                QList<QByteArray> lExpected = stream.lMessages;
                lExpected.removeAt(iHit);
                const QByteArray baStream = lFramed.join();
                QVERIFY2(messagesOf(QList<QByteArray>{baStream}) == lExpected,
                         qPrintable(QStringLiteral("message %1, length byte %2").arg(iHit).arg(quint8(cHigh))));
                QVERIFY2(messagesOf(chunksOf(baStream, 700)) == lExpected,
                         qPrintable(QStringLiteral("message %1, length byte %2, in pieces").arg(iHit).arg(quint8(cHigh))));
            }
        }
    }

    // A link opened right at a message's start, as a TCP connection to a daemon is, with noise right behind the
    // stream's first message. For some session ids and clocks, chance bytes inside the messages read as a run of
    // messages over the noise: one that reaches right where the link ends, or one inside the first message that
    // lands on the message behind the noise. The first message and all whole ones behind the noise are shown; only
    // the noise and the rest the link's end cuts are dropped. Taken in 100-byte pieces and in one.
    void aGlitchRightBehindTheStreamsFirstMessageCostsNothingElse_data()
    {
        QTest::addColumn<bool>("bEcu");
        QTest::addColumn<quint32>("uSession");
        QTest::addColumn<quint32>("uClock");
        QTest::addColumn<int>("iMessages");
        QTest::addColumn<int>("iRest"); // bytes of the last message the link's end leaves; 0: all of it
        QTest::newRow("ECU id, 4 messages, a rest") << true << 0x003FCB01u << 0xB7A00824u << 4 << 70;
        QTest::newRow("ECU id, 6 messages, a rest") << true << 0x00003FBFu << 0x0379335Eu << 6 << 70;
        QTest::newRow("ECU id, 12 messages") << true << 0x0033246Bu << 0x0108CCEAu << 12 << 0;
        QTest::newRow("ECU id, 12 messages, a rest") << true << 0x0033246Bu << 0x0108CCEAu << 12 << 70;
        QTest::newRow("ECU id, 4 messages, other values") << true << 0x00004EA0u << 0x1C07252Bu << 4 << 70;
        QTest::newRow("no ECU id, 4 messages, a rest") << false << 0x00262429u << 0x01B657BBu << 4 << 70;
        QTest::newRow("no ECU id, 4 messages, a rest, a clock near zero") << false << 0x003E3F59u << 0x00403628u << 4
                                                                          << 70;
        QTest::newRow("no ECU id, 12 messages") << false << 0x001537CCu << 0x010841B0u << 12 << 0;
    }

    void aGlitchRightBehindTheStreamsFirstMessageCostsNothingElse()
    {
        QFETCH(bool, bEcu);
        QFETCH(quint32, uSession);
        QFETCH(quint32, uClock);
        QFETCH(int, iMessages);
        QFETCH(int, iRest);
        QList<QByteArray> lMessages =
            framedMessagesOf(m_recordings.file(QStringLiteral("binary")), QStringLiteral("none")).mid(0, iMessages);
        QCOMPARE(lMessages.size(), iMessages);
        for (int i = 0; i < iMessages; ++i) {
            if (!bEcu)
                lMessages[i] = withoutEcuId(lMessages[i]);
            lMessages[i] = withSessionAndTime(lMessages[i], uSession, uClock + 3 * quint32(i));
        }
        const QByteArray baGlitch("\x00\x01\x02", 3);
        QByteArray baStream = lMessages.first() + baGlitch + lMessages.mid(1).join();
        QList<QByteArray> lExpected = lMessages;
        if (iRest > 0) {
            baStream.chop(lMessages.last().size() - iRest);
            lExpected.removeLast();
        }
        for (const qsizetype iChunk : {qsizetype(100), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lExpected);
            QCOMPARE(iDropped, baGlitch.size() + iRest);
        }
    }

    // Noise from a live capture of a gateway of three ECUs with extended headers: eight bytes overwrote the ids of
    // the stream's first message, a daemon's control message. Behind it its time stamp reads as a header with an ECU
    // id that is no name, whose length lands right on the fifth message. At most the message hit is lost; the
    // messages it covers are shown. Taken as a link hands the bytes over and in one piece.
    void noiseOverTheStreamsFirstMessageCostsAtMostIt()
    {
        const QByteArray baStream = dataBytes(QStringLiteral("noise-over-a-first-message.bin"));
        QVERIFY(!baStream.isEmpty());
        const QList<QByteArray> lSent = messagesByLength(baStream);
        QCOMPARE(lSent.size(), 12);
        for (const qsizetype iChunk : {qsizetype(100), qsizetype(1000), baStream.size()}) {
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iChunk));
            QVERIFY2(lShown == lSent || lShown == lSent.mid(1), qPrintable(QString::number(iChunk)));
        }
    }

    // Noise from a live capture of applications without ECU id across a daemon restart: six bytes inserted one byte
    // into the sixteenth message. Behind the noise its payload reads as a header with the stream's header flags, a
    // session id none of its messages carried and a time stamp far off their clock, whose length lands right on the
    // 26th message: over ten of the stream's own, which lie inside it. Whatever it is taken for (a chance header,
    // or a message another one carries), only the message hit is lost. Taken as a link hands the bytes over, in
    // single bytes and in one piece.
    void noiseOverARunOfTheStreamsOwnCostsOnlyTheMessageHit()
    {
        const QByteArray baStream = dataBytes(QStringLiteral("noise-over-a-run-of-the-streams-own.bin"));
        QVERIFY(!baStream.isEmpty());
        const QList<QByteArray> lSent = messagesByLength(QByteArray(baStream).remove(4947, 6));
        QCOMPARE(lSent.size(), 31);
        QList<QByteArray> lExpected = lSent;
        lExpected.removeAt(15);
        for (const qsizetype iChunk : {qsizetype(1), qsizetype(100), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lExpected);
            QCOMPARE(iDropped, lSent.at(15).size() + 6);
        }
    }

    // Noise from a live capture of a gateway of three ECUs: nine bytes inserted ten bytes into the stream's first
    // message. Behind them its time stamp reads as a header without ECU id whose length lands right on the sixth
    // message, over a run of real messages with ECU ids whose sessions those behind do not share. Only the message
    // hit is lost. Taken as a link hands the bytes over and in one piece.
    void noiseInsideTheStreamsFirstMessageCostsOnlyIt()
    {
        const QByteArray baStream = dataBytes(QStringLiteral("noise-inside-a-first-message.bin"));
        QVERIFY(!baStream.isEmpty());
        const QList<QByteArray> lSent = messagesByLength(QByteArray(baStream).remove(10, 9));
        QCOMPARE(lSent.size(), 14);
        for (const qsizetype iChunk : {qsizetype(100), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lSent.mid(1));
            QCOMPARE(iDropped, lSent.first().size() + 9);
        }
    }

    // Noise right in front of an application's first messages on a gateway's second ECU (non-verbose, without
    // extended header, a session id the stream has not seen, on the ECU's clock), with one of that ECU's messages
    // that carry DLT data a few messages behind: what the carrier holds lines up inside it and ends on its end, and
    // is no sign that the walk behind the application's messages ran through chance bytes. Only the noise is lost.
    // (In a live capture, a byte inserted there cost the application's four messages.)
    void noiseAtAnApplicationsStartKeepsItsMessagesBeforeACarrier_data()
    {
        QTest::addColumn<int>("iCarrierBehind"); // messages between the application's first and the carrier
        QTest::addColumn<int>("iNoise");
        for (const int iBehind : {4, 5, 7, 9}) {
            for (const int iNoise : {1, 8})
                QTest::addRow("carrier %d behind, %d byte(s) of noise", iBehind, iNoise) << iBehind << iNoise;
        }
    }

    void noiseAtAnApplicationsStartKeepsItsMessagesBeforeACarrier()
    {
        QFETCH(int, iCarrierBehind);
        QFETCH(int, iNoise);
        // ECU1 and ECU2 log verbose messages taking turns; at message 6 an application of ECU2 starts, logging four
        // non-verbose messages in a row; then it and a new application of ECU1 take turns, the one of ECU2
        // carrying DLT data once.
        constexpr int kFirst = 6;
        QList<QByteArray> lMessages;
        quint32 uClock = 0x19038000;
        const auto verbose = [&](const char* pszEcu, int i) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = pszEcu;
            // Behind the application's start, applications the stream has not shown yet.
            if (i < kFirst)
                h.iSessionId = pszEcu == QByteArrayView("ECU1") ? 0x2326 : 0x2324;
            else
                h.iSessionId = pszEcu == QByteArrayView("ECU1") ? 0x2328 : 0x2329;
            h.iTimestamp = uClock += 97;
            h.uNoar = 1;
            return message(h, argument(DLT_TYPE_INFO_STRG, stringBody(QByteArray(40 + 3 * i, 'v'))));
        };
        // The new application of ECU2, non-verbose: its message id, then the payload.
        const auto nonVerbose = [&](int i, quint32 uStep, quint32 uMessageId, const QByteArray& baPayload) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = "ECU2";
            h.iSessionId = 0x2329;
            h.iTimestamp = uClock += uStep;
            h.bExtended = false;
            return message(h, value<quint32>(uMessageId) + baPayload);
        };
        for (int i = 0; i < kFirst; ++i)
            lMessages.append(verbose(i % 2 ? "ECU2" : "ECU1", i));
        for (int j = 0; j < 4; ++j)
            lMessages.append(nonVerbose(j, 61, 0x7D0 + j, QByteArray(42, char(0x28 + j))));
        for (int i = kFirst + 4; i < kFirst + 24; ++i) {
            if (i == kFirst + iCarrierBehind)
                lMessages.append(nonVerbose(i, 97, 0x2009, carriedMessages(3, [](int j) { return 20 + j; })));
            else
                lMessages.append(verbose(i % 2 ? "ECU2" : "ECU1", i));
        }
        QRandomGenerator rng(quint32(2329 + iCarrierBehind * 16 + iNoise));
        QByteArray baNoise(iNoise, '\0');
        for (char& c : baNoise)
            c = char(rng.bounded(256));
        const QByteArray baStream = lMessages.mid(0, kFirst).join() + baNoise + lMessages.mid(kFirst).join();
        for (const qsizetype iChunk : {qsizetype(37), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lMessages);
            QCOMPARE(iDropped, qsizetype(iNoise));
        }
    }

    // Noise inside the first of two non-verbose messages of one length in a row (a gateway's second ECU, without
    // extended header): the last byte of its ECU id and its session id then read as a header without ECU id
    // whose length lands right on the end of the second. A header like none of the stream's, without ECU id,
    // carries nothing: the second is the stream's own and is shown; only the message hit is lost. Rows around it
    // vary where the noise goes, the ECU id and where the chance header's length lands.
    void noiseBeforeTheNextOfOneLengthCostsOnlyTheMessageHit_data()
    {
        QTest::addColumn<QByteArray>("baEcu");
        QTest::addColumn<quint32>("uSession");
        QTest::addColumn<int>("iSecond"); // bytes of the second message's payload
        QTest::addColumn<bool>("bOverwrite");
        QTest::addColumn<int>("iAt");     // where the noise goes in the message hit
        QTest::addColumn<QByteArray>("baNoise");
        const QByteArray baEight = QByteArray::fromHex("4b92a5e4918a99a5");
        // 62-byte messages: the chance header seven bytes in reads 0x0075 = 55 + 62 as its length.
        QTest::newRow("inserted into the length") << QByteArray("ECU2") << 0x75F8u << 42 << false << 2 << baEight;
        QTest::newRow("overwriting the length") << QByteArray("ECU2") << 0x75F8u << 42 << true << 2
                                                << QByteArray::fromHex("9a5e");
        QTest::newRow("inserted in front, hitting nothing") << QByteArray("ECU2") << 0x75F8u << 42 << false << 0 << baEight;
        QTest::newRow("an ECU id ending in 0") << QByteArray("ECU0") << 0x75F8u << 42 << false << 2 << baEight;
        // The chance header lands inside the second message, or behind it: no run lines up from it.
        QTest::newRow("a longer second") << QByteArray("ECU2") << 0x75F8u << 50 << false << 2 << baEight;
        QTest::newRow("another session") << QByteArray("ECU2") << 0x7AF8u << 42 << false << 2 << baEight;
    }

    void noiseBeforeTheNextOfOneLengthCostsOnlyTheMessageHit()
    {
        QFETCH(QByteArray, baEcu);
        QFETCH(quint32, uSession);
        QFETCH(int, iSecond);
        QFETCH(bool, bOverwrite);
        QFETCH(int, iAt);
        QFETCH(QByteArray, baNoise);
        // ECU1 and the gateway's ECU take turns logging verbose messages; then the gateway's ECU logs two
        // non-verbose ones, and the turns go on.
        constexpr int kHit = 6;
        QList<QByteArray> lMessages;
        quint32 uClock = 0x1E2D3A1E;
        const auto verbose = [&](const QByteArray& baFrom, int i) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = baFrom;
            h.iSessionId = baFrom == "ECU1" ? 0x75F5 : 0x75F3;
            h.iTimestamp = uClock += 97;
            h.uNoar = 1;
            return message(h, argument(DLT_TYPE_INFO_STRG, stringBody(QByteArray(40 + 3 * i, 'v'))));
        };
        const auto nonVerbose = [&](int i, int iPayload) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = baEcu;
            h.iSessionId = uSession;
            h.iTimestamp = uClock += 61;
            h.bExtended = false;
            return message(h, value<quint32>(0x7D0 + quint32(i)) + QByteArray(iPayload, char(0x28 + i)));
        };
        for (int i = 0; i < kHit; ++i)
            lMessages.append(verbose(i % 2 ? baEcu : QByteArray("ECU1"), i));
        lMessages.append(nonVerbose(kHit, 42));
        lMessages.append(nonVerbose(kHit + 1, iSecond));
        for (int i = kHit + 2; i < kHit + 20; ++i)
            lMessages.append(verbose(i % 2 ? baEcu : QByteArray("ECU1"), i));
        QByteArray baHit = lMessages[kHit];
        if (bOverwrite)
            baHit.replace(iAt, baNoise.size(), baNoise);
        else
            baHit.insert(iAt, baNoise);
        const QByteArray baStream = lMessages.mid(0, kHit).join() + baHit + lMessages.mid(kHit + 1).join();
        // Noise in front of the message hits nothing.
        const bool bInFront = iAt == 0 && !bOverwrite;
        QList<QByteArray> lExpected = lMessages;
        if (!bInFront)
            lExpected.removeAt(kHit);
        for (const qsizetype iChunk : {qsizetype(37), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lExpected);
            QCOMPARE(iDropped, bInFront ? baNoise.size() : baHit.size());
        }
    }

    // A stream of short messages of one application, one of them cut five bytes short. Read whole, the cut message
    // takes the next one's first bytes; five bytes further its session id and time stamp read as a header without
    // ECU id, and its application and context ids, read a few bytes off, as an extended header that vouches for
    // itself. Where messages are this short its length lands on one of them often, and its run lines up: after a
    // glitch, such a header covering a run of the stream's own messages is stray, and the cut costs at most itself
    // and the next, not the thousand messages the header would cover.
    void aChanceHeaderBehindACutSwallowsNoneOfTheShortMessagesItCovers_data()
    {
        QTest::addColumn<int>("iLanding"); // where the chance header's length ends, in messages behind the next
        QTest::addColumn<int>("iOff");     // bytes past that message's start
        QTest::newRow("on a message 990 behind") << 990 << 0;
        QTest::newRow("on a message 100 behind") << 100 << 0;
        QTest::newRow("inside a message 990 behind") << 990 << 30;
    }

    void aChanceHeaderBehindACutSwallowsNoneOfTheShortMessagesItCovers()
    {
        QFETCH(int, iLanding);
        QFETCH(int, iOff);
        // A verbose message of the libdlt writer, and the 75 bytes the cut leaves of another, as a daemon forwarded
        // them (the cut bytes are made up).
        const QByteArray baShort = QByteArray::fromHex(
            "3d01003d454355310002fc29aced3d7a3104575249544354583142000000d20411000000018300000000409643000200000a006c"
            "696e650a6665656400");
        const QByteArray baCut = QByteArray::fromHex(
            "3d000050454355310001d830aced4305410357524954435458312308000006000100636f756e7400002a00000083080000060002"
            "00726174696f00730000002040000a0000020005006e61") + QByteArray(5, '\0');
        QCOMPARE(baShort.size(), 61);
        QCOMPARE(baCut.size(), 80);
        // The chance header starts 11 bytes into the next message; its length is bytes 13 and 14 of it.
        QByteArray baNext = baShort;
        const int iLength = int(baShort.size()) * iLanding - 11 + iOff;
        baNext[13] = char(iLength >> 8);
        baNext[14] = char(iLength & 0xFF);
        const auto shortMessage = [&](int i) {
            QByteArray ba = baShort;
            ba[1] = char(i);
            return ba;
        };
        constexpr int kCut = 20;
        QList<QByteArray> lMessages;
        for (int i = 0; i < kCut; ++i)
            lMessages.append(shortMessage(i));
        lMessages.append(baCut);
        lMessages.append(baNext);
        for (int i = 0; i < 1200; ++i)
            lMessages.append(shortMessage(i));
        const FramedStream stream = framedStream(lMessages, QStringLiteral("none"));
        const DamageCase damage = cutAt(stream, 0, stream.count(), kCut, baCut.size() - 5);
        DamageTally tally;
        for (int iChunking = 0; iChunking < 3; ++iChunking)
            tally.add(damage, decodeStream(damage.baBytes, iChunking, quint32(iLanding + iOff)));
        QVERIFY2(tally.iWrong == 0 && tally.iDropsWrong == 0, qPrintable(tally.summary()));
    }

    // Messages written by libdlt, many times over, with glitches between them: decoding finds its way back
    // within a few messages and shows nothing that was not sent.
    void resynchronisesAfterGlitches_data()
    {
        QTest::addColumn<QList<QByteArray>>("lGlitches");
        QTest::addColumn<int>("iCutMessages"); // glitches more: the start of a message, its rest never sent
        QTest::addColumn<QByteArray>("baCutEcu"); // the ECU id the cut messages carry; empty: their own
        QTest::addColumn<bool>("bStorageHeaders"); // the recording's own storage headers stay in
        QTest::addColumn<int>("iMaxLost");
        QTest::addColumn<int>("iMaxBogus"); // messages shown that were never sent
        QTest::newRow("a recording sent as bytes") << QList<QByteArray>() << 0 << QByteArray() << true << 0 << 0;
        QTest::newRow("one storage header")
            << QList<QByteArray>{QByteArray("DLT\x01\x10\x20\x30\x40\x00\x00\x00\x00" "ECU1", 16)} << 0
            << QByteArray() << false << 0 << 0;
        // Version 1, extended header, ECU id, session id and time stamp announced, 65535 bytes long.
        QTest::newRow("one header announcing 65535 bytes")
            << QList<QByteArray>{QByteArray("\x3d\x00\xff\xff" "ECU1" "\x00\x00\x00\x01" "\x00\x00\x00\x02", 16)}
            << 0 << QByteArray() << false << 2 << 0;
        // Short runs of random bytes now and then, several patterns. A run may hold what passes for a header
        // whose length ends on a real message far behind, or a message may hold one whose length reaches past
        // the run: decoding must neither let it swallow what it covers nor drop the message before the run.
        // libdlt stamps the messages with the time they are written, so the stream differs from run to run;
        // 400 streams of 597 runs each lost nothing and showed nothing that was not sent.
        const auto garbageRuns = [](quint32 uSeed, int iCount) {
            QRandomGenerator rng(uSeed);
            QList<QByteArray> lRuns;
            for (int i = 0; i < iCount; ++i) {
                QByteArray baRun(1 + rng.bounded(12), '\0');
                for (char& c : baRun)
                    c = char(rng.bounded(256));
                lRuns.append(baRun);
            }
            return lRuns;
        };
        for (quint32 uSeed : {44u, 45u, 46u, 47u, 48u}) {
            QTest::addRow("60 short garbage runs, one in 100 messages, pattern %u", uSeed)
                << garbageRuns(uSeed, 60) << 0 << QByteArray() << false << 0 << 0;
        }
        QTest::newRow("597 short garbage runs, one in 10 messages")
            << garbageRuns(44, 597) << 0 << QByteArray() << false << 0 << 0;
        // A message cut short (a peer leaving mid-message): the messages behind it are not swallowed. Where its
        // length ends inside the next message, that one may be lost with it, or the cut one shown garbled (in
        // 200 streams at most 9 lost and 8 shown).
        QTest::newRow("60 messages cut short, one in 100")
            << QList<QByteArray>() << 60 << QByteArray() << false << 20 << 15;
        QTest::newRow("60 messages of another ECU cut short, one in 100")
            << QList<QByteArray>() << 60 << QByteArray("ZZZZ") << false << 20 << 15;
        // A header whose own fields look right, under an ECU id the stream does not use, or none, announcing
        // 65535 bytes: the messages it covers line up, whatever its id.
        const auto strayHeader = [](const QByteArray& baEcu, quint8 uMsin) {
            Header h;
            h.baEcu = baEcu;
            h.iTimestamp = 7;
            h.uMsin = uMsin;
            QByteArray ba = message(h, QByteArray());
            ba[2] = char(0xFF);
            ba[3] = char(0xFF);
            return ba;
        };
        QTest::newRow("a stray header of another ECU over 64 KiB")
            << QList<QByteArray>{strayHeader("ZZZZ", 0x41)} << 0 << QByteArray() << false << 0 << 0;
        QTest::newRow("a stray header without ECU id over 64 KiB")
            << QList<QByteArray>{strayHeader(QByteArray(), 0x41)} << 0 << QByteArray() << false << 0 << 0;
        // Bursts of one to four bare headers, each with a random ECU id, message type and length.
        QList<QByteArray> lBursts;
        QRandomGenerator rngBursts(5102);
        for (int i = 0; i < 30; ++i) {
            QByteArray baBurst;
            for (int j = 0, iCount = 1 + rngBursts.bounded(4); j < iCount; ++j) {
                QByteArray baEcu(4, '\0');
                for (char& c : baEcu)
                    c = char('A' + rngBursts.bounded(26));
                // Verbose, any of the four message types, one of its first three subtypes.
                const int iType = rngBursts.bounded(4);
                const int iSubtype = 1 + rngBursts.bounded(3);
                QByteArray baHeader = strayHeader(baEcu, quint8(0x01 | iType << 1 | iSubtype << 4));
                const quint16 uLength = quint16(baHeader.size() + rngBursts.bounded(65536 - int(baHeader.size())));
                baHeader[2] = char(uLength >> 8);
                baHeader[3] = char(uLength & 0xFF);
                baBurst += baHeader;
            }
            lBursts.append(baBurst);
        }
        QTest::newRow("30 bursts of bare headers with random ids") << lBursts << 0 << QByteArray() << false << 0 << 0;
    }

    void resynchronisesAfterGlitches()
    {
        QFETCH(QList<QByteArray>, lGlitches);
        QFETCH(int, iCutMessages);
        QFETCH(QByteArray, baCutEcu);
        QFETCH(bool, bStorageHeaders);
        QFETCH(int, iMaxLost);
        QFETCH(int, iMaxBogus);
        // The pool: every message the libdlt test writer writes, each with its storage header as recorded.
        QTemporaryDir dir;
        QList<QByteArray> lMessages;
        QList<QByteArray> lRecords;
        for (const QString& strMode : {QStringLiteral("verbose"), QStringLiteral("nonverbose"), QStringLiteral("named"),
                                       QStringLiteral("text")}) {
            const QString strFile = dir.filePath(strMode + QStringLiteral(".dlt"));
            QVERIFY(writeWithLibdlt(strMode, strFile));
            QFile file(strFile);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray baRecording = file.readAll();
            qsizetype iPos = 0;
            for (const QByteArray& baMessage : linkMessagesOf(strFile)) {
                const qsizetype iRecord = qsizetype(sizeof(DltStorageHeader)) + baMessage.size();
                QCOMPARE(baRecording.mid(iPos + sizeof(DltStorageHeader), baMessage.size()), baMessage);
                lRecords.append(baRecording.mid(iPos, iRecord));
                lMessages.append(baMessage);
                iPos += iRecord;
            }
        }
        QVERIFY(lMessages.size() >= 10);
        QStringList lSent;
        for (const QByteArray& baMessage : std::as_const(lMessages))
            lSent += textsOf(baMessage);
        QCOMPARE(lSent.size(), lMessages.size());

        // 6000 messages picked from the pool at random, the glitches spread evenly between them.
        constexpr int kTotal = 6000;
        QRandomGenerator rng(4404);
        QByteArray baStream;
        const int iGlitches = int(lGlitches.size()) + iCutMessages;
        const int iEvery = iGlitches == 0 ? kTotal : qMax(1, kTotal / (iGlitches + 1));
        int iGlitch = 0;
        for (int i = 0; i < kTotal; ++i) {
            if (i > 0 && i % iEvery == 0 && iGlitch < iGlitches) {
                if (iGlitch < lGlitches.size()) {
                    baStream += lGlitches.at(iGlitch);
                } else {
                    QByteArray baCut = lMessages.at(int(rng.bounded(quint32(lMessages.size()))));
                    if (!baCutEcu.isEmpty()) {
                        QVERIFY(baCut.at(0) & DLT_HTYP_WEID);
                        baCut.replace(4, 4, baCutEcu);
                    }
                    baStream += baCut.left(1 + rng.bounded(int(baCut.size()) - 1));
                }
                ++iGlitch;
            }
            const int iPick = int(rng.bounded(quint32(lMessages.size())));
            baStream += bStorageHeaders ? lRecords.at(iPick) : lMessages.at(iPick);
        }
        QCOMPARE(iGlitch, iGlitches);
        const int iTotal = kTotal;

        const QList<QByteArray> lChunks = chunksOf(baStream, 1000);
        const QStringList lTexts = textsOf(lChunks);
        int iDecoded = 0;
        int iBogus = 0;
        for (const QString& strText : lTexts) {
            if (lSent.contains(strText))
                ++iDecoded;
            else
                ++iBogus;
        }
        const QString strCounts = QStringLiteral("%1 of %2 decoded, %3 not sent").arg(iDecoded).arg(iTotal).arg(iBogus);
        QVERIFY2(iDecoded >= iTotal - iMaxLost && iDecoded <= iTotal, qPrintable(strCounts));
        QVERIFY2(iBogus <= iMaxBogus, qPrintable(strCounts));
    }

private:
    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltStreamGlitches)
#include "tst_dltstreamglitches.moc"
