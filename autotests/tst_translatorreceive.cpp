/*
 * Drives Translator's receive path directly, with no window or bus. Each test builds protocols and
 * messages, feeds a byte frame or a Latin-1 string to translate, and checks the text, the byte
 * count and what the owner recorded. The byte form appends to the caller's string and adds the
 * bytes it consumed to the caller's read position, so tests seed both with values to show nothing
 * is overwritten. Debug output is captured by installing a handler around the calls and restoring
 * the previous one afterwards. Callbacks show up in the recording owner: local ones in its call
 * list, ones aimed at another object in its message list.
 */
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"

#include "translatortestsupport.h"

#include <QTest>

namespace {

// Debug lines of the translation itself, counted while a test runs.
QStringList g_lDebugLines;

// Keeps only debug lines that start with Translator::translate:. Everything else is dropped,
// because the previous handler is not called.
void recordDebugLines(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtDebugMsg && strMessage.startsWith(QLatin1String("Translator::translate:")))
        g_lDebugLines.append(strMessage);
}

} // namespace

// An owner whose callback empties the translator, as a script may do from inside its callback.
class ClearingOwner : public RecordingTranslatorOwner
{
public:
    // Clears after the recorded call has returned, so translate continues with its protocols and
    // messages gone. callbackMayClearTheTranslator expects translate still to report its result.
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                      bool bTrace) override
    {
        RecordingTranslatorOwner::callCallback(strCaller, strCallback, args, argNames, bTrace);
        m_pTranslator->clear();
    }
    // Must be set before translate runs, because callCallback uses it without a check.
    Translator* m_pTranslator = nullptr;
};

