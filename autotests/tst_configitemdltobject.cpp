// The DLT object in a real project: control requests with their bytes, the start requests, injections,
// receive decoding through the object and its FIBEX settings.

#include "devicetestsupport.h"
#include "dltfixture.h"
#include "scenefixture.h"

#include "scene/configitemfactory.h"
#include "translation/configitemdltobject.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolBar>

#include <ctime>
#include <functional>
#include <memory>

using namespace dltfixture;

namespace {

// The request with the four timestamp bytes (8-11, after a serial header 12-15) set to zero.
QByteArray masked(QByteArray ba)
{
    // The timestamp sits behind the four bytes of HTYP, MCNT and LEN and the four of the ECU id,
    // so at byte 8, or at byte 12 when a four-byte serial header comes first; zeroing it lets a
    // request sent at any time be compared with a fixed expectation.
    const int iAt = ba.startsWith("DLS\x01") ? 12 : 8;
    // An array too short to hold the timestamp is returned unchanged, so a truncated request still
    // shows up as a mismatch rather than crashing.
    if (ba.size() >= iAt + 4)
        ba.replace(iAt, 4, QByteArray(4, '\0'));
    return ba;
}

// Builds the request the object is expected to send, with ECU "TELM" and a zero timestamp so it
// matches a masked request, message info 0x16 and one argument; the ids default to APP and CON,
// which every control request in these tests carries.
QByteArray request(const QByteArray& baPayload, const QByteArray& baApid = "APP", const QByteArray& baCtid = "CON")
{
    Header h;
    h.baEcu = "TELM";
    h.iTimestamp = 0;
    h.uMsin = 0x16;
    h.uNoar = 1;
    h.baApid = baApid;
    h.baCtid = baCtid;
    return message(h, baPayload);
}

} // namespace

