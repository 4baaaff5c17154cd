// The eight MOST parameter types on their own: which operation types carry them, how many bytes they read and
// what they write.
#include "translation/translator.h"
#include "translation/translatorimportmostxml.h"
#include "translation/translatorsignalmost.h"
#include "translation/translatorsignalmostnumber.h"

#include "translatortestsupport.h"

#include <QTest>

#include <memory>

namespace {

// A TelmCom frame as the VoCom protocol sees it: 12 header bytes, the operation type, the parameters.
QByteArray mostFrame(uchar uOpType, const QByteArray& aParameters)
{
    // The twelve header bytes all hold 0x11, the operation type goes to index 12 and the
    // parameters follow from index 13, which is where receive() starts reading.
    QByteArray aFrame(12, '\x11');
    aFrame.append(char(uOpType));
    return aFrame + aParameters;
}

} // namespace

// Every test builds its signals on a local Translator; receive() goes through
// TranslatorImportMostXml::createSignal, while basisTypes and receiveOnly construct
// TranslatorSignalMostNumber directly.
class TestTranslatorSignalMost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_data()
    {
        QTest::addColumn<QString>("type");   // MOST type word; "Number:TUWord" gives the basis type
        // The mask holds one bit per operation type: 0x1000 is bit 12, so the Bool rows accept op
        // type 0x0C (12) and skip op type 1.
        QTest::addColumn<uint>("mask");
        QTest::addColumn<uint>("opType");
        QTest::addColumn<QByteArray>("parameters");
        QTest::addColumn<QString>("text");
        // advance is how far iPos is expected to move from 13; rows whose op type is outside the
        // mask expect empty text and no advance.
        QTest::addColumn<int>("advance");
        QTest::newRow("bool in status") << "Bool" << 0x1000u << 0x0Cu << bytes("01") << "p=01" << 1;
        QTest::newRow("bool not in set") << "Bool" << 0x1000u << 0x01u << bytes("01") << "" << 0;
        // Even with all sixteen mask bits set, op type 16 lies outside bits 0 to 15 and is
        // expected to be skipped.
        QTest::newRow("op type 16 never") << "Bool" << 0xFFFFu << 16u << bytes("01") << "" << 0;
        // This row expects op type 44 to be handled like 12, so bit 12 of the mask lets it
        // through.
        QTest::newRow("op type 44 is 12") << "Bool" << 0x1000u << 44u << bytes("7F") << "p=7f" << 1;
        // BitField and Enum read one byte, leaving the second BitField byte unread, and the number
        // types print their bytes as lowercase hex.
        QTest::newRow("bitfield") << "BitField" << 0x0001u << 0u << bytes("AB CD") << "p=ab" << 1;
        QTest::newRow("enum") << "Enum" << 0x0002u << 1u << bytes("05") << "p=05" << 1;
        QTest::newRow("TUWord") << "Number:TUWord" << 0x1000u << 12u << bytes("12 34 56") << "p=1234" << 2;
        // With fewer bytes left than the basis size, only the remaining byte is read, so iPos
        // still ends within the frame.
        QTest::newRow("TUWord, one byte left") << "Number:TUWord" << 0x1000u << 12u << bytes("AB") << "p=ab" << 1;
        QTest::newRow("TSLongLong") << "Number:TSLongLong" << 0x1000u << 12u << bytes("0102030405060708 09")
                                    << "p=0102030405060708" << 8;
        // A basis name that is not known falls back to one byte, like TUByte in basisTypes.
        QTest::newRow("unknown basis is one byte") << "Number:TFoo" << 0x1000u << 12u << bytes("0102") << "p=01" << 1;
        QTest::newRow("void") << "Void" << 0x1000u << 12u << bytes("0102") << "p=01" << 1;
        // Stream reads everything up to the end of the frame and prints it as uppercase hex,
        // unlike the number types.
        QTest::newRow("stream of 3") << "Stream" << 0x1000u << 12u << bytes("0A 0B 0C") << "p=0A0B0C" << 3;
        // Replacing each "55" in 512 fives builds 256 copies of "5A"; the 300-byte row likewise
        // turns 300 "x" into 300 "01".
        QTest::newRow("stream of 256") << "Stream" << 0x1000u << 12u << QByteArray(256, '\x5A')
                                       << "p=" + QString(512, QLatin1Char('5')).replace(QLatin1String("55"), QLatin1String("5A"))
                                       << 256;
        QTest::newRow("stream of 300") << "Stream" << 0x1000u << 12u << QByteArray(300, '\x01')
                                       << "p=" + QString(300, QLatin1Char('x')).replace(QLatin1String("x"), QLatin1String("01"))
                                       << 300;
        // The first byte is the length, the second byte (FF here) is consumed but not printed, and
        // up to that many data bytes follow; a shorter frame prints what is there, and a
        // length-only frame prints an empty data part.
        QTest::newRow("short stream") << "ShortStream" << 0x1000u << 12u << bytes("03 FF AA BB CC")
                                      << "p={3.AABBCC}" << 5;
        QTest::newRow("short stream cut") << "ShortStream" << 0x1000u << 12u << bytes("09 FF AA") << "p={9.AA}" << 3;
        QTest::newRow("short stream, length only") << "ShortStream" << 0x1000u << 12u << bytes("09") << "p={9.}" << 1;
        // In the split form the first two bytes give the length, 6, big-endian; the text runs to
        // its zero byte and the rest is hex. The next rows expect the raw bytes in hex within
        // braces instead, for length 1, for 0x0180 = 384, for a single byte, and for length 6 with
        // only five bytes after it.
        QTest::newRow("classified") << "CStream" << 0x1000u << 12u << bytes("00 06 41 42 00 01 02 03")
                                    << "p={6.\"AB\".010203}" << 8;
        QTest::newRow("classified length 1") << "CStream" << 0x1000u << 12u << bytes("00 01") << "p={0001}" << 2;
        QTest::newRow("classified length 384") << "CStream" << 0x1000u << 12u << bytes("01 80 00") << "p={018000}"
                                               << 3;
        QTest::newRow("classified, one byte left") << "CStream" << 0x1000u << 12u << bytes("05") << "p={05}" << 1;
        QTest::newRow("classified at the bound") << "CStream" << 0x1000u << 12u << bytes("00 06 41 42 43 44 45")
                                                 << "p={000641424344}" << 6;
        // Here the text has no zero byte and is expected to run to the end of the frame, leaving
        // the data part empty.
        QTest::newRow("classified, text to the end") << "CStream" << 0x1000u << 12u << bytes("00 04 41 42 43 44 45")
                                                     << "p={4.\"ABCDE\".}" << 7;
        // The first byte selects the encoding as the row names say; the advance counts the code
        // byte and the terminator, so the trailing FF in the next row is left unread.
        QTest::newRow("string utf-8") << "String" << 0x1000u << 12u << bytes("02 48 69 00") << "p=Hi" << 4;
        QTest::newRow("string utf-8 two bytes") << "String" << 0x1000u << 12u << bytes("02 C3 A4 00 FF")
                                                << QStringLiteral("p=\u00e4") << 4;
        QTest::newRow("string 16-bit") << "String" << 0x1000u << 12u << bytes("00 48 00 69 00 00 00") << "p=Hi" << 6;
        QTest::newRow("string 16-bit latin-1") << "String" << 0x1000u << 12u << bytes("07 E4 00 00 00")
                                               << QStringLiteral("p=\u00e4") << 4;
        // Without a terminator the text runs to the end of the frame.
        QTest::newRow("string without end") << "String" << 0x1000u << 12u << bytes("02 41 42") << "p=AB" << 3;
    }

    // Without a colon, lType.value(1) is an empty QString, so only the Number rows pass a basis
    // type; the final check makes sure no row moves iPos past the frame.
    void receive()
    {
        QFETCH(QString, type);
        QFETCH(uint, mask);
        QFETCH(uint, opType);
        QFETCH(QByteArray, parameters);
        QFETCH(QString, text);
        QFETCH(int, advance);
        Translator translator;
        const QStringList lType = type.split(QLatin1Char(':'));
        std::unique_ptr<TranslatorSignal> pSignal(TranslatorImportMostXml::createSignal(
            &translator, lType.at(0), QStringLiteral("p"), ushort(mask), lType.value(1)));
        QVERIFY(pSignal);
        const QByteArray aFrame = mostFrame(uchar(opType), parameters);
        QString strTo = QStringLiteral("M,");
        int iPos = 13;
        QVERIFY(pSignal->translate(aFrame, strTo, iPos));
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, 13 + advance);
        QVERIFY(iPos <= aFrame.size());
    }

    // A frame without byte 12 carries no parameter, whatever the mask.
    void frameWithoutOpType()
    {
        Translator translator;
        for (const char* pszType : {"Bool", "Stream", "CStream", "String", "ShortStream"}) {
            std::unique_ptr<TranslatorSignal> pSignal(TranslatorImportMostXml::createSignal(
                &translator, QLatin1String(pszType), QStringLiteral("p"), 0xFFFF, QString()));
            QString strTo;
            int iPos = 5;
            // translate() still returns true here, though it writes nothing and leaves iPos alone.
            QVERIFY(pSignal->translate(bytes("00 01 02 03 04 05 06 07 08 09 0A 0B"), strTo, iPos));
            QCOMPARE(strTo, QString());
            QCOMPARE(iPos, 5);
        }
    }

    // code is the numeric basisType() value and size the byte count read for it.
    void basisTypes_data()
    {
        QTest::addColumn<QString>("basis");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("size");
        QTest::newRow("TUByte") << "TUByte" << 0 << 1;
        QTest::newRow("TSByte") << "TSByte" << 1 << 1;
        QTest::newRow("TUWord") << "TUWord" << 2 << 2;
        QTest::newRow("TSWord") << "TSWord" << 3 << 2;
        QTest::newRow("TULong") << "TULong" << 4 << 4;
        QTest::newRow("TSLong") << "TSLong" << 5 << 4;
        QTest::newRow("TULongLong") << "TULongLong" << 6 << 8;
        QTest::newRow("TSLongLong") << "TSLongLong" << 7 << 8;
        // Basis names are compared case-sensitively; an unmatched name gets code 0 and one byte.
        QTest::newRow("case matters") << "tuword" << 0 << 1;
    }

    void basisTypes()
    {
        QFETCH(QString, basis);
        QFETCH(int, code);
        QFETCH(int, size);
        Translator translator;
        TranslatorSignalMostNumber signal(&translator, QStringLiteral("n"), 1, basis);
        QCOMPARE(int(signal.basisType()), code);
        QCOMPARE(int(signal.size()), size);
    }

    // A TranslatorSignalMostNumber only receives: clone gives nullptr, setValue and copyValue
    // return the signal, translate() reports 0 bytes to send, and the translator holds just this
    // one signal.
    void receiveOnly()
    {
        Translator translator;
        TranslatorSignalMostNumber signal(&translator, QStringLiteral("n"), 1, QStringLiteral("TUWord"));
        QVERIFY(signal.clone(nullptr) == nullptr);
        QCOMPARE(signal.getValue().toInt(), 0);
        QCOMPARE(signal.setValue(QJSValue(3)), &signal);
        QCOMPARE(signal.copyValue(), &signal);
        QCOMPARE(static_cast<TranslatorSignal&>(signal).translate(), 0);
        QCOMPARE(translator.signalList().size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTranslatorSignalMost)
#include "tst_translatorsignalmost.moc"
