// One cut message in a DLT stream (an ECU reset, a lost byte) costs the cut message and at most the one behind
// it: streams written by libdlt, bare, behind serial headers or as a recording with storage headers sent as bytes,
// of one ECU, two, or none, with and without messages that carry DLT data, cut at every length near the headers
// and at a seeded share of the lengths in between; gateways whose messages carry others' on a clock of their own.
// Every kind of stream of the table cut at each kind of message is in tst_dltkindcuts. Drop lines are counted, not
// written.
#include "dltcutchecks.h"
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

    // A message cut short costs only itself behind serial or storage headers, and at most the next in a bare stream,
    // also where the next message, or the one behind it, is the first message of an ECU the stream has not shown (a
    // daemon's own message among applications that log without ECU id). Behind headers, the header right behind a
    // message of the stream's own says where the next begins, whatever that looks like. In a bare stream the daemon's
    // message, vouching for itself with its ECU id and extended header on the applications' clock, is one of the
    // stream's sources: a message in front of it lines up after the cut, and it starts the run inside the cut one
    // that shows it cut short. Cut at every length past its headers, short of where its announced end would fall
    // inside the next message's serial or storage header: that costs the next message too, and the new ECU's
    // message behind may then pass for what a gateway's message carried (held by the capture tests' ceiling).
    // Taken in one piece and in pieces.
    void aCutCostsAtMostTheNextBeforeANewEcu_data()
    {
        QTest::addColumn<QString>("strHeaders");
        QTest::addColumn<int>("iDaemonBehind");
        for (const char* pszHeaders : {"none", "serial", "storage"}) {
            for (const int iBehind : {1, 2}) {
                QTest::addRow("%s, daemon's message %s", pszHeaders, iBehind == 1 ? "next" : "after next")
                    << QString::fromLatin1(pszHeaders) << iBehind;
            }
        }
    }

    void aCutCostsAtMostTheNextBeforeANewEcu()
    {
        QFETCH(QString, strHeaders);
        QFETCH(int, iDaemonBehind);
        // Applications without ECU id and extended header on a clock near 0x7F000000; message 8 is cut, the one
        // iDaemonBehind behind it is the daemon's, with ECU id "ECU4" and an extended header.
        constexpr int kCut = 8;
        QRandomGenerator rng(7114);
        QList<QByteArray> lMessages;
        for (int i = 0; i < 16; ++i) {
            Header h;
            h.uMcnt = quint8(i);
            h.iTimestamp = 0x7F001D00 + i * 11;
            if (i == kCut + iDaemonBehind) {
                h.baEcu = "ECU4";
                h.iSessionId = 0x44C8;
                h.uNoar = 1;
                h.baApid = "DLTD";
                h.baCtid = "INTM";
                lMessages.append(message(h, argument(DLT_TYPE_INFO_STRG, stringBody("ApplicationID 'LOG' registered"))));
                continue;
            }
            h.iSessionId = 0x44CC + i % 2;
            h.bExtended = false;
            QByteArray baPayload = value<quint32>(quint32(0x3E + i));
            for (int j = 0, iSize = 260 + rng.bounded(140); j < iSize; ++j)
                baPayload += char(rng.bounded(256));
            lMessages.append(message(h, baPayload));
        }
        const FramedStream stream = framedStream(lMessages, strHeaders);
        DamageTally tally;
        for (qsizetype iKept = stream.iPrefix + 17; iKept < stream.frameSize(kCut) - stream.iPrefix; ++iKept) {
            DamageCase damage = cutAt(stream, 0, stream.count(), kCut, iKept);
            // Behind headers only a cut whose announced end falls right on the frame behind the next lines up,
            // covering the next whole.
            if (stream.iPrefix > 0 && iKept + stream.frameSize(kCut + 1) != stream.frameSize(kCut))
                damage.allowance = Allowance::HitMayGarble;
            tally.add(damage, decodeStream(damage.baBytes, int(iKept % 3), quint32(iKept)));
        }
        QVERIFY2(tally.iWrong == 0 && tally.iDropsWrong == 0, qPrintable(tally.summary()));
    }

    // A live capture of applications without ECU id on a clock near 0x7F000000, one message cut in its last bytes.
    // Read whole, the cut message takes the first bytes of the next; the rest of the next then reads as a header
    // with an ECU id that is no name, whose next message lines up. Such a header is none of the stream's and no
    // new ECU's, so it is judged as after a glitch: the cut costs at most itself and the next, and shows nothing
    // made up but the cut message as the cut left it.
    void aCutInItsLastBytesCostsAtMostTheNext()
    {
        const QByteArray baClean = dataBytes(QStringLiteral("cut-near-a-high-clock.bin"));
        QVERIFY(!baClean.isEmpty());
        const FramedStream stream = framedStream(messagesByLength(baClean), QStringLiteral("none"));
        QCOMPARE(stream.count(), 22);
        constexpr int kCut = 10;
        DamageTally tally;
        for (int iLast = 1; iLast <= 8; ++iLast) {
            const DamageCase damage = cutAt(stream, 0, stream.count(), kCut, stream.frameSize(kCut) - iLast);
            for (int iChunking = 0; iChunking < 3; ++iChunking)
                tally.add(damage, decodeStream(damage.baBytes, iChunking, quint32(iLast)));
        }
        QVERIFY2(tally.iWrong == 0 && tally.iDropsWrong == 0, qPrintable(tally.summary()));
    }

    // The neighbour of the case above in a clean stream: a second ECU whose id holds bytes below a space joins a
    // stream of one with a name, in its middle or among its last messages. Its messages line up, and are all shown.
    void aSecondEcuWithAnOddIdIsShown_data()
    {
        QTest::addColumn<bool>("bExtended");
        QTest::addColumn<int>("iFirstOdd");
        for (const bool bExtended : {true, false}) {
            for (const int iFirstOdd : {10, 18}) {
                QTest::addRow("%s, from message %d", bExtended ? "verbose" : "non-verbose", iFirstOdd)
                    << bExtended << iFirstOdd;
            }
        }
    }

    void aSecondEcuWithAnOddIdIsShown()
    {
        QFETCH(bool, bExtended);
        QFETCH(int, iFirstOdd);
        QList<QByteArray> lMessages;
        for (int i = 0; i < 20; ++i) {
            const bool bOdd = i >= iFirstOdd && i % 2 == 0;
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = bOdd ? QByteArray("EC\x01\x02", 4) : QByteArray("ECU1");
            h.iSessionId = bOdd ? 0x2222 : 0x1111;
            h.iTimestamp = 0x100000 + 97 * i;
            h.bExtended = bExtended;
            h.uNoar = 1;
            lMessages.append(message(h, argument(DLT_TYPE_INFO_STRG, stringBody(QByteArray(20 + i, bOdd ? 'o' : 'v')))));
        }
        const QByteArray baStream = lMessages.join();
        for (const qsizetype iChunk : {qsizetype(37), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lMessages);
            QCOMPARE(iDropped, qsizetype(0));
        }
    }

private:
    QString writerRecording(const QString& strMode) { return m_recordings.file(strMode); }

    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltStreamCuts)
#include "tst_dltstreamcuts.moc"

