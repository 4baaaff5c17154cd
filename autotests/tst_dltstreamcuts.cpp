// One cut message in a DLT stream (an ECU reset, a lost byte) costs the cut message and at most the one behind
// it: streams written by libdlt, bare, behind serial headers or as a recording with storage headers sent as bytes,
// of one ECU, two, or none, with and without messages that carry DLT data, cut at every length near the headers
// and at a seeded share of the lengths in between. Glitches between messages: decoding finds its way back within a
// few messages. Drop lines are counted, not written.
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <QRandomGenerator>
#include <QTest>

#include <utility>

using namespace dltfixture;

class TstDltStreamCuts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The decoder writes a drop line for every cut stream; thousands of them cost more time than the cuts. They are
    // counted instead, and summed up at the end.
    void initTestCase() { DropLineCounter::install(); }
    void cleanupTestCase() { qInfo().noquote() << DropLineCounter::summary(); }

    // One message cut short (an ECU reset, a lost byte): the cut costs the cut message and at most the one after
    // it. Serial headers in front of each message, or storage headers in a recording sent as bytes, mark where
    // messages begin; without them the stream's ECU id does. The cut message may be shown garbled. libdlt writes the
    // messages (268-408 bytes, binary payloads). The session id and the time stamps are set, so every run cuts the
    // same streams: the cut message's announced end falls on a later message's header fields, which may read as a
    // header (the "1" of "ECU1" as a version-1 header, a length from the session id, a message type from the time
    // stamp). Each row cuts one message for each of 256 session ids, whose second-lowest byte takes every value, to
    // a different length each time.
    void oneCutCostsAtMostTheNextMessage_data()
    {
        QTest::addColumn<QString>("strMode");
        QTest::addColumn<QString>("strHeaders"); // in front of each message: "serial", "storage" or "none"
        QTest::newRow("serial headers, extended header") << QStringLiteral("binary-extended") << QStringLiteral("serial");
        QTest::newRow("serial headers, no extended header") << QStringLiteral("binary") << QStringLiteral("serial");
        QTest::newRow("serial headers, no ECU id") << QStringLiteral("binary-noecu") << QStringLiteral("serial");
        QTest::newRow("storage headers, extended header") << QStringLiteral("binary-extended") << QStringLiteral("storage");
        QTest::newRow("storage headers, no extended header") << QStringLiteral("binary") << QStringLiteral("storage");
        QTest::newRow("bare, extended header") << QStringLiteral("binary-extended") << QStringLiteral("none");
        QTest::newRow("bare, no extended header") << QStringLiteral("binary") << QStringLiteral("none");
    }

    void oneCutCostsAtMostTheNextMessage()
    {
        QFETCH(QString, strMode);
        QFETCH(QString, strHeaders);
        constexpr int kMessages = 40;
        constexpr qsizetype kStorage = qsizetype(sizeof(DltStorageHeader));
        const QList<QByteArray> lRecorded = framedMessagesOf(writerRecording(strMode), QStringLiteral("storage")).mid(0, kMessages);
        QCOMPARE(lRecorded.size(), kMessages);
        int iCuts = 0;
        int iWrong = 0;
        QString strFirstWrong;
        for (quint32 uHit = 0; uHit < 256; ++uHit) {
            const quint32 uSessionId = uHit << 8 | ((uHit * 37 + 11) & 0xFF);
            QList<QByteArray> lFramed;
            QList<QByteArray> lSent;
            for (int i = 0; i < kMessages; ++i) {
                // A writer logging as fast as it can: time stamps that hardly change from one message to the next.
                const QByteArray baMessage =
                    withSessionAndTime(lRecorded[i].mid(kStorage), uSessionId, 4470000 + uHit * 4099 + quint32(i) / 8);
                QByteArray baStorage = lRecorded[i].left(kStorage);
                baStorage.replace(4, 8, value<quint32>(1765000000) + value<quint32>(uHit * 3571 % 1000000 + quint32(i) * 11));
                lFramed.append((strHeaders == QLatin1String("storage")  ? baStorage
                                : strHeaders == QLatin1String("serial") ? QByteArray("DLS\x01", 4)
                                                                        : QByteArray())
                               + baMessage);
                lSent.append(baMessage);
            }
            const int iCutMessage = 5 + int(uHit % 30);
            const QByteArray& baCut = lFramed.at(iCutMessage);
            const qsizetype iNextPrefix = lFramed.at(iCutMessage + 1).size() - lRecorded.at(iCutMessage + 1).size() + kStorage;
            // Anywhere, and, where messages carry serial or storage headers, where the announced end falls on the
            // "1" of "ECU1" in the next message's standard header and, where there is one, in its storage header.
            QList<qsizetype> lKept{1 + (uHit * 37 + baCut.size() / 5) % (baCut.size() - 1)};
            if (iNextPrefix > 0)
                lKept += {baCut.size() - iNextPrefix - 7, baCut.size() - 15};
            for (const qsizetype iKept : std::as_const(lKept)) {
                if (iKept < 1 || iKept >= baCut.size())
                    continue;
                QByteArray baStream;
                for (int i = 0; i < kMessages; ++i)
                    baStream += i == iCutMessage ? baCut.left(iKept) : lFramed.at(i);
                const QList<QByteArray> lTexts = messagesOf(baStream);
                ++iCuts;
                if (!costsAtMostTheNext(lTexts, lSent, iCutMessage)) {
                    ++iWrong;
                    if (strFirstWrong.isEmpty())
                        strFirstWrong = QStringLiteral("session id %1, message %2 cut to %3 bytes: %4")
                                            .arg(uSessionId)
                                            .arg(iCutMessage)
                                            .arg(iKept)
                                            .arg(lostAndMadeUp(lTexts, lSent));
                }
            }
        }
        QVERIFY2(iWrong == 0,
                 qPrintable(QStringLiteral("%1 of %2 cuts cost more; first: %3").arg(iWrong).arg(iCuts).arg(strFirstWrong)));
    }

    // In a stream whose messages carry serial or storage headers, the messages behind one must carry them too: a
    // message cut short, at every length, lines up with nothing but the real messages behind it, so chance bytes
    // inside those never let it swallow more than the next. libdlt writes the messages (268-408 bytes, binary
    // payloads, no extended header); two of nine are cut at every length. A message cut 8 bytes short announces an
    // end at the microseconds of the next storage header; those of 0x000c163e read as a header with the stream's
    // ECU id (the storage header's) and a length far past the stream's end, which must neither be taken as the
    // stream's own nor swallow the messages behind it as an unfinished rest.
    void cutAtEveryLengthBehindHeaders_data()
    {
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<qint64>("iMicroseconds"); // in every storage header; -1: as recorded
        QTest::newRow("serial headers") << QStringLiteral("serial") << qint64(-1);
        QTest::newRow("storage headers") << QStringLiteral("storage") << qint64(-1);
        QTest::newRow("storage headers, microseconds like a header")
            << QStringLiteral("storage") << qint64(0x000c163e);
    }

    void cutAtEveryLengthBehindHeaders()
    {
        QFETCH(QString, strHeaders);
        QFETCH(qint64, iMicroseconds);
        const QString strFile = writerRecording(QStringLiteral("binary"));
        QList<QByteArray> lFramed = framedMessagesOf(strFile, strHeaders).mid(0, 9);
        const QList<QByteArray> lMessages = linkMessagesOf(strFile).mid(0, 9);
        QCOMPARE(lFramed.size(), 9);
        if (iMicroseconds >= 0) {
            for (QByteArray& baFramed : lFramed)
                baFramed.replace(8, 4, value<quint32>(quint32(iMicroseconds)));
        }
        QStringList lSent;
        for (const QByteArray& baMessage : lMessages)
            lSent += textsOf(baMessage);
        int iWrong = 0;
        QString strFirstWrong;
        for (int iCutMessage : {3, 4}) {
            const qsizetype iPrefix = lFramed[iCutMessage].size() - lMessages[iCutMessage].size();
            for (qsizetype iKept = 1; iKept < lMessages[iCutMessage].size(); ++iKept) {
                QByteArray baStream;
                for (int i = 0; i < lFramed.size(); ++i)
                    baStream += i == iCutMessage ? lFramed[i].left(iPrefix + iKept) : lFramed[i];
                const QStringList lTexts = textsOf(baStream);
                if (!costsAtMostTheNext(lTexts, lSent, iCutMessage)) {
                    ++iWrong;
                    if (strFirstWrong.isEmpty())
                        strFirstWrong = QStringLiteral("message %1 cut to %2 bytes: %3 shown")
                                            .arg(iCutMessage)
                                            .arg(iKept)
                                            .arg(lTexts.size());
                }
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 cuts cost more; first: %2").arg(iWrong).arg(strFirstWrong)));
    }

    // Every kind of stream of the table, one message cut short at each kind of message, at every length near its
    // headers and at a seeded third of the lengths in between (isTried): the cut
    // costs the cut message and at most the one behind it; the cut one may be shown garbled. The stream is taken
    // from as a link hands it over, before its end is known, and a link that pauses after every message gives the
    // same messages.
    void kindStreamsCutAnywhereCostAtMostTheNext_data() { addStreamKindRows(); }

    void kindStreamsCutAnywhereCostAtMostTheNext()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bCarriers);
        verifyEveryCutCostsAtMostTheNext(kindStream(&m_recordings, strKind, strHeaders, bCarriers));
    }

    // The same for a stream without ECU ids or serial or storage headers from an ECU that has run for days: the time
    // stamp a message cut short reads from the bytes behind its end is as likely to lie behind its clock as ahead.
    void cutsOnALongRunningClockCostAtMostTheNext_data()
    {
        QTest::addColumn<bool>("bCarriers");
        QTest::newRow("plain") << false;
        QTest::newRow("carriers") << true;
    }

    void cutsOnALongRunningClockCostAtMostTheNext()
    {
        QFETCH(bool, bCarriers);
        verifyEveryCutCostsAtMostTheNext(
            kindStream(&m_recordings, QStringLiteral("no ECU ids"), QStringLiteral("none"), bCarriers, 0x3A6F, 0x7F000000));
    }

    // A gateway that has run for hours passing on a recording of an ECU just started: what its carriers carry is
    // logged under the stream's own ECU id, by a session the stream has not seen, on a clock far behind the
    // stream's. Where a cut announces its end inside a carrier, or noise overwrites a carrier's first bytes, what
    // it carried is its payload still, never the stream's messages: the cut costs at most the carrier behind it,
    // the noise only the carrier it hit.
    void carriersOnAClockBehindTheStreamsAreNotShown_data()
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

    void carriersOnAClockBehindTheStreamsAreNotShown()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        // The carried messages' clock starts at 2,000,000 (0.1 ms); the stream's runs near 0x062A0000.
        const KindStream kinds = kindStream(&m_recordings, strKind, strHeaders, true, 0x3A6F, 0x062A4E1F);
        verifyEveryCutCostsAtMostTheNext(kinds);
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
    // after a glitch usually walks. It still costs at most the carrier, and none of what it carried is shown.
    // (Serial headers in front of every message mark the stream's own already.)
    void carriersFullOfMessagesAreNotShown_data()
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

    void carriersFullOfMessagesAreNotShown()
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
                QByteArray baCarried = value<quint32>(quint32(0x2000 + i));
                for (int j = 0; j < 14; ++j) {
                    Header carried;
                    carried.uMcnt = quint8(j);
                    carried.baEcu = "ECU1";
                    carried.iSessionId = 0x2B11;
                    carried.iTimestamp = 2000000 + j * 53;
                    carried.baApid = "WRIT";
                    carried.uNoar = 1;
                    const QByteArray baText(8 + rng.bounded(40), char('a' + j));
                    baCarried += message(carried, argument(DLT_TYPE_INFO_STRG, stringBody(baText)));
                }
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
        verifyEveryCutCostsAtMostTheNext(kinds);
    }

    // A recording sent as bytes whose storage header is cut short, the message behind it lost with it: the next
    // storage header begins inside the cut one's sixteen bytes. Only the cut message is lost, whether the stream's
    // end is known when the decoder reaches it or not (a link hands over bytes long before it ends).
    void storageHeaderCutShortCostsOnlyItsMessage()
    {
        const KindStream stream = kindStream(&m_recordings, QStringLiteral("one ECU"), QStringLiteral("storage"), false);
        QCOMPARE(stream.lMessages.size(), 20);
        for (const int iCut : kindStreamPlaces()) {
            QList<QByteArray> lExpected = stream.lMessages;
            lExpected.removeAt(iCut);
            for (qsizetype iKept = 1; iKept < 16; ++iKept) {
                QByteArray baStream;
                for (int i = 0; i < stream.lFramed.size(); ++i)
                    baStream += i == iCut ? stream.lFramed[i].left(iKept) : stream.lFramed[i];
                QCOMPARE(messagesOf(baStream), lExpected);
                QCOMPARE(messagesOf(QList<QByteArray>{baStream}), lExpected);
            }
        }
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

    // After a cut, messages whose session id the stream has not seen yet are still its own where their clock agrees
    // with the messages behind them: an ECU that resets mid-message starts its clock again near zero, some of its
    // applications with new session ids and some with the ones they had; an application may start right at a cut,
    // or two at once, their messages taking turns. (What a gateway's message cut short carried is told from them by
    // its clock.) Two applications log before the cut, the new ones a burst of four behind it; message 8 is cut at the
    // lengths isTried picks. Where nothing but their header flags marks the new messages (no ECU id, a session id not
    // seen, no serial or storage header), a message cut to its first eight bytes or so reads a length that ends inside
    // the second new message, and costs it too: only the bytes past the cut message's end show that its run breaks, and
    // a complete message does not wait for them (two places of each such row).
    void newSessionsBehindACutAreKept_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<bool>("bReset"); // the clock starts again behind the cut
        QTest::addColumn<bool>("bTwoStart"); // two applications start, each logging every other message
        QTest::addColumn<int>("iKnownWrong"); // cut places that cost one message more
        for (const char* pszKind : {"one ECU", "no ECU ids"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"}) {
                const int iKnownWrong = qstrcmp(pszKind, "no ECU ids") == 0 && qstrcmp(pszHeaders, "none") == 0 ? 2 : 0;
                // Two applications at once matter where session ids are all that tell the stream's messages.
                for (const bool bTwoStart : {false, true}) {
                    if (bTwoStart && qstrcmp(pszKind, "one ECU") == 0)
                        continue;
                    const char* pszStarting = bTwoStart ? "two applications" : "application";
                    QTest::addRow("%s, %s, ECU reset, %s", pszKind, pszHeaders, pszStarting)
                        << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders) << true << bTwoStart
                        << iKnownWrong;
                    QTest::addRow("%s, %s, %s starting", pszKind, pszHeaders, pszStarting)
                        << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders) << false << bTwoStart
                        << iKnownWrong;
                }
            }
        }
    }

    void newSessionsBehindACutAreKept()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bReset);
        QFETCH(bool, bTwoStart);
        QFETCH(int, iKnownWrong);
        const KindStream base = kindStream(&m_recordings, strKind, strHeaders, false);
        QCOMPARE(base.lMessages.size(), 20);
        constexpr int kCut = 8;
        QList<QByteArray> lFramed;
        QList<QByteArray> lSent;
        stamp(base, &lFramed, &lSent, [&](int i) {
            const bool bStarting = i > kCut && i <= kCut + 4;
            const quint32 uSession = bStarting ? (bTwoStart && i % 2 == 0 ? 0x4444 : 0x3333)
                                     : i % 2 == 0 ? 0x1111 : 0x2222;
            return std::pair<quint32, quint32>(uSession, (i > kCut && bReset ? 1000 : 600000) + quint32(i) * 150);
        });
        int iWrong = 0;
        QString strFirstWrong;
        QString strPauseDependent;
        for (qsizetype iKept = 1; iKept < lFramed[kCut].size(); ++iKept) {
            if (!isTried(iKept, lFramed[kCut].size(), quint32(kCut)))
                continue;
            QByteArray baStream;
            for (int i = 0; i < lFramed.size(); ++i)
                baStream += i == kCut ? lFramed[i].left(iKept) : lFramed[i];
            const QList<QByteArray> lShown = messagesOf(QList<QByteArray>{baStream});
            if (!costsAtMostTheNext(lShown, lSent, kCut)) {
                ++iWrong;
                if (strFirstWrong.isEmpty())
                    strFirstWrong = QStringLiteral("cut to %1 bytes: %2").arg(iKept).arg(lostAndMadeUp(lShown, lSent));
            }
            // A link that pauses after every message gives the same messages (a share of the lengths).
            if (iKept % 5 == 0) {
                QList<QByteArray> lPaused = lFramed;
                lPaused[kCut].truncate(iKept);
                if (messagesOf(lPaused) != lShown && strPauseDependent.isEmpty())
                    strPauseDependent = QStringLiteral("cut to %1 bytes: other messages with pauses").arg(iKept);
            }
        }
        QVERIFY2(strPauseDependent.isEmpty(), qPrintable(strPauseDependent));
        QVERIFY2(iWrong <= iKnownWrong,
                 qPrintable(QStringLiteral("%1 cuts cost more; first: %2").arg(iWrong).arg(strFirstWrong)));
        // Uncut, every message is shown, as one piece and message by message.
        QCOMPARE(messagesOf(QList<QByteArray>{lFramed.join()}), lSent);
        QCOMPARE(messagesOf(lFramed), lSent);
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
    // Whether a cut of a message of iSize bytes (its serial or storage header included) to iKept bytes is tried:
    // every length where the cut or the end it announces lands in or near a header (the first and the last 48
    // bytes), and one in three in between, where only payload bytes differ from one length to the next, picked
    // with a fixed seed.
    static bool isTried(qsizetype iKept, qsizetype iSize, quint32 uSeed)
    {
        if (iKept <= 48 || iKept >= iSize - 48)
            return true;
        quint32 uHash = quint32(iKept) * 2654435761u ^ (uSeed * 2246822519u);
        uHash ^= uHash >> 15;
        uHash *= 2246822519u;
        uHash ^= uHash >> 13;
        return uHash % 3 == 0;
    }

    // Messages 2, 3, 4 and 9 of the stream, each cut short at the lengths isTried picks: the cut costs the cut
    // message and at most the next, and a link that pauses after every message gives the same messages.
    static void verifyEveryCutCostsAtMostTheNext(const KindStream& stream)
    {
        QCOMPARE(stream.lTexts.size(), 20);
        int iCuts = 0;
        int iWrong = 0;
        QString strFirstWrong;
        QString strPauseDependent;
        // A message with an extended header, one without in front of a carrier, and the carriers of both ECUs.
        for (const int iCut : {2, 3, 4, 9}) {
            for (qsizetype iKept = 1; iKept < stream.lFramed[iCut].size(); ++iKept) {
                if (!isTried(iKept, stream.lFramed[iCut].size(), quint32(iCut)))
                    continue;
                ++iCuts;
                QByteArray baStream;
                for (int i = 0; i < stream.lFramed.size(); ++i)
                    baStream += i == iCut ? stream.lFramed[i].left(iKept) : stream.lFramed[i];
                const QList<QByteArray> lShown = messagesOf(QList<QByteArray>{baStream});
                // The same messages come out when the link pauses after every message, the cut one complete at
                // a pause (a share of the lengths, to keep the test short).
                if (iKept % 5 == 0) {
                    QList<QByteArray> lPaused;
                    for (int i = 0; i < stream.lFramed.size(); ++i)
                        lPaused.append(i == iCut ? stream.lFramed[i].left(iKept) : stream.lFramed[i]);
                    if (messagesOf(lPaused) != lShown && strPauseDependent.isEmpty())
                        strPauseDependent = QStringLiteral("message %1 cut to %2 bytes").arg(iCut).arg(iKept);
                }
                if (!costsAtMostTheNext(lShown, stream.lMessages, iCut)) {
                    ++iWrong;
                    if (strFirstWrong.isEmpty())
                        strFirstWrong = QStringLiteral("message %1 cut to %2 of %3 bytes: %4")
                                            .arg(iCut)
                                            .arg(iKept)
                                            .arg(stream.lFramed[iCut].size())
                                            .arg(lostAndMadeUp(lShown, stream.lMessages));
                }
            }
        }
        QVERIFY2(iWrong == 0,
                 qPrintable(QStringLiteral("%1 of %2 cuts cost more; first: %3").arg(iWrong).arg(iCuts).arg(strFirstWrong)));
        QVERIFY2(strPauseDependent.isEmpty(), qPrintable(strPauseDependent + QStringLiteral(": other messages with pauses")));
    }

    // The stream's messages with the session id and time stamp stampOf(i) gives the i-th: as the link carries them
    // (*plFramed) and from the standard header on (*plSent).
    template <typename StampOf>
    static void stamp(const KindStream& base, QList<QByteArray>* plFramed, QList<QByteArray>* plSent, StampOf stampOf)
    {
        for (int i = 0; i < base.lMessages.size(); ++i) {
            const auto [uSession, uTime] = stampOf(i);
            const QByteArray baMessage = withSessionAndTime(base.lMessages[i], uSession, uTime);
            plFramed->append(base.lFramed[i].left(base.lFramed[i].size() - base.lMessages[i].size()) + baMessage);
            plSent->append(baMessage);
        }
    }

    // Which sent messages lTexts lacks and how many of them were never sent, for a failure's text.
    template <typename List>
    static QString lostAndMadeUp(const List& lTexts, const List& lSent)
    {
        QStringList lLost;
        for (int i = 0; i < lSent.size(); ++i) {
            if (!lTexts.contains(lSent[i]))
                lLost.append(QString::number(i));
        }
        int iMadeUp = 0;
        for (const auto& text : lTexts)
            iMadeUp += lSent.contains(text) ? 0 : 1;
        return QStringLiteral("%1 shown, lost %2, %3 made up").arg(lTexts.size()).arg(lLost.join(QLatin1Char(','))).arg(iMadeUp);
    }

    // Whether lTexts are the sent texts but the one of the message cut short (iCut) and at most the one behind it;
    // the cut one may be shown garbled, where its length reaches over the start behind it.
    template <typename List>
    static bool costsAtMostTheNext(const List& lTexts, const List& lSent, int iCut)
    {
        List lExpected = lSent;
        lExpected.removeAt(iCut);
        List lWithoutNext = lExpected;
        lWithoutNext.removeAt(iCut);
        List lGarbledShown = lTexts;
        if (lTexts.size() > iCut)
            lGarbledShown.removeAt(iCut);
        return lTexts == lExpected || lTexts == lWithoutNext || lGarbledShown == lExpected
            || lGarbledShown == lWithoutNext;
    }

    QString writerRecording(const QString& strMode) { return m_recordings.file(strMode); }

    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltStreamCuts)
#include "tst_dltstreamcuts.moc"

