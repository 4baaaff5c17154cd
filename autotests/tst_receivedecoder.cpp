// The receive paths of the translator object without a scene: CAN frames with a real CAN database, TelmCom
// frames with generated VoCom and MOST catalogues, and byte payloads decoded by a real script's protocols.
#include "app/hextext.h"
#include "translation/receivedecoder.h"
#include "translation/receivedecoderhost.h"
#include "translation/translator.h"

#include "catalogues.h"
#include "scripttestsupport.h"
#include "translatortestsupport.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Records what leaves; hands script-mode failures to a real script when there is one.
class RecordingHost : public ReceiveDecoderHost
{
public:
    // Records every message the decoder hands out, whether decoded or passed on unchanged, so
    // tests can read how many left and in what form.
    void sendDecoded(const Message& mMsg) override { m_lSent.append(mMsg); }
    // With a script attached, the failure text goes to the script's trace, where scriptPath reads
    // it back through the rig; without one it is kept in m_lTraces.
    void traceDecodeFailure(const QString& strText) override
    {
        if (m_pScript)
            m_pScript->trace(strText);
        else
            m_lTraces.append(strText);
    }
    // Counts each hand-over so tests can check that the script is asked only when nothing decodes;
    // with no script attached it answers 0.
    int scriptProcessMessage(const Message& mMsg) override
    {
        ++m_iProcessMessageCalls;
        return m_pScript ? m_pScript->processMessage(mMsg) : 0;
    }

    // Everything the decoder sent, in order; tests clear it between decodes.
    QList<Message> m_lSent;
    QStringList m_lTraces;
    // Cumulative over the whole test function, not reset between decodes.
    int m_iProcessMessageCalls = 0;
    // Not owned; only scriptPath sets it, and elsewhere it stays null so traces stay local.
    Script* m_pScript = nullptr;
};

// Fixed source, target and timestamp let tests check that these survive decoding; the default
// metadata "old" marks a message that left without a new description.
Message received(const QString& strPayload, const QString& strMetadata = QStringLiteral("old"))
{
    return Message(QStringLiteral("Can0"), QStringLiteral("somewhere"),
                   QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.089"), Qt::ISODateWithMs), strPayload,
                   strMetadata);
}

// VORANTIS_TEST_DATA is a compiled-in directory, and the name is appended as given.
QString dbc(const char* pszName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dbc/") + QLatin1String(pszName);
}

// One FBlock whose function ids fit the one byte a type-2 frame has.
QList<CatalogueFBlock> telmComSample()
{
    // Status carries Level (TUWord) and Mute (TBool), and Set carries only Level; the expected
    // texts in telmCom show Level as four hex digits and Mute as two.
    CatalogueFunction volume{0x41, QStringLiteral("Volume"), false,
                             {{QStringLiteral("Level"), QStringLiteral("TUWord")},
                              {QStringLiteral("Mute"), QStringLiteral("TBool")}},
                             {{QStringLiteral("Set"), {QStringLiteral("Level")}},
                              {QStringLiteral("Status"), {QStringLiteral("Level"), QStringLiteral("Mute")}}}};
    // The single TStream parameter is what telmComStreamTakesTheRest relies on to swallow the rest
    // of a message.
    CatalogueFunction blob{0x42, QStringLiteral("Blob"), false,
                           {{QStringLiteral("Data"), QStringLiteral("TStream")}},
                           {{QStringLiteral("Status"), {QStringLiteral("Data")}}}};
    // FBlock 0x12, which every frame below names, so all of them resolve against this one
    // catalogue.
    return {{0x12, QStringLiteral("AudioAmp"), {volume, blob}}};
}