// Each test writes a project settings group, builds the DLT object from it through the factory,
// and then watches either what it sends (signalHResponse, collected by responses) or what it
// decodes and passes on (signalHMessage, collected by received).
class TstConfigItemDltObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SceneFixture::initTestCase();
        // Decoded texts carry a formatted date, so the zone is fixed to UTC to make the expected
        // strings in receivesTextAndBytes hold on any machine.
        qputenv("TZ", "UTC");
        // tzset makes the C library pick up the changed TZ variable, which setting the environment
        // alone does not do.
        tzset();
    }
    void init()
    {
        // Every test starts from a fresh fixture with an open project, since create reads the
        // object's settings from that project file.
        m_fixture.init();
        m_fixture.openProject();
    }
    void cleanup()
    {
        // The object is built on the fixture's scene, so it is destroyed before the fixture is
        // cleaned up; g_bDaemon is reset because brokenFibexIsReportedAfterTheRead sets it.
        m_pDlt.reset();
        g_bDaemon = false;
        m_fixture.cleanup();
    }

    void softwareVersionRequest_data()
    {
        QTest::addColumn<bool>("bSerialHeader");
        QTest::newRow("plain") << false;
        QTest::newRow("serial header") << true;
    }

    void softwareVersionRequest()
    {
        QFETCH(bool, bSerialHeader);
        // The setting has to be in the project file before create, because the object reads its
        // settings while it is constructed.
        writeObjectGroup({{QStringLiteral("SendSerialHeader"), bSerialHeader}});
        ConfigItemDltObject* pDlt = create();
        const QList<QByteArray> lSent = responses([pDlt] { pDlt->controlMessage_GetSoftwareVersion(); });
        QCOMPARE(lSent.size(), 1);
        // HTYP 0x35, message counter 0, LEN 0x001a = 26 (12 bytes of standard header with ECU id
        // and timestamp, 10 of extended header, 4 of payload), then the zeroed timestamp, message
        // info 0x16 with one argument, the padded ids, and service id 0x13 in little-endian order.
        QByteArray baExpected = QByteArray::fromHex("3500001a") + "TELM" + QByteArray(4, '\0')
                                + QByteArray::fromHex("1601") + QByteArray("APP\0CON\0", 8)
                                + QByteArray::fromHex("13000000");
        if (bSerialHeader)
            baExpected.prepend("DLS\x01", 4);
        // The length is checked on the unmasked bytes; the four-byte serial header accounts for
        // the difference between 30 and 26.
        QCOMPARE(lSent.first().size(), bSerialHeader ? 30 : 26);
        // Comparing hex strings with blanks makes a failure show which byte differs.
        QCOMPARE(masked(lSent.first()).toHex(' '), baExpected.toHex(' '));
    }

    void requestsByOperation_data()
    {
        QTest::addColumn<QString>("strOperation");
        QTest::addColumn<QByteArray>("baPayload");
        // Service 1, application id "LOG" padded to four bytes, context "TEST", level 6, then
        // "remo": 4 + 4 + 4 + 1 + 4 = 17 payload bytes.
        QTest::newRow("set log level") << QStringLiteral("setLogLevel")
                                       << QByteArray::fromHex("01000000") + QByteArray("LOG\0TEST\x06remo", 13);
        // Ids longer than four characters are cut to "LONG" and "CTX1", and level 0x103 is cut to
        // its low byte 03.
        QTest::newRow("set log level long ids") << QStringLiteral("setLogLevelLong")
                                                << QByteArray::fromHex("01000000") + QByteArray("LONGCTX1\x03remo", 13);
        QTest::newRow("trace status") << QStringLiteral("setTraceStatus")
                                      << QByteArray::fromHex("02000000") + QByteArray("A\0\0\0C\0\0\0\x01remo", 13);
        // Service 3 with option 07 and eight zero bytes standing for empty application and context
        // ids.
        QTest::newRow("log info") << QStringLiteral("getLogInfo")
                                  << QByteArray::fromHex("0300000007") + QByteArray(8, '\0') + "remo";
        QTest::newRow("store") << QStringLiteral("store") << QByteArray::fromHex("05000000");
        QTest::newRow("reset") << QStringLiteral("reset") << QByteArray::fromHex("06000000");
        QTest::newRow("verbose mode") << QStringLiteral("verbose") << QByteArray::fromHex("0900000001");
        QTest::newRow("timing packets") << QStringLiteral("timing") << QByteArray::fromHex("0b00000001");
        // 0x205 passed in leaves only 05 in the single level byte.
        QTest::newRow("default log level cut to 8 bits") << QStringLiteral("defaultLogLevel")
                                                          << QByteArray::fromHex("1100000005") + "remo";
        QTest::newRow("default trace status") << QStringLiteral("defaultTraceStatus")
                                              << QByteArray::fromHex("1200000001") + "remo";
    }

    void requestsByOperation()
    {
        QFETCH(QString, strOperation);
        QFETCH(QByteArray, baPayload);
        ConfigItemDltObject* pDlt = create();
        // An operation name that matches no branch sends nothing, which the size check below then
        // reports.
        const QList<QByteArray> lSent = responses([pDlt, strOperation] {
            if (strOperation == QLatin1String("setLogLevel"))
                pDlt->controlMessage_SetLogLevel(QStringLiteral("LOG"), QStringLiteral("TEST"), 6);
            else if (strOperation == QLatin1String("setLogLevelLong"))
                pDlt->controlMessage_SetLogLevel(QStringLiteral("LONGAPP"), QStringLiteral("CTX12345"), 0x103);
            else if (strOperation == QLatin1String("setTraceStatus"))
                pDlt->controlMessage_SetTraceStatus(QStringLiteral("A"), QStringLiteral("C"), 1);
            else if (strOperation == QLatin1String("getLogInfo"))
                pDlt->controlMessage_GetLogInfo();
            else if (strOperation == QLatin1String("store"))
                pDlt->controlMessage_StoreConfig();
            else if (strOperation == QLatin1String("reset"))
                pDlt->controlMessage_ResetToFactoryDefault();
            else if (strOperation == QLatin1String("verbose"))
                pDlt->controlMessage_SetVerboseMode(1);
            else if (strOperation == QLatin1String("timing"))
                pDlt->controlMessage_SetTimingPackets(true);
            else if (strOperation == QLatin1String("defaultLogLevel"))
                pDlt->controlMessage_SetDefaultLogLevel(0x205);
            else if (strOperation == QLatin1String("defaultTraceStatus"))
                pDlt->controlMessage_SetDefaultTraceStatus(1);
        });
        // Each control call must send exactly one request, synchronously inside the call.
        QCOMPARE(lSent.size(), 1);
        QCOMPARE(masked(lSent.first()).toHex(' '), request(baPayload).toHex(' '));
        // 39 bytes = 22 header bytes + the 17 payload bytes worked out in the data row.
        if (strOperation == QLatin1String("setLogLevel"))
            QCOMPARE(lSent.first().size(), 39);
    }

    void injection_data()
    {
        QTest::addColumn<QString>("strApp");
        QTest::addColumn<QString>("strCon");
        QTest::addColumn<QString>("strService");
        QTest::addColumn<bool>("bBinary");
        QTest::addColumn<QString>("strData");
        QTest::addColumn<QByteArray>("baPayload"); // empty: refused
        // Service id 4095 = 0x0fff goes out little-endian as ff0f0000, followed by the data length
        // 2 and the two bytes; 4095 is the lowest id accepted, as the 4094 row shows.
        QTest::newRow("binary") << "INJ" << "CTX" << "4095" << true << "0102"
                                << QByteArray::fromHex("ff0f0000020000000102");
        // A text is sent with its terminating zero, so "ab" has length 3 and ends in 00; 4096 =
        // 0x1000 gives 00100000.
        QTest::newRow("text") << "INJ" << "CTX" << "4096" << false << "ab" << QByteArray::fromHex("0010000003000000616200");
        // 4294967295 is the largest 32-bit id and an empty binary payload gives length 0.
        QTest::newRow("empty binary") << "INJ" << "CTX" << "4294967295" << true << ""
                                      << QByteArray::fromHex("ffffffff00000000");
        QTest::newRow("service 4094") << "INJ" << "CTX" << "4094" << true << "01" << QByteArray();
        QTest::newRow("service not decimal") << "INJ" << "CTX" << "0xfff" << true << "01" << QByteArray();
        QTest::newRow("service beyond 32 bits") << "INJ" << "CTX" << "4294967296" << true << "01" << QByteArray();
        QTest::newRow("empty application") << "" << "CTX" << "4095" << true << "01" << QByteArray();
        QTest::newRow("empty context") << "INJ" << "" << "4095" << true << "01" << QByteArray();
        QTest::newRow("empty service") << "INJ" << "CTX" << "" << true << "01" << QByteArray();
        QTest::newRow("odd hex") << "INJ" << "CTX" << "4095" << true << "012" << QByteArray();
        QTest::newRow("not hex") << "INJ" << "CTX" << "4095" << true << "zz" << QByteArray();
        // 65505 characters plus the zero, 8 bytes of id and length and 22 header bytes make 65536,
        // one more than the 16-bit LEN field can hold.
        QTest::newRow("too long") << "INJ" << "CTX" << "4095" << false << QString(65535 - 30, QLatin1Char('x'))
                                  << QByteArray();
    }

    void injection()
    {
        QFETCH(QString, strApp);
        QFETCH(QString, strCon);
        QFETCH(QString, strService);
        QFETCH(bool, bBinary);
        QFETCH(QString, strData);
        QFETCH(QByteArray, baPayload);
        ConfigItemDltObject* pDlt = create();
        // The expected warning is registered before the call so it does not fail the test; QtTest
        // also fails the test if a registered message never arrives.
        if (baPayload.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^ConfigItemDltObject::SendInjection: refused")));
        // The lambda captures by reference, which works because responses runs it before
        // returning.
        const QList<QByteArray> lSent =
            responses([&] { pDlt->SendInjection(strApp, strCon, strService, bBinary, strData); });
        if (baPayload.isEmpty()) {
            QVERIFY(lSent.isEmpty());
            return;
        }
        QCOMPARE(lSent.size(), 1);
        // An injection carries the given application and context as the ids of its extended
        // header.
        QCOMPARE(masked(lSent.first()).toHex(' '), request(baPayload, strApp.toLatin1(), strCon.toLatin1()).toHex(' '));
    }

    void largestInjectionFits()
    {
        ConfigItemDltObject* pDlt = create();
        // 22 header bytes, 8 of service id and length, and a text of 65504 bytes with its zero: LEN 65535.
        const QList<QByteArray> lSent = responses([pDlt] {
            pDlt->SendInjection(QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("4095"), false,
                                QString(65504, QLatin1Char('x')));
        });
        QCOMPARE(lSent.size(), 1);
        // The total is exactly the largest LEN, so one more text character would be refused as in
        // the "too long" row.
        QCOMPARE(lSent.first().size(), 65535);
        // LEN is stored big-endian in bytes 2 and 3, both 0xff for 65535.
        QCOMPARE(quint8(lSent.first()[2]), 0xff);
        QCOMPARE(quint8(lSent.first()[3]), 0xff);
    }

    void startRequests_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QStringList>("lExpected");
        // With no keys set, startDevice sends get software version, default log level 4, default
        // trace status 0, verbose mode 1 and timing packets 0, in this order.
        QTest::newRow("defaults") << QVariantMap()
                                  << QStringList{QStringLiteral("13000000"), QStringLiteral("110000000472656d6f"),
                                                 QStringLiteral("120000000072656d6f"), QStringLiteral("0900000001"),
                                                 QStringLiteral("0b00000000")};
        // Switching off the version request drops the first request, the values change the
        // payloads, and GetLogInfo adds a log info request at the end.
        QTest::newRow("changed") << QVariantMap{{QStringLiteral("GetSwVersion"), false},
                                                {QStringLiteral("DefaultLogLevel"), 6},
                                                {QStringLiteral("DefaultTraceStatus"), 1},
                                                {QStringLiteral("VerboseMode"), 0},
                                                {QStringLiteral("TimingPakets"), true},
                                                {QStringLiteral("GetLogInfo"), true}}
                                 << QStringList{QStringLiteral("110000000672656d6f"), QStringLiteral("120000000172656d6f"),
                                                QStringLiteral("0900000000"), QStringLiteral("0b00000001"),
                                                QStringLiteral("0300000007000000000000000072656d6f")};
        // SetLogLevel false drops the default log level, default trace status and verbose mode
        // requests, leaving the version and timing requests.
        QTest::newRow("no log levels") << QVariantMap{{QStringLiteral("SetLogLevel"), false}}
                                       << QStringList{QStringLiteral("13000000"), QStringLiteral("0b00000000")};
    }

    void startRequests()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QStringList, lExpected);
        writeObjectGroup(keys);
        ConfigItemDltObject* pDlt = create();
        const QList<QByteArray> lSent = responses([pDlt] { pDlt->startDevice(); });
        QStringList lPayloads;
        for (const QByteArray& ba : lSent)
            lPayloads.append(QString::fromLatin1(ba.mid(22).toHex()));
        QCOMPARE(lPayloads, lExpected);
    }

    void inactiveObjectSendsNothing()
    {
        ConfigItemDltObject* pDlt = create();
        // The flag is set directly on the constructed object.
        pDlt->m_bActive = false;
        QVERIFY(responses([pDlt] {
                    pDlt->startDevice();
                    pDlt->SendInjection(QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("4095"), true,
                                        QStringLiteral("01"));
                }).isEmpty());
        Header h;
        h.uNoar = 0;
        // An inactive object neither sends requests nor passes received messages on.
        QVERIFY(received(pDlt, {bytesMessage(message(h, QByteArray()))}).isEmpty());
    }

    void receivesTextAndBytes()
    {
        ConfigItemDltObject* pDlt = create();
        // The file's messages are taken as bytes as they would arrive over a link.
        const QList<QByteArray> lMessages = linkMessagesOf(dataFile(QStringLiteral("testfile.dlt")));
        QVERIFY(lMessages.size() > 3);
        // The first message arrives as upper-case hex text in the text field; its byte payload
        // "kept" checks that decoding reads the text and leaves the bytes field alone.
        Message msgHex(QStringLiteral("Com"), QString(), QDateTime::currentDateTime(),
                       QString::fromLatin1(lMessages[0].toHex().toUpper()), QStringLiteral("meta"));
        msgHex.m_baPayload = QByteArray("kept");
        // Message 2 is split across two chunks, the first of which also holds all of message 1, so
        // the object must both separate messages inside a chunk and join one across chunks.
        const QList<Message> lOut = received(pDlt, {msgHex, bytesMessage(lMessages[1] + lMessages[2].left(5)),
                                                    bytesMessage(lMessages[2].mid(5))});
        QCOMPARE(lOut.size(), 3);
        // The fixed date depends on the UTC zone set in initTestCase.
        QCOMPARE(lOut[0].m_strPayload, QStringLiteral("1970/01/01 00:00:00.000000 106590.2650 0 ECU APP CON 0 control "
                                                      "request non-verbose 1 [set_default_log_level] 04 72 65 6d 6f"));
        // Everything else of the received message stays as it came.
        QCOMPARE(lOut[0].m_strSource, QStringLiteral("Com"));
        QCOMPARE(lOut[0].m_strMetadata, QStringLiteral("meta"));
        QCOMPARE(lOut[0].m_baPayload, QByteArray("kept"));
        // The third output is the message rebuilt from its two chunks.
        QVERIFY(lOut[2].m_strPayload.contains(QStringLiteral(" control request ")));
    }

    void textThatIsNotHexAppendsNothing_data()
    {
        QTest::addColumn<QString>("strText");
        // An odd number of digits, non-hex characters and an embedded blank are each rejected as a
        // whole.
        QTest::newRow("odd") << QStringLiteral("350");
        QTest::newRow("not hex") << QStringLiteral("35zz");
        QTest::newRow("blank") << QStringLiteral("35 00");
    }

    void textThatIsNotHexAppendsNothing()
    {
        QFETCH(QString, strText);
        ConfigItemDltObject* pDlt = create();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not an even run of hexadecimal digits")));
        Message msg(QStringLiteral("Com"), QString(), QDateTime(), strText, QString());
        QVERIFY(received(pDlt, {msg}).isEmpty());
        // Rejected text must leave the stream buffer empty, so it cannot corrupt the next message.
        QCOMPARE(pDlt->m_streamBuffer.size(), 0);
    }

    void stopAndStartDropHalfMessage()
    {
        ConfigItemDltObject* pDlt = create();
        const QList<QByteArray> lMessages = linkMessagesOf(dataFile(QStringLiteral("testfile.dlt")));
        // Seven bytes are not a whole message, so they are held and nothing comes out.
        QVERIFY(received(pDlt, {bytesMessage(lMessages[0].left(7))}).isEmpty());
        pDlt->stopDevice();
        // stopDevice must have dropped the held bytes; if they were glued in front, message 1
        // would be misread or not come out at all.
        QVERIFY(received(pDlt, {bytesMessage(lMessages[1])}).size() == 1);
        QVERIFY(received(pDlt, {bytesMessage(lMessages[0].left(7))}).isEmpty());
        // responses swallows the start requests; startDevice must also drop the held half message.
        responses([pDlt] { pDlt->startDevice(); });
        const QList<Message> lOut = received(pDlt, {bytesMessage(lMessages[1])});
        QCOMPARE(lOut.size(), 1);
        // The decoded text must match that of the message read on its own.
        QCOMPARE(lOut[0].m_strPayload, textsOf(lMessages[1]).first());
    }

    // What the object shows when its stream ends: after a glitch two complete messages wait for more of the run
    // behind them, and a third is cut short. The end decides: the two are shown, the rest is dropped and counted,
    // and a new stream's messages are not glued to it. libdlt writes the messages (no extended header).
    void streamEndSettlesWhatIsHeld_data()
    {
        // Four ways the stream can end, the last also feeding a new stream after the end.
        QTest::addColumn<QString>("strEnd");
        QTest::addColumn<bool>("bNewStream");
        QTest::newRow("the project stops") << QStringLiteral("stop") << false;
        QTest::newRow("the link's stream ends") << QStringLiteral("mark") << false;
        QTest::newRow("the mark comes as a message") << QStringLiteral("message") << false;
        QTest::newRow("the link's stream ends, a new one begins") << QStringLiteral("mark") << true;
    }

    void streamEndSettlesWhatIsHeld()
    {
        QFETCH(QString, strEnd);
        QFETCH(bool, bNewStream);
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("binary.dlt"));
        QVERIFY(writeWithLibdlt(QStringLiteral("binary"), strFile));
        // Only the first five messages are needed: two complete, a third cut, and two for the new
        // stream.
        const QList<QByteArray> lMessages = linkMessagesOf(strFile).mid(0, 5);
        QCOMPARE(lMessages.size(), 5);
        ConfigItemDltObject* pDlt = create();
        const QByteArray baRest = lMessages[2].left(lMessages[2].size() / 2);
        // Three stray bytes come first; the two complete messages behind them are held and not yet
        // shown, as the comment above explains.
        QVERIFY(received(pDlt, {bytesMessage(QByteArray("\x00\x01\x02", 3) + lMessages[0] + lMessages[1] + baRest)})
                    .isEmpty());
        // The stray bytes may already be counted as dropped, so only the change from here on is
        // compared with the cut rest.
        const qsizetype iDroppedBefore = pDlt->m_streamBuffer.droppedBytes();
        // An end mark carries no payload, only the stream end flag.
        Message mEnd(QStringLiteral("Com"), QString(), QDateTime::currentDateTime(), QByteArray(), QString());
        mEnd.m_bStreamEnd = true;
        QList<Message> lIn;
        if (bNewStream)
            lIn = {bytesMessage(lMessages[3] + lMessages[4])};
        // The end runs before lIn is fed, so the new stream's messages start on an emptied buffer.
        const QList<Message> lOut = received(pDlt, lIn, [&] {
            if (strEnd == QLatin1String("stop"))
                pDlt->stopDevice();
            else if (strEnd == QLatin1String("message"))
                pDlt->receiveMessage(mEnd);
            else
                QVERIFY(QMetaObject::invokeMethod(pDlt, "receiveStreamEnd", Qt::DirectConnection, Q_ARG(Message, mEnd)));
        });
        QStringList lTexts;
        for (const Message& msg : lOut)
            lTexts.append(msg.m_strPayload);
        // The held messages are shown, the cut third never is, and the new stream's messages
        // follow unchanged.
        QStringList lExpected = textsOf(lMessages[0]) + textsOf(lMessages[1]);
        if (bNewStream)
            lExpected += textsOf(lMessages[3]) + textsOf(lMessages[4]);
        QCOMPARE(lTexts, lExpected);
        // Exactly the bytes of the cut rest are counted as dropped by the end.
        QCOMPARE(pDlt->m_streamBuffer.droppedBytes() - iDroppedBefore, baRest.size());
        // Nothing remains held after the end.
        QCOMPARE(pDlt->m_streamBuffer.size(), 0);
    }

    // A peer that leaves in the middle of a message, wherever the cut falls: what it sent complete is shown, the
    // unfinished rest is dropped and counted as one run of its bytes, its serial or storage header included, and
    // never shown. libdlt writes the messages (268-408 bytes, binary payloads); 300 random cut places in each kind
    // of stream, which ends through the link's stream-end mark.
    void unfinishedRestIsDroppedAndCounted_data()
    {
        QTest::addColumn<QString>("strMode");
        QTest::addColumn<QString>("strHeaders"); // in front of each message
        // Two writer modes times three header kinds give six rows.
        for (const char* pszMode : {"binary", "binary-extended"}) {
            for (const char* pszHeaders : {"none", "serial", "storage"})
                QTest::addRow("%s, headers %s", pszMode, pszHeaders) << QString::fromLatin1(pszMode)
                                                                     << QString::fromLatin1(pszHeaders);
        }
    }

    void unfinishedRestIsDroppedAndCounted()
    {
        QFETCH(QString, strMode);
        QFETCH(QString, strHeaders);
        QTemporaryDir dir;
        const QString strFile = dir.filePath(QStringLiteral("binary.dlt"));
        QVERIFY(writeWithLibdlt(strMode, strFile));
        // Each message framed with the header kind of the row; the bare messages below give the
        // texts expected for the same indices.
        const QList<QByteArray> lFramed = framedMessagesOf(strFile, strHeaders).mid(0, 100);
        QCOMPARE(lFramed.size(), 100);
        const QList<QByteArray> lMessages = linkMessagesOf(strFile).mid(0, 100);
        ConfigItemDltObject* pDlt = create();
        Message mEnd = bytesMessage(QByteArray());
        mEnd.m_bStreamEnd = true;
        // A fixed seed makes each of the 300 cuts reproducible.
        QRandomGenerator rng(6302);
        int iWrongTexts = 0;
        int iWrongCounts = 0;
        QString strFirstWrong;
        for (int iCut = 0; iCut < 300; ++iCut) {
            // iFirst is at most size - 4 = 96 and iComplete at most 2, so the cut message index
            // stays at or below 98.
            const int iFirst = int(rng.bounded(quint32(lFramed.size() - 3)));
            // bounded(2) yields 0 or 1, so one or two complete messages go first.
            const int iComplete = 1 + int(rng.bounded(2));
            QByteArray baSent;
            QStringList lExpected;
            for (int i = iFirst; i < iFirst + iComplete; ++i) {
                baSent += lFramed[i];
                lExpected += textsOf(lMessages[i]);
            }
            const QByteArray& baLast = lFramed[iFirst + iComplete];
            // bounded(size - 1) yields 0 to size - 2, so the rest is 1 to size - 1 bytes: never
            // empty and never the whole message, e.g. 1 to 299 bytes of a 300-byte one.
            const QByteArray baRest = baLast.left(1 + int(rng.bounded(quint32(baLast.size() - 1))));
            baSent += baRest;
            // The delivery is split into two chunks at a random place, which can leave the first
            // chunk empty.
            const qsizetype iSplit = rng.bounded(int(baSent.size()));
            // The drop counters accumulate over all cuts on the same object, so each cut compares
            // differences.
            const qsizetype iBytesBefore = pDlt->m_streamBuffer.droppedBytes();
            const int iRunsBefore = pDlt->m_streamBuffer.droppedRuns();
            const QList<Message> lOut =
                received(pDlt, {bytesMessage(baSent.left(iSplit)), bytesMessage(baSent.mid(iSplit)), mEnd});
            QStringList lTexts;
            for (const Message& msg : lOut)
                lTexts.append(msg.m_strPayload);
            const QString strWhere = QStringLiteral("message %1 cut to %2 of %3 bytes: %4 shown, %5 bytes in %6 runs "
                                                    "dropped")
                                         .arg(iFirst + iComplete)
                                         .arg(baRest.size())
                                         .arg(baLast.size())
                                         .arg(lTexts.size())
                                         .arg(pDlt->m_streamBuffer.droppedBytes() - iBytesBefore)
                                         .arg(pDlt->m_streamBuffer.droppedRuns() - iRunsBefore);
            const bool bTextsRight = lTexts == lExpected;
            const bool bCountsRight = pDlt->m_streamBuffer.droppedBytes() - iBytesBefore == baRest.size()
                                      && pDlt->m_streamBuffer.droppedRuns() - iRunsBefore == 1;
            iWrongTexts += bTextsRight ? 0 : 1;
            iWrongCounts += bCountsRight ? 0 : 1;
            // Only the first failure is described, but every cut is still counted.
            if (strFirstWrong.isEmpty() && !(bTextsRight && bCountsRight))
                strFirstWrong = strWhere;
        }
        QVERIFY2(iWrongTexts == 0 && iWrongCounts == 0,
                 qPrintable(QStringLiteral("of 300 cuts %1 showed other texts, %2 counted the rest wrong; first: %3")
                                .arg(iWrongTexts)
                                .arg(iWrongCounts)
                                .arg(strFirstWrong)));
    }

    // A peer that leaves in the middle of a message, in every kind of stream of the table (one ECU, two ECUs, no
    // ECU ids; bare, serial or storage headers; with or without carriers), the stream ending behind each kind of
    // message: what was sent complete is shown, carriers whole, and nothing made up; the unfinished rest is dropped
    // and counted as one run of its bytes.
    void streamEndsInEveryKindOfStream_data() { addStreamKindRows(); }

    void streamEndsInEveryKindOfStream()
    {
        QFETCH(QString, strKind);
        QFETCH(QString, strHeaders);
        QFETCH(bool, bCarriers);
        // Builds the framed messages and their expected texts for one row from the shared
        // recordings.
        const KindStream stream = kindStream(&m_recordings, strKind, strHeaders, bCarriers);
        // Each kind of stream is expected to hold twenty messages.
        QCOMPARE(stream.lTexts.size(), 20);
        ConfigItemDltObject* pDlt = create();
        Message mEnd = bytesMessage(QByteArray());
        mEnd.m_bStreamEnd = true;
        int iEnds = 0;
        int iWrong = 0;
        QString strFirstWrong;
        // Each place is the index of the message that gets cut; all messages before it are sent
        // complete.
        for (const int iLast : kindStreamPlaces()) {
            QByteArray baComplete;
            for (int i = 0; i < iLast; ++i)
                baComplete += stream.lFramed[i];
            const QStringList lExpected = stream.lTexts.mid(0, iLast);
            const QByteArray& baLast = stream.lFramed[iLast];
            // Rests grow by 1 byte up to 48 and by 7 beyond, e.g. 46, 47, 48, 55, 62, stopping
            // before the full length so the message is always unfinished.
            for (qsizetype iRest = 1; iRest < baLast.size(); iRest += iRest < 48 ? 1 : 7, ++iEnds) {
                const QByteArray baSent = baComplete + baLast.left(iRest);
                const qsizetype iBytesBefore = pDlt->m_streamBuffer.droppedBytes();
                const int iRunsBefore = pDlt->m_streamBuffer.droppedRuns();
                const QList<Message> lOut = received(
                    pDlt, {bytesMessage(baSent.left(baSent.size() / 2)), bytesMessage(baSent.mid(baSent.size() / 2)), mEnd});
                QStringList lTexts;
                for (const Message& msg : lOut)
                    lTexts.append(msg.m_strPayload);
                const qsizetype iBytes = pDlt->m_streamBuffer.droppedBytes() - iBytesBefore;
                const int iRuns = pDlt->m_streamBuffer.droppedRuns() - iRunsBefore;
                // A cut is right only if exactly the complete messages are shown, the dropped
                // bytes equal the rest and they form one run.
                if (lTexts != lExpected || iBytes != iRest || iRuns != 1) {
                    ++iWrong;
                    if (strFirstWrong.isEmpty())
                        strFirstWrong = QStringLiteral("message %1 cut to %2 of %3 bytes: %4 of %5 shown, %6 bytes "
                                                       "in %7 runs dropped")
                                            .arg(iLast)
                                            .arg(iRest)
                                            .arg(baLast.size())
                                            .arg(lTexts.size())
                                            .arg(lExpected.size())
                                            .arg(iBytes)
                                            .arg(iRuns);
                }
            }
        }
        QVERIFY2(iWrong == 0,
                 qPrintable(QStringLiteral("%1 of %2 ends wrong; first: %3").arg(iWrong).arg(iEnds).arg(strFirstWrong)));
    }

    void fibexFromProjectDirectory()
    {
        // If the first copy fails because sub is missing, the directory is made and the copy tried
        // again; the || stops at the first success.
        QVERIFY(QFile::copy(dataFile(QStringLiteral("dlt-example-non-verbose-1.xml")),
                            m_fixture.m_pDir->filePath(QStringLiteral("sub/nv.xml")))
                || (QDir(m_fixture.m_pDir->path()).mkpath(QStringLiteral("sub"))
                    && QFile::copy(dataFile(QStringLiteral("dlt-example-non-verbose-1.xml")),
                                   m_fixture.m_pDir->filePath(QStringLiteral("sub/nv.xml")))));
        // The path is relative and is found under the project directory.
        writeObjectGroup({{QStringLiteral("FibexFile"), QStringLiteral("sub/nv.xml")}});
        ConfigItemDltObject* pDlt = create();
        // The example FIBEX file defines five frames.
        QCOMPARE(pDlt->m_nonverbosePlugin.frameCount(), 5);
        Header h;
        // Without an extended header the message is non-verbose, and its payload starts with the
        // message id.
        h.bExtended = false;
        const QList<Message> lOut =
            received(pDlt, {bytesMessage(message(h, value<quint32>(11) + value<quint16>(1234)))});
        QCOMPARE(lOut.size(), 1);
        QVERIFY2(lOut[0].m_strPayload.endsWith(QStringLiteral(" Buffer near limit. Free size: 1234")),
                 qPrintable(lOut[0].m_strPayload));
        // Reading again replaces what was loaded.
        pDlt->readSettings();
        QCOMPARE(pDlt->m_nonverbosePlugin.frameCount(), 5);
        // An empty setting keeps what the plugin holds.
        writeObjectGroup({{QStringLiteral("FibexFile"), QString()}});
        pDlt->readSettings();
        QCOMPARE(pDlt->m_nonverbosePlugin.frameCount(), 5);
    }

    void brokenFibexIsReportedAfterTheRead()
    {
        // Set so that the warning box shows up as a log line that LogCapture can read.
        g_bDaemon = true;
        QFile file(m_fixture.m_pDir->filePath(QStringLiteral("bad.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Tag b is never closed, so the file cannot be parsed and no frame is loaded.
        file.write("<a><b></a>");
        file.close();
        writeObjectGroup({{QStringLiteral("FibexFile"), QStringLiteral("bad.xml")}});
        LogCapture log;
        ConfigItemDltObject* pDlt = create();
        QCOMPARE(pDlt->m_nonverbosePlugin.frameCount(), 0);
        // Opening a project reads the settings more than once; the user gets one box for them.
        pDlt->readSettings();
        pDlt->readSettings();
        // No box is shown while the reads run; the warning waits for the event loop.
        QVERIFY(log.lines().filter(QStringLiteral("MessageBox::warning")).isEmpty());
        QCoreApplication::processEvents();
        // After the events are processed, the three failed reads produce a single box.
        QCOMPARE(log.lines().filter(QStringLiteral("MessageBox::warning")),
                 QStringList({QStringLiteral("MessageBox::warning: DltObject Error on reading Fibex File:\nbad.xml\n")}));
        // Each read, once in create and twice by hand, still logs its own load attempt.
        QCOMPARE(log.lines().filter(QStringLiteral("NonverbosePlugin::loadConfig:")).size(), 3);
    }

    void pictureTitleAndToolBar()
    {
        ConfigItemDltObject* pDlt = create();
        QCOMPARE(pDlt->m_eItemType, IT_DLT);
        QCOMPARE(pDlt->m_strDefaultPicture, QStringLiteral("./images/dltsg.png"));
        QVERIFY(pDlt->m_pToolBar);
        QStringList lActions;
        for (QAction* pAction : pDlt->m_pToolBar->actions()) {
            // Separators are skipped so that only the named actions are compared.
            if (!pAction->isSeparator())
                lActions.append(pAction->text());
        }
        QCOMPARE(lActions, QStringList({QStringLiteral("Configure DltObject"), QStringLiteral("DltObject Help")}));
    }

private:
    void writeObjectGroup(const QVariantMap& keys)
    {
        // The item entry in group ConfigItem9 names the type and the group Dlt1, under which the
        // object's own keys are written.
        Settings settings(m_fixture.projectFile());
        settings.setValue(QStringLiteral("ConfigItem9/Title"), QStringLiteral("Dlt"));
        settings.setValue(QStringLiteral("ConfigItem9/ItemType"), QStringLiteral("DltObject"));
        settings.setValue(QStringLiteral("ConfigItem9/ItemName"), QStringLiteral("Dlt1"));
        // An empty map writes only the item entry, so the object falls back to its defaults.
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            settings.setValue(QStringLiteral("Dlt1/") + it.key(), it.value());
    }

    ConfigItemDltObject* create()
    {
        // reset deletes any earlier object only after the new one has been constructed, since the
        // argument is built first.
        m_pDlt.reset(ConfigItemFactory::construct(QStringLiteral("DltObject"), m_fixture.viewer()->m_pConfigScene,
                                                  &m_lItems, m_fixture.projectFile(), QStringLiteral("ConfigItem9")));
        // qobject_cast yields null if the factory returned another type.
        return qobject_cast<ConfigItemDltObject*>(m_pDlt.get());
    }

    template <typename F>
    QList<QByteArray> responses(F f)
    {
        QList<QByteArray> lSent;
        // The connection is on m_pDlt, so f must act on the object made by the latest create; both
        // live in this thread, so the signals are delivered directly and only those emitted during
        // f are collected.
        const QMetaObject::Connection c = connect(m_pDlt.get(), &ConfigItem::signalHResponse, this,
                                                  [&lSent](Message msg) { lSent.append(msg.m_baPayload); });
        f();
        // Disconnecting stops later tests' requests from appending to a list that no longer
        // exists.
        disconnect(c);
        return lSent;
    }

    static Message bytesMessage(const QByteArray& ba)
    {
        // A message with no timestamp whose payload is raw bytes, as a link delivers them.
        return Message(QStringLiteral("Com"), QString(), QDateTime(), ba, QString());
    }

    // What the object sends on while fnFirst runs and then lIn arrives.
    QList<Message> received(ConfigItemDltObject* pDlt, const QList<Message>& lIn,
                            const std::function<void()>& fnFirst = {})
    {
        QList<Message> lOut;
        const QMetaObject::Connection c =
            connect(pDlt, &ConfigItem::signalHMessage, this, [&lOut](Message msg) { lOut.append(msg); });
        if (fnFirst)
            fnFirst();
        for (const Message& msg : lIn)
            pDlt->receiveMessage(msg);
        disconnect(c);
        return lOut;
    }

    SceneFixture m_fixture;
    // The recordings the stream-kind test builds its streams from.
    WriterRecordings m_recordings;
    // Owns the object under test; cleanup resets it before the fixture is torn down.
    std::unique_ptr<ConfigItem> m_pDlt;
    // The item list handed to the factory with each construction.
    QList<ConfigItem*> m_lItems;
};

// The class is declared in this source file with Q_OBJECT, so the moc output included below is
// needed.
QTEST_MAIN(TstConfigItemDltObject)
#include "tst_configitemdltobject.moc"
