// CAN database import and CAN receive translation: the real fixture databases, hand-written snippets for the
// edge cases and faults, and python3-canmatrix as a peer that decodes the same frames.
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignalcan.h"

#include "translatortestsupport.h"

#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QTest>

namespace {

// Joins the fixture name to the compile-time data directory; the literals concatenate, so
// VORANTIS_TEST_DATA has to expand to a string literal.
QString fixture(const QString& strName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dbc/") + strName;
}

// "Name: id idText; Signal start length order mux muxValue min max; ..." of every message in the id table, by id.
QString describe(const Translator& translator)
{
    // Keyed by the numeric id so the text comes out in ascending id order. A message is kept only
    // when messageForId returns that same object. So a message that a later one with the same id
    // has displaced is left out, which is what the duplicate-id snippet expects to see.
    QMap<qulonglong, TranslatorMessage*> mMessages;
    for (TranslatorMessage* pMessage : translator.messages()) {
        bool bOk = false;
        // messageId is hex text; "1f0" parses to 496. Text that does not parse leaves the message
        // out.
        const qulonglong uId = pMessage->messageId().toULongLong(&bOk, 16);
        if (bOk && translator.messageForId(uId) == pMessage)
            mMessages.insert(uId, pMessage);
    }
    QStringList lMessages;
    for (auto it = mMessages.cbegin(); it != mMessages.cend(); ++it) {
        // Head of each line is name, decimal id and the id text, e.g. "ExampleMessage:496:1f0".
        QString strMessage = QStringLiteral("%1:%2:%3").arg(it.value()->name()).arg(it.key()).arg(it.value()->messageId());
        for (TranslatorSignal* pSignal : it.value()->signalList()) {
            // Every signal is read through the CAN subclass. The order column prints 0 for
            // Motorola and 1 otherwise, mirroring the DBC "@0"/"@1" digit.
            auto* pCan = qobject_cast<TranslatorSignalCan*>(pSignal);
            strMessage += QStringLiteral("; %1 %2 %3 %4 %5 %6 %7 %8")
                              .arg(pCan->name())
                              .arg(pCan->startBit())
                              .arg(pCan->bitLength())
                              .arg(pCan->motorola() ? 0 : 1)
                              .arg(pCan->isMultiplexer() ? QStringLiteral("M") : QStringLiteral("-"))
                              .arg(pCan->multiplexValue())
                              .arg(pCan->minimum())
                              .arg(pCan->maximum());
        }
        // A message with no signals stays a bare head, e.g. "Message1:1024:400".
        lMessages.append(strMessage);
    }
    // No messages give the empty string, which the empty-file and other-statements snippets
    // expect.
    return lMessages.join(QLatin1Char('\n'));
}

// The frame the translator object builds: 4 id bytes, the length, the data.
QByteArray canFrame(quint32 uId, const QByteArray& aData)
{
    // The 32-bit id is written big-endian, so 0x1F0 becomes 00 00 01 F0. Then come one length byte
    // and the data. Eight data bytes make a 13-byte frame, the count the decode cases expect to be
    // consumed.
    QByteArray aFrame(4, '\0');
    qToBigEndian(uId, aFrame.data());
    aFrame.append(char(aData.size()));
    return aFrame + aData;
}

bool writeFile(const QString& strPath, const QByteArray& aText)
{
    QFile file(strPath);
    // True only if the file opened and every byte was written. QFile closes on destruction.
    return file.open(QIODevice::WriteOnly) && file.write(aText) == aText.size();
}

// Quiet imports: the import's debug lines are many, and the tests read the results instead.
void quietDebug()
{
    // Only debug output of the default category is turned off. Warnings still arrive, which
    // skippedLinesAreLogged relies on.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
}

} // namespace

class TestTranslatorCanDbc : public QObject
{
    Q_OBJECT

private:
    // Holds the snippet files and the databases the canmatrix scripts write. It is valid for the
    // whole run and is removed with the object.
    QTemporaryDir m_dir;

    QString snippet(const QByteArray& aText)
    {
        // The static counter gives every snippet in the run its own file name, so no earlier file
        // is overwritten.
        static int s_iCount = 0;
        const QString strPath = m_dir.filePath(QStringLiteral("snippet%1.dbc").arg(++s_iCount));
        // qFatal ends the whole run, because a snippet that was not written would make every later
        // result meaningless.
        if (!writeFile(strPath, aText))
            qFatal("cannot write %s", qPrintable(strPath));
        return strPath;
    }

private Q_SLOTS:
    void initTestCase()
    {
        quietDebug();
        // Snippets and script output need the temporary directory, so an invalid one fails the run
        // at the start.
        QVERIFY(m_dir.isValid());
    }