// Frames as hex text. Type 3: 2 bytes, type, source, target, FBlock, InstID (2), FuncID (2), OpType, payload.
const QString g_strType3Status = QStringLiteral("0000030101020212000100410C010201");
// The same in type 2: InstID and FuncID one byte each.
const QString g_strType2Status = QStringLiteral("000002010102021201410C010201");
// A type-3 Set frame with source 1111, target 2222, InstID 0002, FuncID 0041, OpType 00 and
// payload 00AB, as the metadata of the "two frames" row spells out.
const QString g_strType3Set = QStringLiteral("0000031111222212000200410000AB");
// The decoded text of g_strType3Status without its address prefix; the type-2 frame differs only
// in printing InstID as 01.
const QString g_strStatusText = QStringLiteral("AudioAmp,0001,Volume,Status,Level=0102,Mute=01");

} // namespace

// Each test builds a Translator, loads a database or catalogue, wires a ReceiveDecoder to a
// RecordingHost, picks a path with setPath and then checks what decode handed to the host.
class TestReceiveDecoder : public QObject
{
    Q_OBJECT

private:
    // Holds the catalogue files written by file() and lives as long as the test object, so the
    // paths stay valid across all rows.
    QTemporaryDir m_dir;

    // Returns the path even when the write failed, so such a failure shows up only when the
    // translator rejects the file.
    QString file(const QString& strName, const QByteArray& aText)
    {
        const QString strPath = m_dir.filePath(strName);
        QFile out(strPath);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(aText);
        return strPath;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Keeps the debug output of the default category out of the log while the many data rows
        // run.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        QVERIFY(m_dir.isValid());
        registerMessageMetaType();
    }

    void strictHex_data()
    {
        // Each row feeds both decodeStrictHex and isEvenHexText, which must agree: only
        // even-length text made of 0-9, a-f and A-F is accepted.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("bytes");
        // Empty text counts as valid hex holding no bytes.
        QTest::newRow("empty") << QString() << true << QByteArray();
        QTest::newRow("upper") << QStringLiteral("00FF7A") << true << QByteArray::fromHex("00ff7a");
        QTest::newRow("lower") << QStringLiteral("abcdef") << true << QByteArray::fromHex("abcdef");
        // Odd length, an embedded blank, a letter past f, ':' (which follows '9' in ASCII) and a
        // non-ASCII character are all rejected.
        QTest::newRow("odd") << QStringLiteral("ABC") << false << QByteArray();
        QTest::newRow("blank") << QStringLiteral("AB CD") << false << QByteArray();
        QTest::newRow("letter g") << QStringLiteral("0G") << false << QByteArray();
        QTest::newRow("digit after f") << QStringLiteral("f:") << false << QByteArray();
        QTest::newRow("wide char") << QStringLiteral("A\u0661") << false << QByteArray();
    }

