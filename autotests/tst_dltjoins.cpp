// A link joined while the ECUs run: at a message's start, inside a message whose rest reads as a header (bare,
// behind serial or storage headers, in pieces as a serial port hands them over), and with noise right behind the
// join. The messages from the first whole one on are shown, and only the rest in front and the noise are dropped.
#include "dltfixture.h"
#include "dltstreamdamage.h"

#include <array>

#include <QRandomGenerator>
#include <QTest>

using namespace dltfixture;

namespace {

// A chance header at the front that its own bytes cannot tell from a message is shown, as a message complete at a
// pause would be: what a join may show in front of the messages behind, within the rest of the message it cut.
// Takes it off the messages shown and counts its bytes as the rest's.
QList<QByteArray> withoutChanceFront(QList<QByteArray> lShown, const QByteArray& baStream, qsizetype iRest,
                                     qsizetype* piDropped)
{
    if (!lShown.isEmpty() && lShown.first().size() <= iRest && baStream.startsWith(lShown.first())) {
        *piDropped += lShown.first().size();
        lShown.removeFirst();
    }
    return lShown;
}

} // namespace

class TstDltJoins : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A link opened while the ECUs run (a serial cable plugged in, a client connecting to a gateway) joins the stream
    // at a message's start: its first whole message and every one behind it are shown, however the ECUs interleave,
    // whichever ECU shows itself first, and whether or not its messages carry others' (a gateway's carriers).
    void aLinkJoinedAtAnyMessageShowsEveryMessage_data()
    {
        QTest::addColumn<int>("iEcus");
        QTest::addColumn<QByteArray>("baPrefix");
        for (const int iEcus : {2, 3}) {
            QTest::addRow("%d ECUs, bare", iEcus) << iEcus << QByteArray();
            QTest::addRow("%d ECUs, serial headers", iEcus) << iEcus << QByteArray("DLS\x01", 4);
        }
    }

    void aLinkJoinedAtAnyMessageShowsEveryMessage()
    {
        QFETCH(int, iEcus);
        QFETCH(QByteArray, baPrefix);
        const QList<QByteArray> lMessages = gatewayMessages(&m_recordings, iEcus);
        QVERIFY(lMessages.size() >= 100);
        constexpr int kJoined = 20;
        int iWrong = 0;
        QString strFirstWrong;
        for (int iJoin = 0; iJoin + kJoined <= 100; ++iJoin) {
            QByteArray baStream;
            for (int i = iJoin; i < iJoin + kJoined; ++i)
                baStream += baPrefix + lMessages[i];
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, 1000), &iDropped);
            if (lShown != lMessages.mid(iJoin, kJoined) || iDropped != 0) {
                if (iWrong++ == 0)
                    strFirstWrong = QStringLiteral("joined at message %1: %2 shown, %3 bytes dropped")
                                        .arg(iJoin).arg(lShown.size()).arg(iDropped);
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 joins wrong, first %2").arg(iWrong).arg(strFirstWrong)));
    }

    // A link joined inside a message whose rest reads as a header announcing more than the link ever sends (binary
    // payload bytes): before the stream has shown a message that is no unfinished rest of its own, and the whole
    // messages behind it are all shown when the link ends.
    void aLinkJoinedInsideAMessageShowsTheWholeOnesBehind_data() { aLinkJoinedAtAnyMessageShowsEveryMessage_data(); }

    void aLinkJoinedInsideAMessageShowsTheWholeOnesBehind()
    {
        QFETCH(int, iEcus);
        QFETCH(QByteArray, baPrefix);
        const QList<QByteArray> lMessages = gatewayMessages(&m_recordings, iEcus);
        QVERIFY(lMessages.size() >= 21);
        // The last 40 bytes of a message of ECU1, beginning with what reads as a header of 60,000 bytes.
        const QByteArray baRest = QByteArray("\x3c\x00\xea\x60" "ECU1", 8) + lMessages[0].right(32);
        QByteArray baStream = baRest;
        for (int i = 1; i <= 20; ++i)
            baStream += baPrefix + lMessages[i];
        DropLineCatcher dropLines;
        qsizetype iDropped = -1;
        QCOMPARE(messagesOf(chunksOf(baStream, 1000), &iDropped), lMessages.mid(1, 20));
        QCOMPARE(iDropped, baRest.size());
    }

    // A bare stream whose every fifth message carries a recording, storage headers and all (a file transfer, a
    // gateway's carrier), joined at every byte of a message's payload: the first run of the stream's own messages
    // decides, not the first storage header further on, so every whole message behind the join is shown (what the
    // cut message carries may show in front of them), in one piece and in pieces of 7 bytes.
    void aCarriedRecordingFurtherOnDoesNotFrameABareStream()
    {
        const QList<QByteArray> lMessages = linkMessagesOf(m_recordings.file(QStringLiteral("carrier-storage")));
        QCOMPARE(lMessages.size(), 200);
        QVERIFY(lMessages[4].contains(QByteArray("DLT\x01", 4)));
        const QByteArray baBehind = lMessages.mid(1, 30).join();
        int iWrong = 0;
        QString strFirstWrong;
        for (qsizetype iJoin = 1; iJoin < lMessages[0].size(); ++iJoin) {
            const QByteArray baRest = lMessages[0].mid(iJoin);
            for (const qsizetype iChunk : {qsizetype(7), baRest.size() + baBehind.size()}) {
                qsizetype iDropped = 0;
                QList<QByteArray> lShown = messagesOf(chunksOf(baRest + baBehind, iChunk), &iDropped);
                while (!lShown.isEmpty() && lShown.first() != lMessages[1] && baRest.contains(lShown.first()))
                    lShown.removeFirst();
                if (lShown != lMessages.mid(1, 30) && iWrong++ == 0)
                    strFirstWrong = QStringLiteral("joined %1 bytes into the first message, pieces of %2: %3 of 30 shown")
                                        .arg(iJoin).arg(iChunk).arg(lShown.size());
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 joins wrong, first %2").arg(iWrong).arg(strFirstWrong)));
    }

    // A link joined inside a message of a stream framed by serial or storage headers, whose rest reads as a header
    // whose length lands right on a later message's frame: the frames decide, so the messages are shown from the
    // first frame on and the rest in front is dropped.
    void aJoinedFramedStreamStartsAtItsFirstFrame_data()
    {
        QTest::addColumn<QByteArray>("baPrefix");
        QTest::addColumn<int>("iLandsOn");
        const QByteArray baStorage = QByteArray("DLT\x01\x00\x00\x30\x39\x00\x00\x00\x07" "ECU1", 16);
        for (const int iLandsOn : {2, 3}) {
            QTest::addRow("serial headers, on message %d", iLandsOn) << QByteArray("DLS\x01", 4) << iLandsOn;
            QTest::addRow("storage headers, on message %d", iLandsOn) << baStorage << iLandsOn;
        }
    }

    void aJoinedFramedStreamStartsAtItsFirstFrame()
    {
        QFETCH(QByteArray, baPrefix);
        QFETCH(int, iLandsOn);
        const QList<QByteArray> lMessages = gatewayMessages(&m_recordings, 2);
        QVERIFY(lMessages.size() >= 21);
        // 40 bytes of a cut message's payload, beginning with what reads as a header without ECU id.
        QByteArray baRest(40, '\0');
        qsizetype iLength = baRest.size();
        for (int i = 1; i < iLandsOn; ++i)
            iLength += baPrefix.size() + lMessages[i].size();
        baRest[0] = '\x31';
        baRest[2] = char(iLength >> 8);
        baRest[3] = char(iLength & 0xFF);
        QByteArray baStream = baRest;
        for (int i = 1; i <= 20; ++i)
            baStream += baPrefix + lMessages[i];
        DropLineCatcher dropLines;
        for (const qsizetype iChunk : {qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lMessages.mid(1, 20));
            QCOMPARE(iDropped, baRest.size());
        }
    }

    // The same where the rest reads as a header whose run breaks inside the rest, and the link hands the bytes over
    // in small pieces (a serial port): the first frame decides, however far behind the first piece it lies, and
    // nothing in front of it is shown but the chance header, which nothing in its own bytes tells from a message:
    // it shows as a message complete at a pause would, whatever the pieces.
    void aJoinedFramedStreamWaitsForItsFirstFrame_data()
    {
        QTest::addColumn<QByteArray>("baPrefix");
        QTest::newRow("serial headers") << QByteArray("DLS\x01", 4);
        QTest::newRow("storage headers") << QByteArray("DLT\x01\x00\x00\x30\x39\x00\x00\x00\x07" "ECU1", 16);
    }

    void aJoinedFramedStreamWaitsForItsFirstFrame()
    {
        QFETCH(QByteArray, baPrefix);
        const QList<QByteArray> lMessages = gatewayMessages(&m_recordings, 2);
        QVERIFY(lMessages.size() >= 21);
        // 60 bytes of a cut message's payload, beginning with what reads as a header of 32 bytes without ECU id,
        // behind which the payload reads as no header.
        QByteArray baRest(60, '\0');
        baRest[0] = '\x31';
        baRest[3] = '\x20';
        QByteArray baStream = baRest;
        for (int i = 1; i <= 20; ++i)
            baStream += baPrefix + lMessages[i];
        DropLineCatcher dropLines;
        for (const qsizetype iChunk : {qsizetype(7), qsizetype(40), qsizetype(95), baStream.size()}) {
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iChunk), &iDropped);
            QCOMPARE(withoutChanceFront(lShown, baStream, baRest.size(), &iDropped), lMessages.mid(1, 20));
            QCOMPARE(iDropped, baRest.size());
        }
    }

    // A bare stream joined inside a message whose rest begins with what reads as a header unlike the stream's
    // messages (no ECU id, other header flags): whether its length lands right on a later message, inside one, or
    // on bytes that read as no header, the messages from the first whole one on are all shown, and the rest in
    // front is dropped. Taken as a link hands the bytes over and in one piece. (A piece that ends right behind the
    // first whole message behind the chance header shows the chance header: messages complete at a pause are not
    // held back.) Where its end lands inside a message, the payload there may read as a header announcing an end
    // past where the link ends (a space in a text, 0x20, is a bare header); where it lands on its own rest, that may
    // read as another chance header.
    void aBareJoinDropsAChanceHeaderInFront_data()
    {
        QTest::addColumn<int>("iEcus");
        QTest::addColumn<int>("iLandsOn"); // the message its end lands on; 0: on the rest's bytes
        QTest::addColumn<int>("iInto");    // bytes into that message
        QTest::addColumn<QByteArray>("baThere"); // payload bytes written where it lands; empty: as recorded
        QTest::addColumn<QByteArray>("baHeader"); // the chance header's first 16 bytes
        const QByteArray baLongHeader("\x20\xb7\xdd\x93", 4);
        // An extended header, an ECU id that is no name, a session id and a length past the link's end.
        const QByteArray baChanceBehind("\x2d\x4b\x11\xb8\x74\x51\x48\xe9\x9a\x41\xf3\xe3", 12);
        // A time stamp and an extended header whose application id is no name; an ECU id that is no name.
        const QByteArray baExtended("\x33\x00\x00\x18\x48\x06\x47\x23\x54\x08\x04\x00\x00\x02\x01\x1c", 16);
        const QByteArray baEcu("\x2c\x00\x00\x18\x01\x9a\x44\x03\x00\x00\x31\x6e\x01\x1c\x67\xf7", 16);
        for (const int iEcus : {2, 3}) {
            for (const QByteArray& baHeader : {baExtended, baEcu}) {
                const char* pszHeader = baHeader == baEcu ? ", no ECU id" : "";
                QTest::addRow("%d ECUs%s, on message 1", iEcus, pszHeader) << iEcus << 1 << 0 << QByteArray() << baHeader;
                QTest::addRow("%d ECUs%s, on message 2", iEcus, pszHeader) << iEcus << 2 << 0 << QByteArray() << baHeader;
                QTest::addRow("%d ECUs%s, on message 4", iEcus, pszHeader) << iEcus << 4 << 0 << QByteArray() << baHeader;
                QTest::addRow("%d ECUs%s, inside message 3", iEcus, pszHeader) << iEcus << 3 << 30 << QByteArray() << baHeader;
                QTest::addRow("%d ECUs%s, on its own rest", iEcus, pszHeader) << iEcus << 0 << 0 << QByteArray() << baHeader;
                QTest::addRow("%d ECUs%s, on a chance header in its own rest", iEcus, pszHeader)
                    << iEcus << 0 << 0 << baChanceBehind << baHeader;
            }
            QTest::addRow("%d ECUs, inside message 3 on a header past the end", iEcus)
                << iEcus << 3 << 30 << baLongHeader << baExtended;
        }
    }

    void aBareJoinDropsAChanceHeaderInFront()
    {
        QFETCH(int, iEcus);
        QFETCH(int, iLandsOn);
        QFETCH(int, iInto);
        QFETCH(QByteArray, baThere);
        QFETCH(QByteArray, baHeader);
        QList<QByteArray> lMessages = gatewayMessages(&m_recordings, iEcus);
        QVERIFY(lMessages.size() >= 21);
        if (!baThere.isEmpty() && iLandsOn > 0) {
            QVERIFY(lMessages[iLandsOn].size() >= iInto + baThere.size());
            lMessages[iLandsOn].replace(iInto, baThere.size(), baThere);
        }
        // 60 bytes of a cut message's payload, beginning with what reads as a header with a time stamp and an
        // extended header; behind its first 24 bytes the payload reads as no header.
        QByteArray baRest(60, '\xAB');
        baRest.replace(0, 24, baHeader + QByteArray("\x67\xf7\x18\x03\x88\x4d\x78\x5e", 8));
        if (!baThere.isEmpty() && iLandsOn == 0)
            baRest.replace(24, baThere.size(), baThere);
        qsizetype iLength = 24;
        if (iLandsOn > 0) {
            iLength = baRest.size() + iInto;
            for (int i = 1; i < iLandsOn; ++i)
                iLength += lMessages[i].size();
        }
        baRest[2] = char(iLength >> 8);
        baRest[3] = char(iLength & 0xFF);
        QByteArray baStream = baRest;
        for (int i = 1; i <= 20; ++i)
            baStream += lMessages[i];
        DropLineCatcher dropLines;
        for (const qsizetype iChunk : {qsizetype(37), qsizetype(333), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk), &iDropped), lMessages.mid(1, 20));
            QCOMPARE(iDropped, baRest.size());
        }
    }

    // A link joined inside a text, right at a character that reads as a header (a quote or a space: a standard
    // header alone; "(", "0" and "8" announce a session id, a time stamp or both, as the stream's messages carry),
    // whose length lands on the text's rest: in front of two applications that log without ECU id and extended
    // header, taking turns. The header is short and nothing in its own bytes tells it from a message, so it may
    // show, as it would complete at a pause, whatever the pieces; every whole message behind is shown, although it
    // taught the stream header flags unlike theirs: behind the glitch that follows it, their run is the proof.
    void aJoinOnACharacterInATextKeepsTheMessagesBehind_data()
    {
        QTest::addColumn<char>("cHeader");
        QTest::addColumn<int>("iLength"); // lands on a letter (61) or on a space, another bare header (60)
        const QList<std::pair<const char*, char>> lCharacters{{"quote", '"'}, {"space", ' '}, {"parenthesis", '('},
                                                              {"digit 0", '0'}, {"digit 8", '8'}};
        for (const auto& [pszName, cHeader] : lCharacters) {
            QTest::addRow("%s, on a letter", pszName) << cHeader << 61;
            QTest::addRow("%s, on a space", pszName) << cHeader << 60;
        }
    }

    void aJoinOnACharacterInATextKeepsTheMessagesBehind()
    {
        QFETCH(char, cHeader);
        QFETCH(int, iLength);
        // More than the 27,448 bytes the space announces (0x6B38, "ok" and the first message's first byte).
        constexpr int kMessages = 100;
        QList<QByteArray> lMessages;
        QRandomGenerator rng(2264);
        for (int i = 0; i < kMessages; ++i) {
            Header h;
            h.uMcnt = quint8(i);
            h.iSessionId = i % 2 == 0 ? 0x2264 : 0x225D;
            h.iTimestamp = 0x18FC4C51 + i * 7;
            h.bExtended = false;
            QByteArray baPayload = value<quint32>(quint32(0x3E0 + i % 2));
            for (int j = 0, iSize = 260 + rng.bounded(140); j < iSize; ++j)
                baPayload += char(rng.bounded(256));
            lMessages.append(message(h, baPayload));
        }
        // The rest of a text: the character, a length that lands on the text's rest, then the text.
        QByteArray baRest = QByteArray(1, cHeader) + QByteArray("\x33\x00", 2) + char(iLength);
        baRest += QByteArray("x = 1, y = 2, mode = auto, state = running, retries = 0, ok", 59);
        const QByteArray baStream = baRest + lMessages.join();
        for (const qsizetype iChunk : {qsizetype(37), qsizetype(1000), baStream.size()}) {
            QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iChunk));
            // Short, with nothing in its own bytes against it, the character's header may show, as at a pause.
            if (!lShown.isEmpty() && lShown.first().startsWith(baRest.left(4)))
                lShown.removeFirst();
            QCOMPARE(lShown, lMessages);
        }
    }

    // Links joined inside messages of live captures of applications that log without ECU id; every whole message
    // behind the join is shown, and nothing else. Taken as a link hands the bytes over and in one piece.
    // - On a quote: 61 bytes into a message whose payload holds a quote 296 bytes before the next message, with a
    //   length that lands on payload; short and with nothing in its own bytes against it, it may show.
    // - On a chance header off the stream's clock: 38 bytes into a message, five bytes on, its payload reads as a
    //   header with the stream's header flags (one byte, which chance bytes match often) whose length passes over
    //   the first whole message and lands on the second. Its session id is none of the messages behind, its time
    //   stamp far off their clock (one ECU's): it is chance bytes, and the first whole message is shown.
    // - On a bare header near the end: 331 bytes before the next message, 0x20 reads as a standard header alone
    //   whose length passes over the start of the first whole message; it stands, as a message complete at a pause
    //   does. The header behind it, in step, reads as one whose length runs past the link's end, which comes 20
    //   messages on: those it covers reach the end one after the other and are what the peer sent last, all
    //   shown but the one the first header passed over.
    // - On a chance header over a run: 230 bytes before the next message, binary payload reads as a header without
    //   time stamp whose length lands right on the ninth whole message; the eight in front lie inside it, one after
    //   the other. It cannot vouch for itself, and it is no message of the stream's: they are shown.
    void aJoinInACapturedPayloadKeepsTheMessagesBehind_data()
    {
        QTest::addColumn<QString>("strFile");
        QTest::addColumn<qsizetype>("iRest"); // bytes of the message the join cut
        QTest::addColumn<int>("iMayLose");    // whole messages a chance header in front may pass over
        QTest::newRow("on a quote") << QStringLiteral("join-on-a-quote.bin") << qsizetype(296) << 0;
        QTest::newRow("on a chance header off the stream's clock")
            << QStringLiteral("join-on-a-chance-header-off-the-clock.bin") << qsizetype(246) << 0;
        QTest::newRow("on a chance header over a run")
            << QStringLiteral("join-on-a-chance-header-over-a-run.bin") << qsizetype(230) << 0;
        QTest::newRow("on a bare header near the end")
            << QStringLiteral("join-on-a-bare-header-near-the-end.bin") << qsizetype(331) << 1;
    }

    void aJoinInACapturedPayloadKeepsTheMessagesBehind()
    {
        QFETCH(QString, strFile);
        QFETCH(qsizetype, iRest);
        QFETCH(int, iMayLose);
        const QByteArray baStream = dataBytes(strFile);
        QVERIFY(!baStream.isEmpty());
        const QList<QByteArray> lSent = messagesByLength(baStream.mid(iRest));
        QCOMPARE(lSent.size(), 20);
        const qsizetype iFront = iRest + lSent.mid(0, iMayLose).join().size();
        for (const qsizetype iChunk : {qsizetype(1), qsizetype(100), qsizetype(1000), baStream.size()}) {
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iChunk), &iDropped);
            QCOMPARE(withoutChanceFront(lShown, baStream, iFront, &iDropped), lSent.mid(iMayLose));
            QCOMPARE(iDropped, iFront);
        }
    }

    // A link opened at the start of a message of applications without ECU id whose payload holds such a header,
    // landing on the message after next: the message stands where it keeps to the clock of the messages behind, or
    // carries one of their session ids (an application's message logged a while before it was sent).
    void aFirstMessageOnTheStreamsClockOrSessionsStandsOverAHeaderInside_data()
    {
        QTest::addColumn<quint32>("uSession");
        QTest::addColumn<quint32>("uClock");
        QTest::newRow("on the clock, a new session") << 0x7777u << 0x1E2DCAD0u;
        QTest::newRow("off the clock, one of their sessions") << 0x760Eu << 0x1E200000u;
    }

    void aFirstMessageOnTheStreamsClockOrSessionsStandsOverAHeaderInside()
    {
        QFETCH(quint32, uSession);
        QFETCH(quint32, uClock);
        const auto nonVerbose = [](int i, quint32 uSessionId, quint32 uTimestamp, const QByteArray& baPayload) {
            Header h;
            h.uMcnt = quint8(i);
            h.iSessionId = uSessionId;
            h.iTimestamp = uTimestamp;
            h.bExtended = false;
            return message(h, value<quint32>(0x100 + quint32(i)) + baPayload);
        };
        QList<QByteArray> lBehind;
        const std::array<quint32, 3> aSessions = {0x760E, 0x7607, 0x75FA};
        for (int i = 1; i <= 20; ++i)
            lBehind.append(nonVerbose(i, aSessions[i % 3], 0x1E2DCADC + 10 * quint32(i), QByteArray(60 + 7 * i, char(i))));
        // Its payload: filler, then the header, with a session id and time stamp like those behind, landing on the
        // message after next.
        constexpr int kInside = 40;
        QByteArray baFirst = nonVerbose(0, uSession, uClock, QByteArray(120, '\x11'));
        const qsizetype iLands = baFirst.size() - kInside + lBehind.first().size();
        baFirst.replace(kInside, 12, QByteArray("\x38\x00", 2) + QByteArray(1, char(iLands >> 8))
                                         + QByteArray(1, char(iLands & 0xFF)) + value<quint32>(0x760E, true)
                                         + value<quint32>(0x1E2DCADA, true));
        const QList<QByteArray> lSent = QList<QByteArray>{baFirst} + lBehind;
        const QByteArray baStream = lSent.join();
        for (const qsizetype iChunk : {qsizetype(100), baStream.size()})
            QCOMPARE(messagesOf(chunksOf(baStream, iChunk)), lSent);
    }

    // An ECU whose ids are padded with spaces, or hold bytes below a space: a link opened at a message's start shows
    // every message, the first too (a header in front is taken for chance bytes for its ids only where the message
    // behind has names), and one joined inside a message every whole one behind it. (A join into a stream whose
    // ids hold bytes below a space is not covered: its messages cannot be told from chance bytes.)
    void oddIdsAreKeptWhereEveryMessageHasThem_data()
    {
        QTest::addColumn<QByteArray>("baEcu");
        QTest::addColumn<QByteArray>("baApid");
        QTest::addColumn<QByteArray>("baCtid");
        QTest::addColumn<bool>("bJoined");
        QTest::newRow("padded with spaces") << QByteArray("EC1 ") << QByteArray("AP  ") << QByteArray("CT ") << true;
        QTest::newRow("bytes below a space")
            << QByteArray("E\x01", 2) << QByteArray("A\x02", 2) << QByteArray("\x7f", 1) << false;
    }

    void oddIdsAreKeptWhereEveryMessageHasThem()
    {
        QFETCH(QByteArray, baEcu);
        QFETCH(QByteArray, baApid);
        QFETCH(QByteArray, baCtid);
        QFETCH(bool, bJoined);
        QList<QByteArray> lMessages;
        for (int i = 0; i < 21; ++i) {
            Header h;
            h.uMcnt = quint8(i);
            h.baEcu = baEcu;
            h.iSessionId = 0x3A6F;
            h.iTimestamp = 100000 + i * 37;
            h.baApid = baApid;
            h.baCtid = baCtid;
            h.uNoar = 1;
            lMessages.append(message(h, argument(DLT_TYPE_INFO_STRG, stringBody(QByteArray(20 + i, 'a')))));
        }
        QList<QByteArray> lStreams{lMessages.mid(1).join()};
        if (bJoined)
            lStreams.append(lMessages[0].mid(11) + lStreams[0]);
        for (const QByteArray& baStream : std::as_const(lStreams)) {
            for (const qsizetype iChunk : {qsizetype(37), qsizetype(1000), baStream.size()})
                QCOMPARE(messagesOf(chunksOf(baStream, iChunk)), lMessages.mid(1));
        }
    }

    // Noise on a link just joined, right in front of one of its first messages: an ECU that shows itself first
    // right behind the noise is one more ECU of the stream, not what a message cut short carried. Every message
    // is shown, and only the noise dropped.
    void noiseRightBehindAJoinDropsOnlyTheNoise_data() { aLinkJoinedAtAnyMessageShowsEveryMessage_data(); }

    void noiseRightBehindAJoinDropsOnlyTheNoise()
    {
        QFETCH(int, iEcus);
        QFETCH(QByteArray, baPrefix);
        const QList<QByteArray> lMessages = gatewayMessages(&m_recordings, iEcus);
        QVERIFY(lMessages.size() >= 100);
        constexpr int kJoined = 20;
        DropLineCatcher dropLines;
        QRandomGenerator rng(quint32(31 * iEcus + baPrefix.size()));
        int iWrong = 0;
        QString strFirstWrong;
        for (int iJoin = 0; iJoin + kJoined <= 100; ++iJoin) {
            const int iNoiseAt = iJoin + 1 + iJoin % 3;
            QByteArray baNoise(1 + rng.bounded(12), '\0');
            for (char& c : baNoise)
                c = char(rng.bounded(256));
            QByteArray baStream;
            for (int i = iJoin; i < iJoin + kJoined; ++i)
                baStream += (i == iNoiseAt ? baNoise : QByteArray()) + baPrefix + lMessages[i];
            qsizetype iDropped = -1;
            const QList<QByteArray> lShown = messagesOf(chunksOf(baStream, 1000), &iDropped);
            if (lShown != lMessages.mid(iJoin, kJoined) || iDropped != baNoise.size()) {
                if (iWrong++ == 0)
                    strFirstWrong = QStringLiteral("joined at message %1, noise in front of %2: %3 shown, %4 bytes dropped")
                                        .arg(iJoin).arg(iNoiseAt).arg(lShown.size()).arg(iDropped);
            }
        }
        QVERIFY2(iWrong == 0, qPrintable(QStringLiteral("%1 wrong, first %2").arg(iWrong).arg(strFirstWrong)));
    }

    // A link joined inside a gateway's message right at the messages it carries (DLT data an application logged,
    // under the stream's own ECU id "ECU1", of a session the stream never shows, on a clock of their own): those
    // read as whole messages and may be shown, since nothing in front tells what carries them. But they must not
    // make the real messages of "ECU1" behind pass for carried ones because their clock is unlike the carried
    // ones': at most the first of them is lost, and every other message behind the carrier is shown, whether ECU1
    // takes turns with ECU2 or sends many in a row first, and however far on ECU2 carries the same again.
    void aJoinAtWhatACarrierCarriesCostsAtMostOneMessageOfItsEcu_data()
    {
        QTest::addColumn<QByteArray>("baCarrierEcu");
        QTest::addColumn<int>("iCarried");
        QTest::addColumn<int>("iEcu1InARow");
        for (const char* pszEcu : {"ECU1", "ECU2"}) {
            for (const int iCarried : {2, 14}) {
                for (const int iInARow : {1, 12}) {
                    QTest::addRow("carrier of %s, %d carried, ECU1 %s", pszEcu, iCarried,
                                  iInARow == 1 ? "taking turns" : "12 in a row")
                        << QByteArray(pszEcu) << iCarried << iInARow;
                }
            }
        }
    }

    void aJoinAtWhatACarrierCarriesCostsAtMostOneMessageOfItsEcu()
    {
        QFETCH(QByteArray, baCarrierEcu);
        QFETCH(int, iCarried);
        QFETCH(int, iEcu1InARow);
        // The carrier, then ECU1's first messages in a row, or ECU1 and ECU2 taking turns (ECU1 first or second),
        // on a clock that has run for hours, ECU2 carrying the same again with its sixth and seventh messages.
        const QByteArray baCarried = carriedMessages(iCarried, [](int j) { return 8 + 3 * j; });
        Header h;
        h.baEcu = baCarrierEcu;
        h.iSessionId = 0x3A6F;
        h.iTimestamp = 0x062A4E1F;
        h.bExtended = false;
        const QByteArray baCarrier = message(h, value<quint32>(0x2004) + baCarried);
        QList<QByteArray> lBehind;
        QList<int> lEcu1;
        const bool bEcu1First = baCarrierEcu == "ECU2" || iEcu1InARow > 1;
        int iEcu2 = 0;
        for (int i = 1; i <= 30 + iEcu1InARow; ++i) {
            Header own;
            own.uMcnt = quint8(i);
            const bool bEcu1 = i <= iEcu1InARow || (i % 2 == 1) == bEcu1First;
            own.baEcu = bEcu1 ? "ECU1" : "ECU2";
            own.iSessionId = bEcu1 ? 0x3A6F : 0x3A71;
            own.iTimestamp = 0x062A4E1F + i * 37;
            if (bEcu1)
                lEcu1.append(int(lBehind.size()));
            else
                ++iEcu2;
            if (!bEcu1 && (iEcu2 == 6 || iEcu2 == 7)) {
                own.bExtended = false;
                lBehind.append(message(own, value<quint32>(0x2009) + baCarried));
                continue;
            }
            own.uNoar = 1;
            lBehind.append(message(own, argument(DLT_TYPE_INFO_STRG, stringBody(QByteArray(30 + 7 * i, 'A')))));
        }
        const qsizetype iJoin = baCarrier.size() - baCarried.size();
        const QByteArray baStream = baCarrier.mid(iJoin) + lBehind.join();
        for (const qsizetype iChunk : {qsizetype(37), qsizetype(1000), baStream.size()}) {
            QList<QByteArray> lShown = messagesOf(chunksOf(baStream, iChunk));
            // What the carrier carried may stand in front.
            while (!lShown.isEmpty() && lShown.first().contains(QByteArray("\x00\x00\x2b\x11", 4)))
                lShown.removeFirst();
            // The first of ECU1's own may be taken for one more carried message.
            QList<QByteArray> lExpected = lBehind;
            if (lShown.size() == lExpected.size() - 1)
                lExpected.removeAt(lEcu1.first());
            QVERIFY2(lShown == lExpected,
                     qPrintable(QStringLiteral("in chunks of %1: %2 of %3 behind the carrier shown")
                                    .arg(iChunk)
                                    .arg(lShown.size())
                                    .arg(lBehind.size())));
        }
    }

private:
    WriterRecordings m_recordings;
};

QTEST_GUILESS_MAIN(TstDltJoins)
#include "tst_dltjoins.moc"