    void fixtures_data()
    {
        // The expected text is describe's output. Each signal reads "name start length order mux
        // muxValue min max", and the messages are separated by line breaks.
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("expected");
        // Motohawk's three signals are all big-endian (order 0). AverageRadius is the only one
        // with a nonzero maximum.
        QTest::newRow("motohawk") << "motohawk.dbc" << true
                                  << "ExampleMessage:496:1f0"
                                     "; Temperature 0 12 0 - 0 0 0"
                                     "; AverageRadius 6 6 0 - 0 0 5"
                                     "; Enable 7 1 0 - 0 0 0";
        // 2148676694 is 0x80123456, an id with bit 31 set. The BIT_* signals carry multiplex
        // values 24 or 8, and only Multiplexor is marked M.
        QTest::newRow("multiplex") << "multiplex.dbc" << true
                                   << "Message1:2148676694:80123456"
                                      "; BIT_K 28 1 1 - 24 0 0; BIT_D 32 1 1 - 24 0 0; BIT_B 33 1 1 - 24 0 0"
                                      "; BIT_F 39 1 1 - 24 0 0; BIT_H 38 1 1 - 24 0 0; BIT_E 29 1 1 - 24 0 0"
                                      "; BIT_A 26 1 1 - 24 0 0; BIT_L 24 1 1 - 8 0 0; BIT_G 23 1 1 - 8 0 0"
                                      "; BIT_C 19 1 1 - 8 0 0; BIT_J 18 1 1 - 8 0 0; Multiplexor 2 6 1 M 0 0 0";
        // Standard ids print as two hex digits ("01"), while extended ones print eight digits with
        // bit 31 set ("80000000").
        QTest::newRow("fd_test, LF only") << "fd_test.dbc" << true
                                          << "TestMsg_FDStd:1:01; TestSig_Copy_2 0 8 1 - 0 0 0\n"
                                             "TestMsg_Std:2:02; TestSig_Copy_3 0 8 1 - 0 0 0\n"
                                             "TestMsg_FDEx:2147483648:80000000; TestSig 0 8 1 - 0 0 0\n"
                                             "TestMsg_Ex:2147483651:80000003; TestSig_Copy_1 0 8 1 - 0 0 0";
        QTest::newRow("message-dlc-zero") << "message-dlc-zero.dbc" << true << "Message1:1024:400";
        // The load succeeds even though no message comes out of this file.
        QTest::newRow("cp1252") << "cp1252.dbc" << true << "";
        // Strings as the tools that write these files leave them: a backslash before the closing quote.
        QTest::newRow("backslash strings, written by canmatrix")
            << "backslash_strings.dbc" << true
            << "First:256:100; Speed 0 16 1 - 0 -32768 32767\n"
               "Second:512:200; Gear 8 4 1 - 0 -8 7\n"
               "Third:768:300; Temp 0 8 0 - 0 -128 127";
        QTest::newRow("backslash strings before the messages")
            << "strings_before_messages.dbc" << true
            << "First:256:100; Speed 0 16 1 - 0 0 65535\n"
               "Second:512:200; Gear 8 4 1 - 0 0 15\n"
               "Third:768:300; Temp 0 8 1 - 0 0 255";
        // Message lines indented by blanks or tabs still open a message, and signal parts without
        // blanks between them still parse.
        QTest::newRow("indented messages, signals without blanks")
            << "odd_syntax.dbc" << true
            << "Indented:1:01; A 0 8 1 - 0 0 255; B 8 8 1 - 0 0 255; C 16 8 1 - 0 0 255; D 24 8 1 - 0 0 100\n"
               "TabIndented:2:02; Sel 0 4 1 M 0 0 15; Val 8 8 0 - 1 0 255\n"
               "Plain:3:03; E 0 8 1 - 0 0 255";
    }

    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(bool, result);
        QFETCH(QString, expected);
        Translator translator;
        // Every fixture loads into a default-made translator, and the load itself switches it to
        // CAN mode.
        QCOMPARE(translator.openCanDbcFile(fixture(file)), result);
        QCOMPARE(translator.mode(), Translator::MODE_CAN);
        QCOMPARE(describe(translator), expected);
    }

    // The larger fixtures: what each holds, checked on the points that matter.
    void fixtureDetails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qulonglong>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("signalName");
        QTest::addColumn<QString>("expected"); // start length order mux muxValue min max
        // Both j1939 ids are above 2^31, so they are looked up in the same bit-31 form as the
        // extended ids above.
        QTest::newRow("j1939 first") << "j1939.dbc" << qulonglong(2503213569u) << "Message1" << "Signal1"
                                     << "0 8 1 - 0 0 0";
        QTest::newRow("j1939 second") << "j1939.dbc" << qulonglong(2515537922u) << "Message2" << "Signal2"
                                      << "0 8 1 - 0 0 0";
        // Id 0 is a valid lookup key; the signed 8-bit range reads as -128|127.
        QTest::newRow("choices, negative range") << "choices.dbc" << qulonglong(0) << "Foo" << "Foo"
                                                 << "0 8 1 - 0 -128 127";
        // The signal that is both multiplexed and a multiplexer is reported as "-" with multiplex
        // value 0, not as M.
        QTest::newRow("issue_184 m2M") << "issue_184_extended_mux_cascaded.dbc" << qulonglong(2147483649u)
                                       << "ext_MUX_cascaded" << "muxed_A_2_MUX_B"
                                       << "8 8 1 - 0 0 0";
        // MUX_A, the top multiplexer of the cascade, keeps its M mark.
        QTest::newRow("issue_184 M") << "issue_184_extended_mux_cascaded.dbc" << qulonglong(2147483649u)
                                     << "ext_MUX_cascaded" << "MUX_A"
                                     << "0 8 1 M 0 0 0";
    }

    void fixtureDetails()
    {
        QFETCH(QString, file);
        QFETCH(qulonglong, id);
        QFETCH(QString, name);
        QFETCH(QString, signalName);
        QFETCH(QString, expected);
        Translator translator;
        QVERIFY(translator.openCanDbcFile(fixture(file)));
        // messageForId takes the numeric id, with bit 31 included for extended ids.
        TranslatorMessage* pMessage = translator.messageForId(id);
        QVERIFY(pMessage);
        QCOMPARE(pMessage->name(), name);
        // Looked up by name; a null pointer means the signal is missing or is not a CAN signal.
        auto* pSignal = qobject_cast<TranslatorSignalCan*>(pMessage->getSignal(signalName));
        QVERIFY(pSignal);
        QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                     .arg(pSignal->startBit())
                     .arg(pSignal->bitLength())
                     .arg(pSignal->motorola() ? 0 : 1)
                     .arg(pSignal->isMultiplexer() ? QStringLiteral("M") : QStringLiteral("-"))
                     .arg(pSignal->multiplexValue())
                     .arg(pSignal->minimum())
                     .arg(pSignal->maximum()),
                 expected);
    }

    void decodeFrames_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("text");
        // Temperature is big-endian from bit 0 of byte 0, 12 bits. That is 0 from byte 0, 01001010
        // from 0x4A and the top three bits 000 of 0x0F, which gives 0x250. Bit 7 of 0x80 makes
        // Enable 1. Values are printed in hex padded to whole bytes, so 12 bits give four digits.
        QTest::newRow("motohawk worked example") << "motohawk.dbc" << bytes("000001F0 08 804A0F0000000000") << 13
                                                 << "ExampleMessage,Temperature=0250,AverageRadius=00,Enable=01";
        // 01 FF E0 makes all 12 Temperature bits ones. The raw pattern 0fff is printed without
        // sign extension.
        QTest::newRow("motohawk negative temperature") << "motohawk.dbc" << bytes("000001F0 08 01FFE00000000000")
                                                       << 13 << "ExampleMessage,Temperature=0fff,AverageRadius=00,Enable=00";
        // Frame id 3 without bit 31 still finds the message described as 80000003. The next case
        // shows the same message is found with bit 31 set.
        QTest::newRow("fd_test extended id without bit 31") << "fd_test.dbc" << bytes("00000003 08 A500000000000000")
                                                            << 13 << "TestMsg_Ex,TestSig_Copy_1=a5";
        QTest::newRow("fd_test extended id with bit 31") << "fd_test.dbc" << bytes("80000003 08 5A00000000000000")
                                                         << 13 << "TestMsg_Ex,TestSig_Copy_1=5a";
        QTest::newRow("fd_test standard id") << "fd_test.dbc" << bytes("00000002 08 0100000000000000") << 13
                                             << "TestMsg_Std,TestSig_Copy_3=01";
        // Frame id 1 finds TestMsg_FDStd, not the extended message described as 80000000. One data
        // byte makes the frame 4+1+1 = 6 bytes.
        QTest::newRow("fd_test standard id 1 before extended 0") << "fd_test.dbc" << bytes("00000001 01 7F") << 6
                                                                 << "TestMsg_FDStd,TestSig_Copy_2=7f";
        // Multiplexor is little-endian at bits 2..7 of 0x60, which is 011000 = 0x18 = 24. Every
        // signal is printed, including those with multiplex value 8. BIT_C and BIT_J are bits 3
        // and 2 of byte 2 (0x0F), hence 01.
        QTest::newRow("multiplex little-endian bits") << "multiplex.dbc" << bytes("00123456 08 604A0F0000000000")
                                                      << 13
                                                      << "Message1,BIT_K=00,BIT_D=00,BIT_B=00,BIT_F=00,BIT_H=00,"
                                                         "BIT_E=00,BIT_A=00,BIT_L=00,BIT_G=00,BIT_C=01,BIT_J=01,"
                                                         "Multiplexor=18";
        // A message without signals decodes to its bare name and consumes the 5 header bytes.
        QTest::newRow("dlc zero message") << "message-dlc-zero.dbc" << bytes("00000400 00") << 5 << "Message1";
        // Two data bytes cannot hold Temperature, which reaches byte 2. So nothing is decoded and
        // nothing is consumed.
        QTest::newRow("too short for a signal") << "motohawk.dbc" << bytes("000001F0 02 804A") << 0 << "";
        // A zero length byte leaves no data for the 8-bit signal of message 2.
        QTest::newRow("length byte is no data") << "fd_test.dbc" << bytes("00000002 00") << 0 << "";
        QTest::newRow("unknown id") << "motohawk.dbc" << bytes("000001F1 08 804A0F0000000000") << 0 << "";
        // Four bytes hold the id but no length, so the frame is refused.
        QTest::newRow("no room for the length byte") << "motohawk.dbc" << bytes("000001F0") << 0 << "";
    }

    void decodeFrames()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, frame);
        QFETCH(int, result);
        QFETCH(QString, text);
        // As the adapter holds it: made for CAN, loaded, handed frames.
        Translator translator(Translator::MODE_CAN);
        QVERIFY(translator.openCanDbcFile(fixture(file)));
        QString strTo;
        // Starting at 7, not 0, shows that the position is advanced by the returned count rather
        // than set to it.
        int iReadPos = 7;
        QCOMPARE(translator.translate(frame, strTo, Translator::MODE_CAN, iReadPos), result);
        QCOMPARE(strTo, text);
        QCOMPARE(iReadPos, 7 + result);
        // Another mode is never decoded.
        strTo.clear();
        // Asking for MOST on the same frame returns 0 even with a CAN database loaded.
        QCOMPARE(translator.translate(frame, strTo, Translator::MODE_MOST, iReadPos), 0);
    }

    // The Part's own receive cases and the bit orders over several bytes.
    void signalBits_data()
    {
        // Each case builds one signal directly, with no database. The data goes into a frame for
        // id 0x100 made by canFrame.
        QTest::addColumn<int>("motorola");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text"); // empty: does not fit
        QTest::newRow("byte") << 0 << 0 << 8 << bytes("A5") << "s=a5";
        // Start 4 and length 4 little-endian take bits 4..7 of 0xA5, so the value is 0xA, printed
        // as one byte "0a".
        QTest::newRow("high nibble") << 0 << 4 << 4 << bytes("A5") << "s=0a";
        QTest::newRow("64 bits fit 8 bytes") << 0 << 0 << 64 << bytes("0102030405060708") << "s=0807060504030201";
        QTest::newRow("64 bits big-endian") << 1 << 7 << 64 << bytes("0102030405060708") << "s=0102030405060708";
        // Bytes 34 12 read little-endian are 0x1234. Shifted right by 4 bits, 12 bits give 0x123.
        QTest::newRow("little-endian across bytes") << 0 << 4 << 12 << bytes("3412") << "s=0123";
        // Nine bytes are needed because 64 bits starting at bit 4 run to bit 67. F0 and 0F supply
        // exactly the outer four bits.
        QTest::newRow("little-endian, 64 bits off a byte") << 0 << 4 << 64 << bytes("F0FFFFFFFFFFFFFF0F")
                                                           << "s=ffffffffffffffff";
        QTest::newRow("big-endian, 64 bits off a byte") << 1 << 3 << 64 << bytes("0FFFFFFFFFFFFFFFF0")
                                                        << "s=ffffffffffffffff";
        // Big-endian from bit 3 takes bits 3..0 of byte 0 (A), then bits 7..4 of byte 1 (B), which
        // gives ab.
        QTest::newRow("big-endian across bytes") << 1 << 3 << 8 << bytes("0AB0") << "s=ab";
        // Little-endian bits 1..8 need a second byte that is not there.
        QTest::newRow("one bit past") << 0 << 1 << 8 << bytes("FF") << "";
        // After bit 0 of byte 0, a Motorola signal continues at bit 7 of byte 1, which is absent.
        QTest::newRow("big-endian past the end") << 1 << 0 << 2 << bytes("FF") << "";
        // Bit 511 is bit 7 of byte 63 (63*8+7), the last bit of a 64-byte payload.
        QTest::newRow("start bit 511, one byte 63") << 0 << 511 << 1 << QByteArray(64, char(0x80)) << "s=01";
    }

    void signalBits()
    {
        QFETCH(int, motorola);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        Translator translator;
        TranslatorSignalCan signal(&translator, QStringLiteral("s"), motorola, start, length);
        QString strTo;
        int iPos = 3;
        // A signal's translate returns true only when it fits, and the test checks that it does
        // not move the read position.
        QCOMPARE(signal.translate(canFrame(0x100, data), strTo, iPos), !text.isEmpty());
        QCOMPARE(strTo, text);
        QCOMPARE(iPos, 3);
    }

    // Raw values against python3-canmatrix on seeded random data of every fixture message.
    void againstCanmatrix_data()
    {
        QTest::addColumn<QString>("file");
        // Every fixture is listed, including floating_point.dbc, which only this comparison uses.
        for (const char* pszFile : {"motohawk.dbc", "multiplex.dbc", "fd_test.dbc", "j1939.dbc", "choices.dbc",
                                    "issue_184_extended_mux_cascaded.dbc", "floating_point.dbc",
                                    "backslash_strings.dbc", "strings_before_messages.dbc", "odd_syntax.dbc"})
            QTest::newRow(pszFile) << QString::fromLatin1(pszFile);
    }

    void againstCanmatrix()
    {
        QFETCH(QString, file);
        // Skipped rather than failed when the interpreter is not at that fixed path.
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("no /usr/bin/python3");
        // For each message, 40 data blocks of its length; each decoded, signals as raw bit patterns.
        static const char* const kPeer = R"(
import random, struct, sys, warnings
warnings.simplefilter('ignore')
import canmatrix.formats
db = canmatrix.formats.loadp_flat(sys.argv[1])
rng = random.Random(28)
for frame in db.frames:
    fid = frame.arbitration_id.id | (0x80000000 if frame.arbitration_id.extended else 0)
    for _ in range(40):
        data = bytes(rng.randrange(256) for _ in range(frame.size))
        print('F %08x %s' % (fid, data.hex()))
        for name, decoded in frame.decode(data).items():
            raw, size = decoded.raw_value, decoded.signal.size
            if isinstance(raw, float):
                raw = int.from_bytes(struct.pack('<d' if size == 64 else '<f', raw), 'little')
            print('S %s %x' % (name, int(raw) & ((1 << size) - 1)))
)";
        QProcess peer;
        peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kPeer), fixture(file)});
        // waitForFinished gives the peer up to 60 seconds to print everything before its output is
        // read.
        QVERIFY(peer.waitForFinished(60000));
        // A missing canmatrix module skips the case; any other failure of the peer fails it.
        if (peer.exitCode() != 0 && peer.readAllStandardError().contains("No module named 'canmatrix'"))
            QSKIP("python3-canmatrix is not installed (scripts/install-deps installs it)");
        QCOMPARE(peer.exitCode(), 0);
        const QList<QByteArray> lLines = peer.readAllStandardOutput().split('\n');

        Translator translator(Translator::MODE_CAN);
        QVERIFY(translator.openCanDbcFile(fixture(file)));
        QHash<QString, quint64> hOurs;
        QByteArray aFrame;
        int iFrames = 0;
        int iCompared = 0;
        for (const QByteArray& aLine : lLines) {
            const QList<QByteArray> lWords = aLine.split(' ');
            // An "F" line starts a new frame. It is decoded here and the signal table is rebuilt,
            // so the "S" lines that follow are checked against this frame only.
            if (lWords.value(0) == "F") {
                const QByteArray aData = QByteArray::fromHex(lWords.value(2));
                aFrame = canFrame(lWords.value(1).toUInt(nullptr, 16), aData);
                QString strTo;
                int iReadPos = 0;
                // Every frame the peer produces must decode in full, so the count consumed is the
                // whole frame length.
                QCOMPARE(translator.translate(aFrame, strTo, Translator::MODE_CAN, iReadPos), int(aFrame.size()));
                hOurs.clear();
                const QStringList lFields = strTo.split(QLatin1Char(','));
                // Field 0 is the message name, and the rest are "Sig=hex". Parsing the hex strips
                // the byte padding, so "0250" and the peer's unpadded "250" compare equal.
                for (qsizetype i = 1; i < lFields.size(); ++i) {
                    const qsizetype iEquals = lFields.at(i).indexOf(QLatin1Char('='));
                    hOurs.insert(lFields.at(i).left(iEquals), lFields.at(i).mid(iEquals + 1).toULongLong(nullptr, 16));
                }
                ++iFrames;
            } else if (lWords.value(0) == "S") {
                const QString strName = QString::fromLatin1(lWords.value(1));
                // A signal canmatrix decodes but the translator did not report fails here, naming
                // the frame bytes.
                QVERIFY2(hOurs.contains(strName), qPrintable(strName + QLatin1String(" in ") + aFrame.toHex()));
                // Both sides print unpadded lower-case hex, so the strings compare equal exactly
                // when the values do.
                QCOMPARE(QString::number(hOurs.value(strName), 16), QString::fromLatin1(lWords.value(2)));
                ++iCompared;
            }
        }
        QVERIFY(iFrames > 0);
        // Requires at least as many signal comparisons as frames across the file, so a file whose
        // frames decode to no signals cannot pass unnoticed.
        QVERIFY(iCompared >= iFrames);
    }

    // Databases that canmatrix writes, or reads the same as meant, compared message by message and signal by signal:
    // texts of backslashes, quotes, semicolons, line breaks and definition lines (nothing in them is a
    // definition), and signal lines with and without the blanks between their parts.
    void canmatrixReadsTheSame_data()
    {
        // A file is printed only when canmatrix reads back the same listing that was meant. Files
        // canmatrix itself misreads are never compared.
        QTest::addColumn<QString>("script"); // writes the files, prints "F path" and the "M id name signals" of each
        // The alphabet mixes backslashes, quotes, semicolons, line breaks and text shaped like BO_
        // and SG_ lines into comments and value texts. Plain texts drop quotes and line breaks,
        // for the unit and value table.
        QTest::newRow("texts written by canmatrix") << QString::fromLatin1(R"(
import os, random, sys, warnings, logging
warnings.simplefilter('ignore')
logging.disable(logging.CRITICAL)
import canmatrix, canmatrix.formats
rng = random.Random(28)
alphabet = ['a', ' ', '\\', '\\', '"', ';', '\n', 'BO_ 7 X: 8 E', ' SG_ y : 0|8@1+']
def text(plain=False):
    t = ''.join(rng.choice(alphabet) for _ in range(rng.randrange(1, 8)))
    return t.replace('"', '').replace('\n', ' ') if plain else t
def listing(db):
    return ['%d %s %s' % (f.arbitration_id.id, f.name, ' '.join(s.name for s in f.signals))
            for f in sorted(db.frames, key=lambda f: f.arbitration_id.id)]
for n in range(100):
    db = canmatrix.CanMatrix()
    db.add_value_table('T', {'1': text(True), '0': text(True)})
    for i in range(6):
        f = canmatrix.Frame('F%d' % i, arbitration_id=canmatrix.ArbitrationId(100 + i), size=8, transmitters=['E'])
        s = canmatrix.Signal('S%d' % i, start_bit=0, size=8, is_little_endian=True, unit=text(True))
        s.add_values(1, text().replace('\n', ' '))
        s.add_comment(text())
        f.add_signal(s)
        f.add_comment(text())
        db.add_frame(f)
    path = os.path.join(sys.argv[1], 'written%d.dbc' % n)
    canmatrix.formats.dumpp({'': db}, path)
    if listing(canmatrix.formats.loadp_flat(path)) == listing(db):
        print('F ' + path)
        for line in listing(db):
            print('M ' + line)
)");
        // gap() yields zero to two blanks between signal line parts, while gap(1) never yields
        // zero. Each of the 100 files has four messages of three signals: plain, multiplexer and
        // multiplexed value 1.
        QTest::newRow("blanks in signal lines") << QString::fromLatin1(R"(
import os, random, sys, warnings, logging
warnings.simplefilter('ignore')
logging.disable(logging.CRITICAL)
import canmatrix.formats
rng = random.Random(28)
def gap(least=0):
    return rng.choice(['', ' ', '  '][least:])
for n in range(100):
    lines, truth = ['VERSION ""', '', 'BU_: E', ''], []
    for i in range(4):
        lines.append(gap() + 'BO_ %d F%d: 8 E' % (100 + i, i))
        signals = [('A%d' % i, '', 0), ('Sel%d' % i, ' M', 8), ('V%d' % i, ' m1', 16)]
        for name, mux, start in signals:
            lines.append(gap() + 'SG_ ' + name + mux + gap() + ':' + gap() + '%d|8@1+' % start + gap() + '(1,0)'
                         + gap() + '[0|255]' + gap(1) + '""' + gap(1) + 'E')
        lines.append('')
        truth.append('%d F%d %s' % (100 + i, i, ' '.join(s[0] for s in signals)))
    path = os.path.join(sys.argv[1], 'blanks%d.dbc' % n)
    with open(path, 'w') as f:
        f.write('\n'.join(lines) + '\n')
    db = canmatrix.formats.loadp_flat(path)
    if ['%d %s %s' % (f.arbitration_id.id, f.name, ' '.join(s.name for s in f.signals))
            for f in sorted(db.frames, key=lambda f: f.arbitration_id.id)] == truth:
        print('F ' + path)
        for line in truth:
            print('M ' + line)
)");
    }

    void canmatrixReadsTheSame()
    {
        QFETCH(QString, script);
        if (!QFile::exists(QStringLiteral("/usr/bin/python3")))
            QSKIP("no /usr/bin/python3");
        QProcess peer;
        // The scripts write into the temporary directory passed as their argument. The limit is
        // 120 seconds because each script writes 100 files.
        peer.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, m_dir.path()});
        QVERIFY(peer.waitForFinished(120000));
        if (peer.exitCode() != 0 && peer.readAllStandardError().contains("No module named 'canmatrix'"))
            QSKIP("python3-canmatrix is not installed (scripts/install-deps installs it)");
        QCOMPARE(peer.exitCode(), 0);
        QMap<QString, QStringList> mExpected;
        QString strFile;
        for (const QByteArray& aLine : peer.readAllStandardOutput().split('\n')) {
            // An "F" line names the current file, and each following "M" line is one expected "id
            // name signals" line of it.
            if (aLine.startsWith("F "))
                strFile = QString::fromLocal8Bit(aLine.mid(2));
            else if (aLine.startsWith("M "))
                mExpected[strFile].append(QString::fromLatin1(aLine.mid(2)));
        }
        // An empty map means canmatrix agreed on no file, which would make the comparison vacuous.
        QVERIFY(!mExpected.isEmpty());
        for (auto it = mExpected.cbegin(); it != mExpected.cend(); ++it) {
            Translator translator;
            QVERIFY2(translator.openCanDbcFile(it.key()), qPrintable(it.key()));
            QStringList lOurs;
            // The "name:id:hex" head of describe becomes "id name", and each signal part is cut to
            // its name. Both listings are sorted by id, so the lists compare in order.
            for (const QString& strMessage : describe(translator).split(QLatin1Char('\n'))) {
                QStringList lParts = strMessage.split(QStringLiteral("; "));
                const QStringList lHead = lParts.takeFirst().split(QLatin1Char(':'));
                QStringList lSignals;
                for (const QString& strSignal : std::as_const(lParts))
                    lSignals.append(strSignal.section(QLatin1Char(' '), 0, 0));
                lOurs.append(QStringLiteral("%1 %2 %3").arg(lHead.value(1), lHead.value(0), lSignals.join(QLatin1Char(' '))));
            }
            QFile file(it.key());
            QVERIFY(file.open(QIODevice::ReadOnly));
            // On a mismatch, the message shows our listing and the whole database text.
            QVERIFY2(lOurs == it.value(), qPrintable(lOurs.join(QLatin1Char('\n')) + QLatin1String("\nin\n") + file.readAll()));
        }
    }

    // Hand-written databases: the edge cases and the short, broken and odd lines.
    void snippets_data()
    {
        // The result is false when any line is refused. The lines that parsed still load, as the
        // expected text of several refused cases shows.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("expected");
        // CRLF line ends are accepted, and the final blank line closes the message.
        QTest::newRow("engine data") << QByteArray("BO_ 256 EngineData: 8 ECU\r\n"
                                                   " SG_ Speed : 0|16@1+ (0.1,0) [0|250] \"km/h\" Dash\r\n\r\n")
                                     << true << "EngineData:256:100; Speed 0 16 1 - 0 0 250";
        // "m3" gives multiplex value 3, and "M" marks the multiplexer. The @0 digit prints as
        // order 0.
        QTest::newRow("m3 and M") << QByteArray("BO_ 5 Muxed: 8 ECU\n SG_ Mode m3 : 8|4@0+ (1,0) [0|15] \"\" X\n"
                                                " SG_ Sel M : 0|8@1+ (1,0) [0|0] \"\" X\n")
                                  << true << "Muxed:5:05; Mode 8 4 0 - 3 0 15; Sel 0 8 1 M 0 0 0";
        QTest::newRow("back-to-back messages") << QByteArray("BO_ 1 First: 8 X\n SG_ a : 0|8@1+ (1,0) [0|1] \"\" X\n"
                                                             "BO_ 2 Second: 8 X\n SG_ b : 8|8@1+ (1,0) [0|2] \"\" X\n")
                                               << true << "First:1:01; a 0 8 1 - 0 0 1\nSecond:2:02; b 8 8 1 - 0 0 2";
        // A non-integer bound such as 3.5 leaves both minimum and maximum at 0, and the load still
        // succeeds.
        QTest::newRow("range 0|3.5") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+ (1,0) [0|3.5] \"\" X\n")
                                     << true << "M:1:01; a 0 8 1 - 0 0 0";
        QTest::newRow("range with one number") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+ (1,0) [7] \"\" X\n")
                                               << true << "M:1:01; a 0 8 1 - 0 0 0";
        // The "-" sign does not change the order digit.
        QTest::newRow("signed keeps order digit") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1- (1,0) [-5|5] \"\" X\n")
                                                  << true << "M:1:01; a 0 8 1 - 0 -5 5";
        // A signal line may stop right after the bit layout.
        QTest::newRow("line ends at the layout") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+\n")
                                                 << true << "M:1:01; a 0 8 1 - 0 0 0";
        QTest::newRow("message line of two tokens") << QByteArray("BO_ 1\n SG_ a : 0|8@1+ (1,0) [0|1] \"\" X\n")
                                                    << false << "";
        // 2^32 does not fit the 32-bit id and is refused; 2^32-1 is the largest id accepted.
        QTest::newRow("id of 2^32") << QByteArray("BO_ 4294967296 Big: 8 X\n SG_ a : 0|8@1+ (1,0) [0|1] \"\" X\n")
                                    << false << "";
        QTest::newRow("id 2^32-1") << QByteArray("BO_ 4294967295 Top: 8 X\n") << true << "Top:4294967295:ffffffff";
        QTest::newRow("id not a number") << QByteArray("BO_ x12 Bad: 8 X\n") << false << "";
        QTest::newRow("name only a colon") << QByteArray("BO_ 12 : 8 X\n") << false << "";
        // The signal with no "@" layout is refused, and the next signal of the same message is
        // still kept.
        QTest::newRow("signal without layout") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8 (1,0)\n SG_ b : 8|8@1+\n")
                                               << false << "M:1:01; b 8 8 1 - 0 0 0";
        QTest::newRow("signal name only") << QByteArray("BO_ 1 M: 8 X\n SG_ a\n") << false << "M:1:01";
        // Start bits run 0..511 and lengths 1..64; anything outside is refused.
        QTest::newRow("start bit 512") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 512|8@1+\n") << false << "M:1:01";
        QTest::newRow("length 0") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|0@1+\n") << false << "M:1:01";
        QTest::newRow("length 65") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|65@1+\n") << false << "M:1:01";
        QTest::newRow("layout without parts") << QByteArray("BO_ 1 M: 8 X\n SG_ a : @+\n") << false << "M:1:01";
        // Signals under a refused message line are dropped and the next message loads.
        QTest::newRow("refused message, its signals ignored")
            << QByteArray("BO_ 1\n SG_ a : 0|8@1+\n\nBO_ 2 Ok: 8 X\n SG_ b : 0|8@1+\n") << false
            << "Ok:2:02; b 0 8 1 - 0 0 0";
        // With the same id twice, the later message replaces the earlier one and the load still
        // counts as a success.
        QTest::newRow("same id twice, the later one stays")
            << QByteArray("BO_ 7 Old: 8 X\n SG_ a : 0|8@1+\n\nBO_ 7 New: 8 X\n SG_ b : 0|4@1+\n") << true
            << "New:7:07; b 0 4 1 - 0 0 0";
        QTest::newRow("other statements skipped") << QByteArray("VERSION \"\"\nBU_: A B\nCM_ BO_ 1 \"x\";\n"
                                                                "VAL_ 1 a 0 \"off\" ;\n")
                                                  << true << "";
        // The last line is read even without a line end.
        QTest::newRow("no final line end") << QByteArray("BO_ 3 Last: 1 X\n SG_ z : 0|1@1+") << true
                                           << "Last:3:03; z 0 1 1 - 0 0 0";
        QTest::newRow("empty file") << QByteArray() << true << "";
        // Nothing inside a quoted string is a definition, however many lines it runs over.
        QTest::newRow("comment holding a message line")
            << QByteArray("BO_ 512 RealMsg: 8 A\n SG_ speed : 0|8@1+ (1,0) [0|1] \"\" X\n\n"
                          "CM_ BO_ 512 \"Layout before 2020:\nBO_ 512 OldMsg: 8 A\n SG_ old : 8|8@1+\n\";\n")
            << true << "RealMsg:512:200; speed 0 8 1 - 0 0 1";
        QTest::newRow("escaped quote inside a comment")
            << QByteArray("CM_ \"say \\\"hi\\\"\nBO_ 3 Fake: 8 X\n\";\nBO_ 4 Real: 8 X\n SG_ r : 0|8@1+\n")
            << true << "Real:4:04; r 0 8 1 - 0 0 0";
        // A backslash before a quote: an escape inside a text, or the text's last character before its end.
        QTest::newRow("comment ending in a backslash")
            << QByteArray("CM_ BO_ 1 \"C:\\\";\nBO_ 2 Next: 8 X\n SG_ a : 0|8@1+\n") << true
            << "Next:2:02; a 0 8 1 - 0 0 0";
        QTest::newRow("value table text ending in a backslash")
            << QByteArray("VAL_TABLE_ T 1 \"C:\\\" 0 \"off\" ;\nBO_ 2 Next: 8 X\n SG_ a : 0|8@1+\n") << true
            << "Next:2:02; a 0 8 1 - 0 0 0";
        QTest::newRow("escaped quote and a final backslash")
            << QByteArray("CM_ BO_ 1 \"say \\\"hi at C:\\\";\nBO_ 2 Next: 8 X\n SG_ a : 0|8@1+\n") << true
            << "Next:2:02; a 0 8 1 - 0 0 0";
        QTest::newRow("two-line comment ending in a backslash")
            << QByteArray("CM_ BO_ 1 \"two\nlines C:\\\";\nBO_ 2 Next: 8 X\n SG_ a : 0|8@1+\n") << true
            << "Next:2:02; a 0 8 1 - 0 0 0";
        QTest::newRow("two-line comment with escaped quotes on its last line")
            << QByteArray("CM_ BO_ 1 \"two\nsay \\\"x\\\";\nBO_ 2 Next: 8 X\n SG_ a : 0|8@1+\n") << true
            << "Next:2:02; a 0 8 1 - 0 0 0";
        QTest::newRow("unit ending in a backslash")
            << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+ (1,0) [0|1] \"km\\\" X\n SG_ b : 8|8@1+\n\nBO_ 2 N: 8 X\n")
            << true << "M:1:01; a 0 8 1 - 0 0 1; b 8 8 1 - 0 0 0\nN:2:02";
        // An unclosed string swallows the rest of the file, so message 2 is lost and the load
        // reports failure.
        QTest::newRow("string never closed")
            << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+\n\nCM_ BO_ 1 \"never closed;\nBO_ 2 Lost: 8 X\n") << false
            << "M:1:01; a 0 8 1 - 0 0 0";
        // Signal lines as other tools write them.
        QTest::newRow("signal indented by a tab") << QByteArray("BO_ 1 M: 8 X\n\tSG_ a : 0|8@1+ (1,0) [0|1] \"\" X\n")
                                                  << true << "M:1:01; a 0 8 1 - 0 0 1";
        QTest::newRow("signal indented by two blanks") << QByteArray("BO_ 1 M: 8 X\n  SG_ a : 0|8@1+\n")
                                                       << true << "M:1:01; a 0 8 1 - 0 0 0";
        QTest::newRow("tabs between the tokens") << QByteArray("BO_ 1 M: 8 X\n SG_ a\t:\t0|8@1+\t(1,0)\t[0|9]\n")
                                                 << true << "M:1:01; a 0 8 1 - 0 0 9";
        QTest::newRow("indented message line") << QByteArray("  BO_ 1 M: 8 X\n SG_ a : 0|8@1+\n")
                                               << true << "M:1:01; a 0 8 1 - 0 0 0";
        QTest::newRow("indented message line ends a block")
            << QByteArray("BO_ 1 A: 8 X\n SG_ a : 0|8@1+\n\tBO_ 2 B: 8 X\n SG_ b : 8|8@1+\n") << true
            << "A:1:01; a 0 8 1 - 0 0 0\nB:2:02; b 8 8 1 - 0 0 0";
        QTest::newRow("colon against the name") << QByteArray("BO_ 1 M: 8 X\n SG_ a: 0|8@1+ (1,0) [0|9] \"\" X\n")
                                                << true << "M:1:01; a 0 8 1 - 0 0 9";
        QTest::newRow("colon against the layout") << QByteArray("BO_ 1 M: 8 X\n SG_ a :0|8@1+ (1,0) [0|9] \"\" X\n")
                                                  << true << "M:1:01; a 0 8 1 - 0 0 9";
        QTest::newRow("factors against the layout") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+(1,0) [0|9] \"\" X\n")
                                                    << true << "M:1:01; a 0 8 1 - 0 0 9";
        QTest::newRow("no blank anywhere") << QByteArray("BO_ 1 M: 8 X\n SG_ a:0|8@1-(1,0)[0|9]\"\"X\n")
                                           << true << "M:1:01; a 0 8 1 - 0 0 9";
        QTest::newRow("indicator against the colon") << QByteArray("BO_ 1 M: 8 X\n SG_ a m3: 8|4@0+ (1,0) [0|15]\n")
                                                     << true << "M:1:01; a 8 4 0 - 3 0 15";
        QTest::newRow("two words before the colon") << QByteArray("BO_ 1 M: 8 X\n SG_ a m3 x : 0|8@1+\n")
                                                    << false << "M:1:01";
        QTest::newRow("layout without sign") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1 (1,0)\n") << false
                                             << "M:1:01";
        // Blank and whitespace-only lines keep the block open. The BO_TX_BU_ line ends it, so
        // signal c is dropped without making the result false.
        QTest::newRow("blank lines inside a block")
            << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@1+\n\n \t\n SG_ b : 8|8@1+\n\nBO_TX_BU_ 1 : X;\n SG_ c : 16|8@1+\n")
            << true << "M:1:01; a 0 8 1 - 0 0 0; b 8 8 1 - 0 0 0";
        // Layouts that can never decode are refused, not misread.
        QTest::newRow("negative start bit") << QByteArray("BO_ 1 M: 8 X\n SG_ a : -5|8@1+\n") << false << "M:1:01";
        // A start bit too large for 64 bits is refused instead of wrapping.
        QTest::newRow("start bit overflowing 64 bits")
            << QByteArray("BO_ 1 M: 8 X\n SG_ a : 99999999999999999999|8@1+\n") << false << "M:1:01";
        QTest::newRow("negative length") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|-8@1+\n") << false << "M:1:01";
        QTest::newRow("order digit 2") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 0|8@2+\n") << false << "M:1:01";
        // The frame limit is 64 bytes, whatever length the message line gives. 448+64 ends exactly
        // at bit 512, while 511|64 runs past it.
        QTest::newRow("511|64 past the frame") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 511|64@1+\n") << false << "M:1:01";
        QTest::newRow("448|64 ends at the last bit") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 448|64@1+\n") << true
                                                     << "M:1:01; a 448 64 1 - 0 0 0";
        // Motorola 503 is bit 7 of byte 62, and 16 bits end in byte 63, so it fits. 507 is bit 3
        // of byte 63, and 16 bits spill into byte 64, so it is refused.
        QTest::newRow("motorola past the frame") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 507|16@0+\n") << false << "M:1:01";
        QTest::newRow("motorola ends at the last bit") << QByteArray("BO_ 1 M: 8 X\n SG_ a : 503|16@0+\n") << true
                                                       << "M:1:01; a 503 16 0 - 0 0 0";
    }

    void snippets()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, result);
        QFETCH(QString, expected);
        Translator translator;
        QCOMPARE(translator.openCanDbcFile(snippet(text)), result);
        QCOMPARE(describe(translator), expected);
        // Whatever was refused, nothing is left that is in no message.
        qsizetype iSignals = 0;
        for (TranslatorMessage* pMessage : translator.messages())
            iSignals += pMessage->signalList().size();
        QCOMPARE(translator.signalList().size(), iSignals);
    }

    // Every line that is refused or skipped is logged with its number.
    void skippedLinesAreLogged()
    {
        // The message handler must be a plain function pointer, so the lambda cannot capture and
        // the list is static. It is cleared first in case the case runs more than once.
        static QStringList s_lWarnings;
        s_lWarnings.clear();
        qInstallMessageHandler([](QtMsgType eType, const QMessageLogContext&, const QString& strMessage) {
            if (eType == QtWarningMsg)
                s_lWarnings.append(strMessage);
        });
        Translator translator;
        const bool bResult = translator.openCanDbcFile(snippet("VERSION \"\"\n SG_ lost : 0|8@1+\n"
                                                               "BO_ 1 M: 8 X\n SG_ a : -5|8@1+\n"
                                                               "CM_ \"two\n SG_ in : 0|8@1+\n\";\n"
                                                               "CM_ BO_ 1 \"open\nBO_ 2 N: 8 X\n"));
        // The handler is restored before the checks, so their failures print normally.
        qInstallMessageHandler(nullptr);
        QVERIFY(!bResult);
        // Exactly three warnings are expected; a logged SG_ from inside the closed string would
        // make four.
        QCOMPARE(s_lWarnings.size(), 3);
        QVERIFY2(s_lWarnings.at(0).contains(QLatin1String("line 2 skipped")), qPrintable(s_lWarnings.at(0)));
        QVERIFY2(s_lWarnings.at(1).contains(QLatin1String("line 4 refused")), qPrintable(s_lWarnings.at(1)));
        QVERIFY2(s_lWarnings.at(2).contains(QLatin1String("string begun on line 8 is never closed")),
                 qPrintable(s_lWarnings.at(2)));
    }

    void modes()
    {
        Translator translator;
        // A missing file changes nothing: the translator can still take a VoCom catalogue.
        QVERIFY(!translator.openCanDbcFile(m_dir.filePath(QStringLiteral("missing.dbc"))));
        // An empty path is refused just like a missing file, and neither changes the mode.
        QVERIFY(!translator.openCanDbcFile(QString()));
        QCOMPARE(translator.mode(), Translator::MODE_NONE);
        const QString strVoCom = m_dir.filePath(QStringLiteral("empty.xml"));
        QVERIFY(writeFile(strVoCom, "<FunctionCatalog/>"));
        QVERIFY(translator.openVoComXmlFile(strVoCom));
        QCOMPARE(translator.mode(), Translator::MODE_VOCOM);
        // Another kind loaded: refused before the file is looked at.
        QVERIFY(!translator.openCanDbcFile(fixture(QStringLiteral("motohawk.dbc"))));
        QVERIFY(translator.messageForId(496) == nullptr);

        Translator script;
        // Loading a script, even from an empty path, switches the mode to SCRIPT, which then
        // refuses a DBC as well.
        script.openScriptFile(QString());
        QVERIFY(!script.openCanDbcFile(fixture(QStringLiteral("motohawk.dbc"))));
        QCOMPARE(script.mode(), Translator::MODE_SCRIPT);
    }

    void directoryIsNoFile()
    {
        Translator translator;
        // A directory path fails to load and leaves the mode at NONE.
        QVERIFY(!translator.openCanDbcFile(m_dir.path()));
        QCOMPARE(translator.mode(), Translator::MODE_NONE);
    }

    // The adapter loads its database on every connection answer: memory must not grow with each.
    void reloadKeepsOneCopy_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("motohawk") << "motohawk.dbc";
        QTest::newRow("multiplex") << "multiplex.dbc";
    }

    void reloadKeepsOneCopy()
    {
        QFETCH(QString, file);
        Translator translator(Translator::MODE_CAN);
        QVERIFY(translator.openCanDbcFile(fixture(file)));
        const qsizetype iMessages = translator.messages().size();
        const qsizetype iSignals = translator.signalList().size();
        const QString strOnce = describe(translator);
        // Each reload replaces the previous contents. After 1000 loads, the message and signal
        // counts and the description equal those of one load.
        for (int i = 0; i < 1000; ++i)
            QVERIFY(translator.openCanDbcFile(fixture(file)));
        QCOMPARE(translator.messages().size(), iMessages);
        QCOMPARE(translator.signalList().size(), iSignals);
        QCOMPARE(describe(translator), strOnce);
    }

    // The adapter's sequence: made for CAN, a database, closed, another one.
    void adapterSequence()
    {
        Translator translator(Translator::MODE_CAN);
        QVERIFY(translator.openCanDbcFile(fixture(QStringLiteral("motohawk.dbc"))));
        // clear() drops motohawk's messages, so its frame no longer decodes and the next load
        // starts empty.
        translator.clear();
        QVERIFY(translator.openCanDbcFile(fixture(QStringLiteral("fd_test.dbc"))));
        Translator fresh;
        QVERIFY(fresh.openCanDbcFile(fixture(QStringLiteral("fd_test.dbc"))));
        // The database loaded after clear() must describe exactly like one loaded into a fresh
        // translator.
        QCOMPARE(describe(translator), describe(fresh));
        QCOMPARE(translator.messages().size(), 4);
        QCOMPARE(translator.signalList().size(), 4);
        QString strTo;
        int iReadPos = 0;
        // The motohawk frame finds no message after clear() and another load, so it decodes to 0.
        QCOMPARE(translator.translate(bytes("000001F0 08 804A0F0000000000"), strTo, Translator::MODE_CAN, iReadPos), 0);
    }

    // A protocol that knows the frame keeps precedence over the database.
    void protocolsFirst()
    {
        // The protocol created below is attached to this owner, which is set before the database
        // loads.
        RecordingTranslatorOwner owner;
        Translator translator(Translator::MODE_CAN);
        translator.setOwner(&owner);
        QVERIFY(translator.openCanDbcFile(fixture(QStringLiteral("motohawk.dbc"))));
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("Raw"), QStringLiteral("0-3"));
        // The scripted message has the same id as motohawk's ExampleMessage. It reads one byte at
        // offset 4, the length byte of the canFrame layout.
        pProtocol->append(createMessage(translator, QStringLiteral("Scripted"), QStringLiteral("000001f0"),
                                        QStringLiteral("Uint8 Dlc 4")));
        QString strTo;
        int iReadPos = 0;
        // The protocol's message wins: it consumes 5 bytes instead of 13 and reports the length
        // byte 08 as Dlc=8.
        QCOMPARE(translator.translate(bytes("000001F0 08 804A0F0000000000"), strTo, Translator::MODE_CAN, iReadPos), 5);
        QCOMPARE(strTo, QStringLiteral("Scripted,Dlc=8"));
    }

    // Script-facing answers of a receive-only signal.
    void receiveOnly()
    {
        Translator translator;
        TranslatorSignalCan signal(&translator, QStringLiteral("s"), 0, 0, 8);
        // A CAN signal from a database is receive-only, so clone returns null.
        QVERIFY(signal.clone(nullptr) == nullptr);
        QCOMPARE(signal.getValue().toInt(), 0);
        // Value setters and copies return the signal itself, so chained script calls keep working.
        QCOMPARE(signal.setValue(QJSValue(5)), &signal);
        QCOMPARE(signal.copyValue(), &signal);
        // Translating the signal to bytes yields nothing, while translating from text still
        // reports success.
        QCOMPARE(static_cast<TranslatorSignal&>(signal).translate(), 0);
        int iPos = 0;
        QVERIFY(signal.translateFromText(QStringLiteral("x"), iPos));
    }
};

// QTEST_GUILESS_MAIN needs only a core application. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTranslatorCanDbc)
#include "tst_translatorcandbc.moc"