    void strictHex()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QByteArray, bytes);
        // Starting from "stale" shows that the output is overwritten on success and left empty on
        // failure, since every failing row expects an empty array.
        QByteArray aOut("stale");
        QCOMPARE(decodeStrictHex(text, aOut), ok);
        QCOMPARE(aOut, bytes);
        QCOMPARE(isEvenHexText(text), ok);
    }

    void pathChoice_data()
    {
        // The four names go to pathFor in the order can, most, telmcom, script; an empty name
        // means that input is not configured.
        QTest::addColumn<QStringList>("files"); // can, most, telmcom, script
        QTest::addColumn<int>("path");
        // The rows fix the precedence: script and TelmCom each win over CAN, CAN wins over MOST,
        // and a MOST file alone selects the TelmCom path.
        QTest::newRow("none") << QStringList{"", "", "", ""} << int(ReceiveDecoder::PATH_NONE);
        QTest::newRow("can") << QStringList{"a.dbc", "", "", ""} << int(ReceiveDecoder::PATH_CAN);
        QTest::newRow("most alone") << QStringList{"", "m.xml", "", ""} << int(ReceiveDecoder::PATH_TELMCOM);
        QTest::newRow("telmcom before can") << QStringList{"a.dbc", "", "t.xml", ""} << int(ReceiveDecoder::PATH_TELMCOM);
        QTest::newRow("script before can") << QStringList{"a.dbc", "", "", "s.js"} << int(ReceiveDecoder::PATH_SCRIPT);
        QTest::newRow("can before most") << QStringList{"a.dbc", "m.xml", "", ""} << int(ReceiveDecoder::PATH_CAN);
    }

    void pathChoice()
    {
        QFETCH(QStringList, files);
        QFETCH(int, path);
        QCOMPARE(int(ReceiveDecoder::pathFor(files.at(0), files.at(1), files.at(2), files.at(3))), path);
    }

    void canFrames_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("text");     // empty: passed on unchanged
        QTest::addColumn<QString>("metadata"); // of what leaves
        // The decoded text of the motohawk example frame; both the upper- and the lower-case rows
        // expect it.
        const QString strExample = QStringLiteral("ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01");
        // The payload is eight hex digits of id, two of DLC, then the data: here id 0x1F0, DLC 8
        // and data 804A0F0000000000, which the metadata repeats field by field.
        QTest::newRow("motohawk 0x1F0")
            << QStringLiteral("000001F008804A0F0000000000") << strExample
            << QStringLiteral("CAN, canID=000001F0, PayloadLength=0008, Payload=804A0F0000000000");
        // The metadata keeps the case of the input text instead of normalising it.
        QTest::newRow("lower-case text")
            << QStringLiteral("000001f008804a0f0000000000") << strExample
            << QStringLiteral("CAN, canID=000001f0, PayloadLength=0008, Payload=804a0f0000000000");
        // An id missing from the database is still described in the metadata, with the old
        // metadata appended after a comma, while the payload is left as it was.
        QTest::newRow("unknown id: description before the old metadata")
            << QStringLiteral("0000012A02ABCD") << QString()
            << QStringLiteral("CAN, canID=0000012A, PayloadLength=0002, Payload=ABCD, old");
        // When the DLC promises more bytes than follow, or the text is odd, not hex, shorter than
        // the ten-digit header, or empty, nothing is described and the metadata stays "old".
        QTest::newRow("DLC 8 with 7 bytes") << QStringLiteral("000001F008804A0F00000000") << QString()
                                            << QStringLiteral("old");
        QTest::newRow("odd length") << QStringLiteral("000001F008804A0F000000000") << QString() << QStringLiteral("old");
        QTest::newRow("not hex") << QStringLiteral("000001F008804A0F00000000ZZ") << QString() << QStringLiteral("old");
        QTest::newRow("shorter than a header") << QStringLiteral("000001") << QString() << QStringLiteral("old");
        QTest::newRow("empty") << QString() << QString() << QStringLiteral("old");
    }

    void canFrames()
    {
        QFETCH(QString, payload);
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        Translator translator;
        QVERIFY(translator.openCanDbcFile(dbc("motohawk.dbc")));
        RecordingHost host;
        ReceiveDecoder decoder(translator, host);
        decoder.setPath(ReceiveDecoder::PATH_CAN);
        const Message mIn = received(payload);
        // decode runs synchronously here: the host's list is filled before it returns.
        decoder.decode(mIn);
        // Exactly one message leaves for each input, whether or not it decoded.
        QCOMPARE(host.m_lSent.size(), 1);
        const Message& mOut = host.m_lSent.first();
        QCOMPARE(mOut.m_strPayload, text.isEmpty() ? payload : text);
        QCOMPARE(mOut.m_strMetadata, metadata);
        // Source and timestamp carry over both when the message is decoded and when it is passed
        // on.
        QCOMPARE(mOut.m_strSource, mIn.m_strSource);
        QCOMPARE(mOut.m_tTimestamp, mIn.m_tTimestamp);
        // A decoded frame is a new message for every receiver; what is passed on keeps its target.
        QCOMPARE(mOut.m_strTarget, text.isEmpty() ? mIn.m_strTarget : QString());
    }

    // The frame the translator gets: bit 7 of the first byte marks ids from 0x800 on.
    void canFrameLayout_data()
    {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QByteArray>("frame");
        // bytes() gives the frame the translator should receive: four id bytes, then the DLC byte,
        // then the data.
        QTest::newRow("0x12A") << QStringLiteral("0000012A02ABCD") << bytes("0000012A 02 ABCD");
        QTest::newRow("0x7FF standard") << QStringLiteral("000007FF0111") << bytes("000007FF 01 11");
        // From 0x800 on the first byte gains 0x80, so 00000800 becomes 80000800 and 18FEF100
        // becomes 98FEF100, while ids up to 0x7FF stay as given.
        QTest::newRow("0x800 extended") << QStringLiteral("000008000111") << bytes("80000800 01 11");
        QTest::newRow("29 bits, first byte 0x18") << QStringLiteral("18FEF1000111") << bytes("98FEF100 01 11");
        // DLC 0 with no data still gives a frame of just the id and the length.
        QTest::newRow("no data") << QStringLiteral("0000012A00") << bytes("0000012A 00");
    }

    void canFrameLayout()
    {
        QFETCH(QString, payload);
        QFETCH(QByteArray, frame);
        // A script protocol that reads the whole frame into one signal, so the text shows what arrived.
        Translator translator(Translator::MODE_CAN);
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        // The third argument is the first frame byte in lower-case hex without padding, e.g. "98"
        // for the 29-bit row and "0" for a leading 00, so each row's message fits its own frame.
        pProtocol->append(createMessage(translator, QStringLiteral("Id"), QString::number(uchar(frame.at(0)), 16),
                                        QStringLiteral("Uint8 b0 0 hex; Uint8 b1 0 hex; Uint8 b2 0 hex; Uint8 b3 0 hex; Uint8 len 0 hex")),
                          QStringLiteral(".*"));
        RecordingHost host;
        ReceiveDecoder decoder(translator, host);
        decoder.setPath(ReceiveDecoder::PATH_CAN);
        decoder.decode(received(payload));
        QCOMPARE(host.m_lSent.size(), 1);
        // The CAN metadata prefix shows that the frame went through CAN decoding and not down the
        // pass-on route.
        QVERIFY2(host.m_lSent.first().m_strMetadata.startsWith(QLatin1String("CAN, canID=")),
                 qPrintable(host.m_lSent.first().m_strMetadata));
        QString strExpected = QStringLiteral("Id");
        const char* apszNames[] = {"b0", "b1", "b2", "b3", "len"};
        // Builds "Id,b0=..,b1=..,b2=..,b3=..,len=.." with each byte as two upper-case hex digits;
        // for the 0x800 row that is Id,b0=80,b1=00,b2=08,b3=00,len=01.
        for (int i = 0; i < 5; ++i)
            strExpected += QStringLiteral(",%1=").arg(QLatin1String(apszNames[i]))
                + QStringLiteral("%1").arg(uint(uchar(frame.at(i))), 2, 16, QLatin1Char('0')).toUpper();
        QCOMPARE(host.m_lSent.first().m_strPayload, strExpected);
    }

    void extendedIds_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("name");
        // Id 0x123456 lies above 0x7FF, so it goes through the 0x80 marking shown in
        // canFrameLayout before the database lookup.
        QTest::newRow("multiplex 0x123456") << dbc("multiplex.dbc") << QStringLiteral("00123456080000000000000000")
                                            << QStringLiteral("Message1,");
        QTest::newRow("fd_test id 3") << dbc("fd_test.dbc") << QStringLiteral("0000000308") + QStringLiteral("00").repeated(8)
                                      << QStringLiteral("TestMsg_Ex,");
    }

    void extendedIds()
    {
        QFETCH(QString, file);
        QFETCH(QString, payload);
        QFETCH(QString, name);
        Translator translator;
        QVERIFY(translator.openCanDbcFile(file));
        RecordingHost host;
        ReceiveDecoder decoder(translator, host);
        decoder.setPath(ReceiveDecoder::PATH_CAN);
        decoder.decode(received(payload));
        QCOMPARE(host.m_lSent.size(), 1);
        const Message& mOut = host.m_lSent.first();
        // A payload that differs from the input shows that something decoded; the metadata is
        // printed on failure to show why not.
        QVERIFY2(mOut.m_strPayload != payload, qPrintable(mOut.m_strMetadata));
        if (!name.isEmpty())
            QVERIFY2(mOut.m_strPayload.startsWith(name), qPrintable(mOut.m_strPayload));
    }

    void telmCom_data()
    {
        // Every row runs once against a VoCom and once against a MOST catalogue built from the
        // same sample, so both must decode the same way.
        QTest::addColumn<bool>("most");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("text");     // empty: passed on unchanged
        QTest::addColumn<QString>("metadata");
        for (bool bMost : {false, true}) {
            const char* pszKind = bMost ? "MOST " : "VoCom ";
            // A type-3 frame decodes to the address prefix plus the status text, and its metadata
            // lists every header field.
            QTest::addRow("%stype 3", pszKind)
                << bMost << g_strType3Status << QStringLiteral("SrcAddr=0101,TgtAddr=0202,") + g_strStatusText
                << QStringLiteral("telmCom, MessageType=03, Source=0101, Target=0202, FBlockID=12, InstID=0001, "
                                  "FuncID=0041, OpType=0C, PayloadLength=0003, Payload=010201");
            // Type 2 has one-byte InstID and FuncID, so the metadata shows them as two digits and
            // the text shows InstID as 01.
            QTest::addRow("%stype 2", pszKind)
                << bMost << g_strType2Status
                << QStringLiteral("SrcAddr=0101,TgtAddr=0202,AudioAmp,01,Volume,Status,Level=0102,Mute=01")
                << QStringLiteral("telmCom, MessageType=02, Source=0101, Target=0202, FBlockID=12, InstID=01, "
                                  "FuncID=41, OpType=0C, PayloadLength=0003, Payload=010201");
            // Concatenated frames decode to texts joined by ';', while the metadata describes only
            // the last frame.
            QTest::addRow("%stwo frames", pszKind)
                << bMost << g_strType3Status + g_strType3Set
                << QStringLiteral("SrcAddr=0101,TgtAddr=0202,") + g_strStatusText
                       + QStringLiteral(";SrcAddr=1111,TgtAddr=2222,AudioAmp,0002,Volume,Set,Level=00ab")
                << QStringLiteral("telmCom, MessageType=03, Source=1111, Target=2222, FBlockID=12, InstID=0002, "
                                  "FuncID=0041, OpType=00, PayloadLength=0002, Payload=00AB");
            // Types may be mixed within one payload, because each frame's own type byte decides
            // the length of its header.
            QTest::addRow("%sthree frames, type 2 in the middle", pszKind)
                << bMost << g_strType3Set + g_strType2Status + g_strType3Status
                << QStringLiteral("SrcAddr=1111,TgtAddr=2222,AudioAmp,0002,Volume,Set,Level=00ab;"
                                  "SrcAddr=0101,TgtAddr=0202,AudioAmp,01,Volume,Status,Level=0102,Mute=01;"
                                  "SrcAddr=0101,TgtAddr=0202,")
                       + g_strStatusText
                << QStringLiteral("telmCom, MessageType=03, Source=0101, Target=0202, FBlockID=12, InstID=0001, "
                                  "FuncID=0041, OpType=0C, PayloadLength=0003, Payload=010201");
            // The middle frame has FuncID 0099, which the catalogue lacks, and that one frame
            // makes the whole payload pass on unchanged even though its neighbours decode.
            QTest::addRow("%ssecond of three undecodable", pszKind)
                << bMost << g_strType3Set + QStringLiteral("0000030101020212000100990C010201") + g_strType3Status
                << QString() << QStringLiteral("old");
            QTest::addRow("%stype 4", pszKind)
                << bMost << QStringLiteral("0000040101020212000100410C010201") << QString() << QStringLiteral("old");
            // The type-3 header takes 26 hex digits and the type-2 header 22; both cuts stop just
            // before OpType.
            QTest::addRow("%sshorter than a type-3 header", pszKind)
                << bMost << g_strType3Status.left(24) << QString() << QStringLiteral("old");
            QTest::addRow("%sshorter than a type-2 header", pszKind)
                << bMost << g_strType2Status.left(20) << QString() << QStringLiteral("old");
            // A trailing 000003 starts a type-3 frame that ends inside its header, which spoils
            // the whole payload.
            QTest::addRow("%ssecond frame shorter than its header", pszKind)
                << bMost << g_strType3Status + QStringLiteral("000003") << QString() << QStringLiteral("old");
            // The length stays even, so only the bad character can cause the rejection.
            QTest::addRow("%snot hex", pszKind)
                << bMost << g_strType3Status.left(30) + QStringLiteral("0Z") << QString() << QStringLiteral("old");
            QTest::addRow("%sodd", pszKind) << bMost << g_strType3Status + QStringLiteral("0") << QString()
                                            << QStringLiteral("old");
            QTest::addRow("%sempty", pszKind) << bMost << QString() << QString() << QStringLiteral("old");
        }
    }

    void telmCom()
    {
        QFETCH(bool, most);
        QFETCH(QString, payload);
        QFETCH(QString, text);
        QFETCH(QString, metadata);
        Translator translator;
        const QString strCatalogue = most ? Catalogues::mostCatalogue(telmComSample())
                                          : Catalogues::vocomCatalogue(telmComSample());
        // The translator's open calls take a path, so the generated catalogue is written to disk
        // first.
        const QString strFile = file(most ? QStringLiteral("most.xml") : QStringLiteral("vocom.xml"),
                                     strCatalogue.toUtf8());
        QVERIFY(most ? translator.openMostXmlFile(strFile) : translator.openVoComXmlFile(strFile));
        RecordingHost host;
        ReceiveDecoder decoder(translator, host);
        // The mode passed matches the catalogue opened above; telmComStreamTakesTheRest leaves it
        // out and uses a VoCom catalogue.
        decoder.setPath(ReceiveDecoder::PATH_TELMCOM, most ? Translator::MODE_MOST : Translator::MODE_VOCOM);
        const Message mIn = received(payload);
        decoder.decode(mIn);
        QCOMPARE(host.m_lSent.size(), 1);
        QCOMPARE(host.m_lSent.first().m_strPayload, text.isEmpty() ? payload : text);
        QCOMPARE(host.m_lSent.first().m_strMetadata, metadata);
        QCOMPARE(host.m_lSent.first().m_tTimestamp, mIn.m_tTimestamp);
    }

    // A stream parameter takes the rest of the message: one frame, however long.
    void telmComStreamTakesTheRest()
    {
        Translator translator;
        QVERIFY(translator.openVoComXmlFile(file(QStringLiteral("vocom.xml"),
                                                 Catalogues::vocomCatalogue(telmComSample()).toUtf8())));
        RecordingHost host;
        ReceiveDecoder decoder(translator, host);
        decoder.setPath(ReceiveDecoder::PATH_TELMCOM);
        // FuncID 0042 (Blob) with OpType 0C is followed by a whole type-3 frame, and since Data is
        // a stream those bytes become Data instead of a second frame.
        decoder.decode(received(QStringLiteral("0000030101020212000100420C") + g_strType3Status));
        QCOMPARE(host.m_lSent.size(), 1);
        QVERIFY2(host.m_lSent.first().m_strPayload.startsWith(
                     QLatin1String("SrcAddr=0101,TgtAddr=0202,AudioAmp,0001,Blob,Status,Data=")),
                 qPrintable(host.m_lSent.first().m_strPayload));
        // No ';' in the text proves that no second frame was split off.
        QVERIFY(!host.m_lSent.first().m_strPayload.contains(u';'));
    }

    void scriptPath_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<QStringList>("traces");
        // Level 2 adds a trace with the original payload before the "already translated" one;
        // level 1 gives only the latter.
        const QString strOriginal = QStringLiteral("Error on translating: original Message: 0105FF07");
        const QString strAlready = QStringLiteral("Error on translating: already translated: ");
        // Level 0 traces nothing.
        QTest::newRow("verbose 0") << 0 << QStringList();
        QTest::newRow("verbose 1") << 1 << QStringList{strAlready};
        QTest::newRow("verbose 2") << 2 << QStringList{strOriginal, strAlready};
    }

    // A real script builds the protocol and gets what nothing decodes.
    void scriptPath()
    {
        QFETCH(int, verbose);
        QFETCH(QStringList, traces);
        ScriptRig rig;
        // processMessage records each payload it gets in seen and takes only 0105FF07 by returning
        // true.
        Script* pScript = rig.make(QByteArrayLiteral(R"(
            var p = tr.createProtocol("P", "0");
            var m = tr.createMessage("Speed", 1);
            m.append(tr.createUint8("v", 1));
            p.append(m);
            var n = tr.createMessage("Pair", 2);
            n.append(tr.createUint8("a", 1));
            n.append(tr.createUint8("b"));
            p.append(n);
            var seen = [];
            function processMessage(t, s, payload, meta) { seen.push(payload); return payload == "0105FF07"; }
        )"));
        // The script opens the translator under the name tr, so its calls build protocol P on this
        // translator.
        Translator translator(Translator::MODE_SCRIPT);
        translator.setVerbose(verbose);
        QVERIFY(pScript->open(&translator, QStringLiteral("tr")));
        RecordingHost host;
        host.m_pScript = pScript;
        ReceiveDecoder decoder(translator, host);
        decoder.setPath(ReceiveDecoder::PATH_SCRIPT);

        // Three frames follow one another: 01 12 gives Speed v=18, 02 03 04 gives Pair a=3,b=4,
        // and 01 0A gives Speed v=10.
        decoder.decode(received(QStringLiteral("0112020304010A")));
        QCOMPARE(host.m_lSent.size(), 3);
        QCOMPARE(host.m_lSent.at(0).m_strPayload, QStringLiteral("Speed,v=18"));
        QCOMPARE(host.m_lSent.at(1).m_strPayload, QStringLiteral("Pair,a=3,b=4"));
        QCOMPARE(host.m_lSent.at(2).m_strPayload, QStringLiteral("Speed,v=10"));
        for (const Message& m : host.m_lSent) {
            // Decoded messages carry the metadata userMsg and an empty target.
            QCOMPARE(m.m_strMetadata, QStringLiteral("userMsg"));
            QCOMPARE(m.m_strTarget, QString());
        }
        // The script is not consulted when every frame decodes.
        QCOMPARE(host.m_iProcessMessageCalls, 0);

        // Undecodable: traced by the level, handed to the script once, which takes it.
        host.m_lSent.clear();
        rig.clear();
        // 01 05 decodes as Speed and is sent; FF07 matches nothing, so the whole original payload
        // goes to the script once, and the script takes it.
        decoder.decode(received(QStringLiteral("0105FF07")));
        QCOMPARE(host.m_lSent.size(), 1); // the first frame; the script took the rest
        QCOMPARE(host.m_iProcessMessageCalls, 1);
        QCOMPARE(rig.eval(QStringLiteral("seen.join('|')")).toString(), QStringLiteral("0105FF07"));
        QCOMPARE(rig.traces(), traces);

        // Nothing decodes and the script does not take it: passed on unchanged, once.
        host.m_lSent.clear();
        // Here the script returns false, so the payload leaves unchanged with the old metadata,
        // and the call count rises to 2.
        decoder.decode(received(QStringLiteral("FF07")));
        QCOMPARE(host.m_iProcessMessageCalls, 2);
        QCOMPARE(host.m_lSent.size(), 1);
        QCOMPARE(host.m_lSent.first().m_strPayload, QStringLiteral("FF07"));
        QCOMPARE(host.m_lSent.first().m_strMetadata, QStringLiteral("old"));

        // Empty and non-hex payloads are no frames.
        for (const QString& strPayload : {QString(), QStringLiteral("hello")}) {
            host.m_lSent.clear();
            decoder.decode(received(strPayload));
            QCOMPARE(host.m_lSent.size(), 1);
            QCOMPARE(host.m_lSent.first().m_strPayload, strPayload);
        }
        QCOMPARE(host.m_iProcessMessageCalls, 2);
    }
};

QTEST_GUILESS_MAIN(TestReceiveDecoder)
#include "tst_receivedecoder.moc"