class TestTranslatorReceive : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Columns: mode, protocol offset, id positions, expected id text, signal list, frame, expected
    // byte count and expected text. A signal reads as type, name, optional byte offset, then flags
    // such as sup, le and hex. Without an offset, a signal starts right after the one before it.
    void frames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("signalList");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        const int iScript = Translator::MODE_SCRIPT;
        // The id at position 0 is 01, and Speed at byte 1 is 0x12 = 18; two bytes are consumed.
        QTest::newRow("status") << iScript << 0u << "0" << "01" << "Uint8 Speed 1" << bytes("01 12") << 2
                                << "Status,Speed=18";
        // A signal that starts beyond the frame ends the message there: a is reported, b is left
        // out, and the count stays 2.
        QTest::newRow("second signal past the end") << iScript << 0u << "0" << "01" << "Uint8 a 1; Uint8 b"
                                                    << bytes("01 05") << 2 << "Status,a=5";
        QTest::newRow("two signals past the end") << iScript << 0u << "0" << "01" << "Uint8 a 1; Uint16 b; Uint8 c"
                                                  << bytes("01 05") << 2 << "Status,a=5";
        // Here b starts inside the frame at byte 2 but needs byte 3 as well. The whole message
        // then fails with no text and 0 bytes, unlike a signal that starts beyond the end.
        QTest::newRow("value one byte short") << iScript << 0u << "0" << "01" << "Uint8 a 1; Uint16 b"
                                              << bytes("01 05 06") << 0 << "";
        // b's offset 5 lies past a two-byte frame, so b is dropped as in the rows above.
        QTest::newRow("offset lands on the end") << iScript << 0u << "0" << "01" << "Uint8 a 1; Uint8 b 5"
                                                 << bytes("01 07") << 2 << "Status,a=7";
        // With no signals, only the message name is written and only the id byte is counted.
        QTest::newRow("message without signals") << iScript << 0u << "0" << "01" << "" << bytes("01 ff") << 1
                                                 << "Status";
        // An empty id with no signals reads no byte at all, and a match that consumes nothing
        // gives 0 and no text.
        QTest::newRow("nothing read at all") << iScript << 0u << "" << "" << "" << bytes("01") << 0 << "";
        // Empty positions give an empty id, which matches the empty message id; a then starts at
        // byte 0.
        QTest::newRow("no id positions") << iScript << 0u << "" << "" << "Uint8 a" << bytes("07") << 1
                                         << "Status,a=7";
        // Position 3 lies beyond a one-byte frame, so the id read is empty and matches the empty
        // id.
        QTest::newRow("frame shorter than the id") << iScript << 0u << "3" << "" << "Uint8 a" << bytes("07") << 1
                                                   << "Status,a=7";
        // The frame bytes 0a 1b are expected to match the id written in capitals, 0A1B.
        QTest::newRow("id in capitals") << iScript << 0u << "0-1" << "0A1B" << "Uint8 a 2" << bytes("0a 1b 05")
                                        << 3 << "Status,a=5";
        // The id text takes two digits per position, so 123 does not match bytes 01 23, while 0123
        // does in the next row.
        QTest::newRow("id from a number") << iScript << 0u << "0-1" << "123" << "" << bytes("01 23") << 0 << "";
        QTest::newRow("id text 0123") << iScript << 0u << "0-1" << "0123" << "" << bytes("01 23") << 2 << "Status";
        // The id is read at byte 3 while a starts at byte 0. The count of 4 covers the furthest
        // byte read, which is the id.
        QTest::newRow("id behind the signals") << iScript << 0u << "3" << "09" << "Uint8 a" << bytes("05 06 07 09")
                                               << 4 << "Status,a=5";
        // With protocol offset 3, positions 4,7-9 read bytes 7 and 10 to 12, giving 08 01 00 0c. a
        // is then read at byte 13 as 0x2a = 42, and all 14 bytes are consumed.
        QTest::newRow("vocom") << int(Translator::MODE_VOCOM) << 3u << "4,7-9" << "0801000c" << "Uint8 a"
                               << bytes("00 00 00 00 00 00 00 08 00 00 01 00 0c 2a") << 14 << "Status,a=42";
        // Offset 2 shifts both the id position and a's offset: the id is at byte 2, a is at byte 3
        // and equals 9, and the count is 4.
        QTest::newRow("protocol offset") << iScript << 2u << "0" << "01" << "Uint8 a 1" << bytes("ff ff 01 09")
                                         << 4 << "Status,a=9";
        // Positions and offsets near the top of 32 bits are expected to find nothing rather than
        // wrap round to a byte inside the frame, so each row wants 0 and no text.
        QTest::newRow("protocol offset near 2^32") << iScript << 4294967295u << "0" << "" << "Uint8 a"
                                                   << bytes("01 02") << 0 << "";
        QTest::newRow("signal offset near 2^32") << iScript << 0u << "0" << "01" << "Uint8 a 4294967295"
                                                 << bytes("01 02") << 0 << "";
        // Even after a value has been read, adding 4294967294 to the position must fail the
        // message.
        QTest::newRow("signal offset 2^32-2 after a value") << iScript << 0u << "0" << "01"
                                                            << "Uint8 a 1; Uint8 b 4294967294"
                                                            << bytes("01 02 03 04") << 0 << "";
        // The descending range 9-7 is skipped, while the 0 after it still reads the id; a is 0x33
        // = 51.
        QTest::newRow("range 9-7 left out") << iScript << 0u << "9-7,0" << "01" << "Uint8 a 1" << bytes("01 33")
                                            << 2 << "Status,a=51";
        // The position 2^32-1 reads nothing, leaving an empty id that matches; a is taken from
        // byte 0.
        QTest::newRow("id position 2^32-1") << iScript << 0u << "4294967295" << "" << "Uint8 a" << bytes("05")
                                            << 1 << "Status,a=5";
        // A Bool byte of 02 fails the whole message.
        QTest::newRow("invalid bool") << iScript << 0u << "0" << "01" << "Bool b 1" << bytes("01 02") << 0 << "";
        // A suppressed signal still moves the read position: a is shown without its value, and b
        // is read from byte 2.
        QTest::newRow("suppressed") << iScript << 0u << "0" << "01" << "Uint8 a 1 sup; Uint8 b" << bytes("01 02 03")
                                    << 3 << "Status,a(suppressed),b=3";
        // Hex output keeps the sign: ff fe as Int16 is -2, shown as -002.
        QTest::newRow("negative hex") << iScript << 0u << "0" << "01" << "Int16 t 1 hex" << bytes("01 ff fe") << 3
                                      << "Status,t=-002";
        // With le, the bytes 12 34 are read as 0x3412.
        QTest::newRow("little-endian hex") << iScript << 0u << "0" << "01" << "Uint16 t 1 le hex"
                                           << bytes("01 12 34") << 3 << "Status,t=3412";
        // a is ff = 255 at byte 1; b ff = -1; c 01; d is bytes 4 to 7 = 1.5; e is bytes 8 to 15,
        // printed as 16 hex digits; f is d6 ff ff ff read little-endian = -42. That ends at byte
        // 20.
        QTest::newRow("mixed") << iScript << 0u << "0" << "10"
                               << "Uint8 a 1; Int8 b; Bool c; Float32 d; Uint64 e hex; Int32 f le"
                               << bytes("10 ff ff 01 3f c0 00 00 00 00 00 00 00 00 01 00 d6 ff ff ff") << 20
                               << "Status,a=255,b=-1,c=1,d=1.500000E+00,e=0000000000000100,f=-42";
        // An id with no message and an empty frame both leave the text untouched and the count at
        // 0.
        QTest::newRow("unknown id") << iScript << 0u << "0" << "01" << "Uint8 a 1" << bytes("02 12") << 0 << "";
        QTest::newRow("empty frame") << iScript << 0u << "0" << "01" << "Uint8 a 1" << QByteArray() << 0 << "";
    }

    void frames()
    {
        QFETCH(int, mode);
        QFETCH(uint, offset);
        QFETCH(QString, positions);
        QFETCH(QString, id);
        QFETCH(QString, signalList);
        QFETCH(QByteArray, frame);
        QFETCH(int, result);
        QFETCH(QString, text);
        RecordingTranslatorOwner owner;
        // The row's mode goes both to the constructor and to the byte-form translate call.
        Translator translator{Translator::mode_e(mode)};
        translator.setOwner(&owner);
        // The protocol takes the row's offset, which shifts where ids and signals are read.
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), offset, positions);
        QVERIFY(pProtocol->append(createMessage(translator, QStringLiteral("Status"), id, signalList)));

        // The text is appended and the count added to what the caller has.
        QString strTo = QStringLiteral("before;");
        int iArrayReadPos = 7;
        // A copy that shares nothing with the test's frame, so that ASan sees a read past its end.
        const QByteArray aFrom(frame.constData(), frame.size());
        QCOMPARE(translator.translate(aFrom, strTo, Translator::mode_e(mode), iArrayReadPos), result);
        QCOMPARE(strTo, QStringLiteral("before;") + text);
        QCOMPARE(iArrayReadPos, 7 + result);
        // A result never claims more bytes than the frame holds.
        QVERIFY(result <= frame.size());
        // The string form is checked only in script mode; modeMismatch shows that a CAN-mode
        // translator returns nothing from it.
        if (mode == Translator::MODE_SCRIPT) {
            // The script form: the same frame as a string of Latin-1 characters.
            QCOMPARE(translator.translate(QString::fromLatin1(frame)), text);
        }
    }

    // A script catalogue asked for CAN mode returns 0 before writing any debug line. The same
    // frame in script mode gives the two level-2 lines and consumes 2 bytes.
    void modeMismatch()
    {
        TranslatorFixture f;
        f.translator.setVerbose(2);
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))
            ->append(createMessage(f.translator, QStringLiteral("Status"), QStringLiteral("01"),
                                   QStringLiteral("Uint8 Speed 1")));
        g_lDebugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordDebugLines);
        QString strTo;
        int iPos = 0;
        QCOMPARE(f.translator.translate(bytes("01 12"), strTo, Translator::MODE_CAN, iPos), 0);
        QVERIFY(g_lDebugLines.isEmpty());
        QCOMPARE(f.translator.translate(bytes("01 12"), strTo, Translator::MODE_SCRIPT, iPos), 2);
        qInstallMessageHandler(previous);
        QCOMPARE(g_lDebugLines, (QStringList{QStringLiteral("Translator::translate: m_lProtocols.size = 1"),
                                             QStringLiteral("Translator::translate: strId = \"01\"")}));
        // Another catalogue kind: nothing.
        Translator canTranslator(Translator::MODE_CAN);
        QCOMPARE(canTranslator.translate(QStringLiteral("\x01\x12")), QString());
    }

    // Only verbose level 2 prints the translate lines; both lower and higher levels stay silent.
    void debugLinesOnlyAtLevel2_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<int>("lines");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("1") << 1 << 0;
        QTest::newRow("2") << 2 << 3; // the count, then one id per protocol
        QTest::newRow("3") << 3 << 0;
    }

    void debugLinesOnlyAtLevel2()
    {
        QFETCH(int, verbose);
        QFETCH(int, lines);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        // Two protocols with no messages: the id is logged once for each, and nothing matches.
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        f.translator.createProtocol(QStringLiteral("Q"), QStringLiteral("1"));
        g_lDebugLines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(recordDebugLines);
        QString strTo;
        int iPos = 0;
        // The return value is ignored; only the number of captured lines matters.
        f.translator.translate(bytes("01 02"), strTo, Translator::MODE_SCRIPT, iPos);
        qInstallMessageHandler(previous);
        QCOMPARE(g_lDebugLines.size(), lines);
    }

    // When the first protocol fails, the owner gets the Bool error at every level. It also gets
    // the partial text at levels 1 and 2, and the raw frame only at level 2, ahead of the partial
    // text.
    void secondProtocolAfterFailure_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<QStringList>("traces");
        const QString strBool = QStringLiteral("TranslatorSignalUserBool::translate: Bool b: Invalid bool!");
        const QString strLevel1 = QStringLiteral("Error on translate: already translated: A,x=5,");
        const QString strLevel2 = QStringLiteral("Error on translate: original message: 010507");
        QTest::newRow("level 0") << 0 << QStringList{strBool};
        QTest::newRow("level 1") << 1 << QStringList{strBool, strLevel1};
        QTest::newRow("level 2") << 2 << QStringList{strBool, strLevel2, strLevel1};
        QTest::newRow("level 3") << 3 << QStringList{strBool};
    }

    // P1 reads x=5 and then fails on Bool 07. P2 has the same id and translates the frame on its
    // own, so no text from P1 leaks into the result.
    void secondProtocolAfterFailure()
    {
        QFETCH(int, verbose);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        f.translator.createProtocol(QStringLiteral("P1"), QStringLiteral("0"))
            ->append(createMessage(f.translator, QStringLiteral("A"), QStringLiteral("01"),
                                   QStringLiteral("Uint8 x 1; Bool b")));
        f.translator.createProtocol(QStringLiteral("P2"), QStringLiteral("0"))
            ->append(createMessage(f.translator, QStringLiteral("B"), QStringLiteral("01"),
                                   QStringLiteral("Uint8 y 1")));
        QString strTo;
        int iPos = 0;
        // The capture handler keeps level-2 debug lines out of the test output; only the owner's
        // traces are compared.
        const QtMessageHandler previous = qInstallMessageHandler(recordDebugLines);
        // B reads only y at byte 1, so 2 bytes are consumed although the frame has three.
        QCOMPARE(f.translator.translate(bytes("01 05 07"), strTo, Translator::MODE_SCRIPT, iPos), 2);
        qInstallMessageHandler(previous);
        QCOMPARE(strTo, QStringLiteral("B,y=5"));
        QCOMPARE(f.owner.m_lTraces, traces);
    }

    // When two protocols both match a frame, the one created first gives the text.
    void firstProtocolWins()
    {
        TranslatorFixture f;
        f.translator.createProtocol(QStringLiteral("P1"), QStringLiteral("0"))
            ->append(createMessage(f.translator, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("Uint8 x 1")));
        f.translator.createProtocol(QStringLiteral("P2"), QStringLiteral("0"))
            ->append(createMessage(f.translator, QStringLiteral("B"), QStringLiteral("01"), QStringLiteral("Uint8 y 1")));
        QCOMPARE(f.translator.translate(QStringLiteral("\x01\x05")), QStringLiteral("A,x=5"));
    }

    void regExpIds_data()
    {
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("text");
        // Positions 0-1 read 1A05, which only the expression ^1A matches; 051A matches neither id.
        QTest::newRow("1a05") << bytes("1a 05") << "Expr";
        QTest::newRow("051a") << bytes("05 1a") << "";
        // 1A07 matches both, and the exact table id is taken over the expression.
        QTest::newRow("table wins") << bytes("1a 07") << "Table";
    }

    void regExpIds()
    {
        QFETCH(QByteArray, frame);
        QFETCH(QString, text);
        TranslatorFixture f;
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0-1"));
        pProtocol->append(f.translator.createMessage(QStringLiteral("Expr"), QStringLiteral("x")), QStringLiteral("^1A"));
        pProtocol->append(f.translator.createMessage(QStringLiteral("Table"), QStringLiteral("1A07")));
        QCOMPARE(f.translator.translate(QString::fromLatin1(frame)), text);
    }

    void callbackIntoTheScript_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("message") << false;
        QTest::newRow("copy in a second protocol") << true;
    }

    // In the copy row, the callback argument must resolve to the message that P2 holds under id
    // 01, which the test fetches instead of assuming it is pMessage.
    void callbackIntoTheScript()
    {
        QFETCH(bool, copy);
        TranslatorFixture f;
        TranslatorMessage* pMessage =
            createMessage(f.translator, QStringLiteral("Status"), QStringLiteral("01"), QStringLiteral("Uint8 Speed 1"));
        pMessage->setCallback(QStringLiteral("onStatus"));
        TranslatorProtocol* pFirst = f.translator.createProtocol(QStringLiteral("P1"), QStringLiteral("1"));
        pFirst->append(pMessage);
        TranslatorMessage* pExpected = pMessage;
        if (copy) {
            TranslatorProtocol* pSecond = f.translator.createProtocol(QStringLiteral("P2"), QStringLiteral("0"));
            pSecond->append(pMessage);
            pExpected = pSecond->getMessageById(QStringLiteral("01"));
        }
        // P1 reads its id at position 1. For 00 01 that is 01, and Speed reads that same byte as
        // 1. For 01 12, P1 sees 12 and fails, so P2 reads id 01 at byte 0 and Speed = 18.
        QCOMPARE(f.translator.translate(copy ? QStringLiteral("\x01\x12") : QStringLiteral("\x00\x01")),
                 copy ? QStringLiteral("Status,Speed=18") : QStringLiteral("Status,Speed=1"));
        QCOMPARE(f.owner.m_lCalls.size(), 1);
        const RecordedCall& call = f.owner.m_lCalls.first();
        QCOMPARE(call.strCaller, QStringLiteral("Translator1"));
        QCOMPARE(call.strCallback, QStringLiteral("onStatus"));
        QCOMPARE(call.lArgNames, QStringList{QStringLiteral("hMessage")});
        QVERIFY(call.bTrace);
        QCOMPARE(call.lArgs.size(), 1);
        QCOMPARE(f.translator.getMessage(call.lArgs.first()), pExpected);
        // A local callback goes only through callCallback; nothing is queued as a message.
        QVERIFY(f.owner.m_lMessages.isEmpty());
    }

    void callbackToATarget_data()
    {
        QTest::addColumn<QString>("project");
        QTest::newRow("own project") << "";
        QTest::newRow("other project") << "Bench";
    }

    // A callback aimed at another object is not called but sent as a message. It goes from the
    // owner's title to the target, with the callback name as payload and the message handle in the
    // metadata.
    void callbackToATarget()
    {
        QFETCH(QString, project);
        TranslatorFixture f;
        f.owner.m_strTitle = QStringLiteral("Decoder");
        TranslatorMessage* pMessage =
            createMessage(f.translator, QStringLiteral("Status"), QStringLiteral("01"), QStringLiteral("Uint8 Speed 1"));
        if (project.isEmpty())
            pMessage->setCallback(QStringLiteral("Sim"), QStringLiteral("onStatus"));
        else
            pMessage->setCallback(project, QStringLiteral("Sim"), QStringLiteral("onStatus"));
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        const QDateTime tBefore = QDateTime::currentDateTime();
        QCOMPARE(f.translator.translate(QStringLiteral("\x01\x12")), QStringLiteral("Status,Speed=18"));
        QVERIFY(f.owner.m_lCalls.isEmpty());
        QCOMPARE(f.owner.m_lMessages.size(), 1);
        const Message& mMsg = f.owner.m_lMessages.first();
        QCOMPARE(mMsg.m_strSource, QStringLiteral("Decoder"));
        QCOMPARE(mMsg.m_strTarget, QStringLiteral("Sim"));
        // The target project stays empty when the two-argument setCallback is used.
        QCOMPARE(mMsg.m_strTargetProject, project);
        QCOMPARE(mMsg.m_strPayload, QStringLiteral("onStatus"));
        QCOMPARE(mMsg.m_strMetadata, QStringLiteral("script,translatorcallback,pMessage=") + Translator::handle(pMessage));
        // The timestamp is taken while translate runs.
        QVERIFY(mMsg.m_tTimestamp >= tBefore && mMsg.m_tTimestamp <= QDateTime::currentDateTime());
        // The handle in the metadata resolves back to the same message through getMessage.
        QCOMPARE(f.translator.getMessage(mMsg.getParameter(QStringLiteral(","), QStringLiteral("pMessage"))), pMessage);
    }

    void noCallbackWithoutTranslation_data()
    {
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("signalList");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("failed walk") << "0" << "01" << "Uint8 a 1; Bool b" << bytes("01 02 03");
        QTest::newRow("nothing read") << "" << "" << "" << bytes("01 02");
        QTest::newRow("unknown id") << "0" << "01" << "" << bytes("02");
    }

    // In each row the message is not translated, whether through a failing signal, nothing read or
    // an unknown id, so its callback must not run and no text is written.
    void noCallbackWithoutTranslation()
    {
        QFETCH(QString, positions);
        QFETCH(QString, id);
        QFETCH(QString, signalList);
        QFETCH(QByteArray, frame);
        TranslatorFixture f;
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), id, signalList);
        pMessage->setCallback(QStringLiteral("onM"));
        f.translator.createProtocol(QStringLiteral("P"), positions)->append(pMessage);
        QString strTo;
        int iPos = 0;
        QCOMPARE(f.translator.translate(frame, strTo, Translator::MODE_SCRIPT, iPos), 0);
        QVERIFY(strTo.isEmpty());
        QVERIFY(f.owner.m_lCalls.isEmpty());
    }

    // The callback clears the translator from inside translate. translate must still return the
    // text and count it had already read, and afterwards no protocols are left.
    void callbackMayClearTheTranslator()
    {
        ClearingOwner owner;
        Translator translator;
        owner.m_pTranslator = &translator;
        translator.setOwner(&owner);
        translator.openScriptFile(QString());
        TranslatorMessage* pMessage =
            createMessage(translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 a 1"));
        pMessage->setCallback(QStringLiteral("onM"));
        translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        QString strTo;
        int iPos = 0;
        QCOMPARE(translator.translate(bytes("01 02"), strTo, Translator::MODE_SCRIPT, iPos), 2);
        QCOMPARE(strTo, QStringLiteral("M,a=2"));
        QVERIFY(translator.protocols().isEmpty());
    }

    // With no owner, the callback has nowhere to go, yet translate still returns the text. A Bool
    // byte of 05 gives an empty string.
    void withoutOwner()
    {
        Translator translator;
        translator.openScriptFile(QString());
        TranslatorMessage* pMessage =
            createMessage(translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 a 1; Bool b"));
        pMessage->setCallback(QStringLiteral("onM"));
        translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        translator.setVerbose(2);
        // Each call at level 2 prints these two lines, so they are declared before each call.
        QTest::ignoreMessage(QtDebugMsg, "Translator::translate: m_lProtocols.size = 1");
        QTest::ignoreMessage(QtDebugMsg, "Translator::translate: strId = \"01\"");
        QCOMPARE(translator.translate(QStringLiteral("\x01\x02\x01")), QStringLiteral("M,a=2,b=1"));
        QTest::ignoreMessage(QtDebugMsg, "Translator::translate: m_lProtocols.size = 1");
        QTest::ignoreMessage(QtDebugMsg, "Translator::translate: strId = \"01\"");
        QCOMPARE(translator.translate(QStringLiteral("\x01\x02\x05")), QString());
    }

    // A protocol with no positions and a message with an empty id, yet empty input still gives an
    // empty result.
    void scriptTranslateOfEmptyText()
    {
        TranslatorFixture f;
        f.translator.createProtocol(QStringLiteral("P"), QString())
            ->append(f.translator.createMessage(QStringLiteral("Any"), QString()));
        QCOMPARE(f.translator.translate(QString()), QString());
        // Characters beyond Latin-1 cannot be frame bytes; they do not crash the conversion.
        QCOMPARE(f.translator.translate(QStringLiteral("\u20AC")), QString());
    }

    // Walks a buffer holding three frames. Each call gets the rest of the buffer from iPos and
    // adds its count to iPos. So 01 05 gives A (2 bytes), 02 00 07 gives B with Uint16 = 7 (3
    // bytes), and 01 09 gives A again, leaving iPos at 7.
    void backToBackFrames()
    {
        TranslatorFixture f;
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        pProtocol->append(createMessage(f.translator, QStringLiteral("A"), QStringLiteral("01"), QStringLiteral("Uint8 a 1")));
        pProtocol->append(createMessage(f.translator, QStringLiteral("B"), QStringLiteral("02"), QStringLiteral("Uint16 b 1")));
        const QByteArray aBuffer = bytes("01 05 02 00 07 01 09");
        QStringList lTexts;
        int iPos = 0;
        while (iPos < aBuffer.size()) {
            // A fresh string for each frame, because translate appends to the string it is given.
            QString strTo;
            // A zero count stops the loop, so an untranslatable tail cannot make it spin.
            if (f.translator.translate(aBuffer.mid(iPos), strTo, Translator::MODE_SCRIPT, iPos) == 0)
                break;
            lTexts.append(strTo);
        }
        QCOMPARE(lTexts, (QStringList{QStringLiteral("A,a=5"), QStringLiteral("B,b=7"), QStringLiteral("A,a=9")}));
        QCOMPARE(iPos, aBuffer.size());
    }
};

// Runs under a QCoreApplication; none of these tests opens a window.
QTEST_GUILESS_MAIN(TestTranslatorReceive)
#include "tst_translatorreceive.moc"
