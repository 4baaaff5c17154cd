/*
 * Checks two signals for translator scripts. The first is the space, a run of reserved bytes whose
 * length is fixed or read from a length field. The second is the string, text in UTF-8, UTF-16 or
 * UTF-32, or of a type chosen by its byte order mark. Receive rows feed a frame and compare the
 * appended text, the end position and the traces. Transmit rows compare the sent bytes against a
 * sentinel, which shows whether a refused send wrote anything, and then read the result back
 * through a clone.
 */
#include "translation/translator.h"
#include "translation/translatorsignaluserspace.h"
#include "translation/translatorsignaluserstring.h"

#include "translatortestsupport.h"

#include <QTest>

namespace {

QByteArray encode(TranslatorSignal* pSignal)
{
    // The buffer starts with one sentinel byte 0xAA. A refused send that leaves it alone gives
    // "none", one that appended bytes gives "touched". On success the sentinel is dropped with
    // mid(1).
    QByteArray aTo("\xAA", 1);
    if (!pSignal->translate(aTo))
        return aTo == QByteArray("\xAA", 1) ? QByteArray("none") : QByteArray("touched");
    return aTo.mid(1);
}

QByteArray bytesOrNone(const char* pszHex)
{
    return qstrcmp(pszHex, "none") == 0 ? QByteArray("none") : bytes(pszHex);
}

// Each flag is found as a substring, so "le hex" sets both little-endian order and hex output.
void applyFlags(TranslatorSignalUser* pSignal, const QString& strFlags)
{
    if (strFlags.contains(QLatin1String("le")))
        pSignal->setLittleEndian();
    if (strFlags.contains(QLatin1String("hex")))
        pSignal->setHex();
    if (strFlags.contains(QLatin1String("sup")))
        pSignal->suppress();
}

// Sets the length field size before the fixed length; setLength is the run length used when there
// is no field or the field holds 0.
TranslatorSignalUserSpace* createSpace(Translator& translator, int iField, uint uLength, uint uOffset,
                                       const QString& strFlags)
{
    auto* pSpace = static_cast<TranslatorSignalUserSpace*>(translator.createSpace(QStringLiteral("t"), uOffset));
    pSpace->setLengthFieldLength(uint(iField));
    pSpace->setLength(uLength);
    applyFlags(pSpace, strFlags);
    return pSpace;
}

// The type number is cast without a check, so -1 reaches the signal and is refused later, as the
// "negative type" rows expect.
TranslatorSignalUserString* createString(Translator& translator, int iType, bool bBom, int iField, uint uOffset,
                                         const QString& strFlags)
{
    auto* pString = static_cast<TranslatorSignalUserString*>(translator.createString(QStringLiteral("t"), uOffset));
    pString->setStringType(TranslatorSignalUserString::StringType_t(iType));
    pString->setBomUsage(bBom);
    pString->setLengthFieldLength(uint(iField));
    applyFlags(pString, strFlags);
    return pString;
}

// The trace prefixes the String rows expect; the offset trace comes from the base TranslatorSignal
// class.
const QString g_strStringTrace = QStringLiteral("TranslatorSignalUserString::translate: String t: ");
const QString g_strOffsetTrace =
    QStringLiteral("TranslatorSignal::translate: Signal t: Offset is behind the end of the message!");

} // namespace

// The reserved byte run and the text field of translator scripts.
class TestTranslatorSignalUserString : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "field" is the size of the length field in bytes (0 means none), "length" is the fixed run
    // length, "text" is what follows the "M," prefix, and "end" is the read position afterwards.
    void spaceReceive_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("trace");
        auto row = [](const char* pszName, int iField, uint uLength, uint uOffset, const char* pszFlags,
                      const char* pszFrame, bool bOk, const char* pszText, int iEnd, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << iField << uLength << uOffset << QString::fromLatin1(pszFlags) << bytes(pszFrame)
                                   << bOk << QString::fromLatin1(pszText) << iEnd << strTrace;
        };
        // The run is shown as uppercase hex of its bytes.
        row("010AFF", 0, 3, 0, "", "01 0a ff", true, "t=010AFF", 3);
        // The field value 2 sets the run: it is shown as SpaceLength=2, then two bytes are read,
        // ending at 1+2=3.
        row("length field holding 2", 1, 0, 0, "", "02 01 0a ff", true, "SpaceLength=2,t=010A", 3);
        // A field holding 0 falls back to the fixed length 1, so only AB is read and reading ends
        // at 2.
        row("length field holding 0 uses the length", 1, 1, 0, "", "00 ab cd", true, "SpaceLength=0,t=AB", 2);
        row("hex length field", 2, 0, 0, "hex", "00 02 aa bb", true, "SpaceLength=0002,t=AABB", 4);
        row("little-endian length field", 2, 0, 0, "le", "02 00 aa bb", true, "SpaceLength=2,t=AABB", 4);
        row("length 0", 0, 0, 0, "", "01", true, "t=", 0);
        row("run passes the end", 0, 4, 0, "", "01 02", false, "", 0);
        // The field says 5 but only 2 bytes follow. The call fails with the SpaceLength part
        // already written and the position just past the field.
        row("length field passes the end", 1, 0, 0, "", "05 01 02", false, "SpaceLength=5,", 1);
        // With a 4-byte field the value is read as unsigned 4294967295, which runs past the end,
        // so the call fails at position 4.
        row("4-byte length 2^32-1", 4, 0, 0, "", "ff ff ff ff 01", false, "SpaceLength=4294967295,", 4);
        // A 2-byte field in a 1-byte frame fails before anything is written.
        row("frame too short for the field", 2, 0, 0, "", "01", false, "", 0);
        // Offset bytes first, then the field: the order transmit writes.
        row("offset then length field", 1, 0, 1, "", "00 02 aa bb", true, "SpaceLength=2,t=AABB", 4);
        // An offset past the end still returns true, but writes nothing, leaves the position at 0
        // and logs the offset trace.
        row("offset behind the end", 1, 0, 2, "", "00", true, "", 0, g_strOffsetTrace);
        row("suppressed", 0, 2, 0, "sup", "01 02", true, "t(suppressed)", 2);
        // Even when the call fails, a suppressed space writes its suppressed text.
        row("suppressed, too short", 0, 3, 0, "sup", "01 02", false, "t(suppressed)", 0);
    }

    void spaceReceive()
    {
        QFETCH(int, field);
        QFETCH(uint, length);
        QFETCH(uint, offset);
        QFETCH(QString, flags);
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserSpace* pSpace = createSpace(f.translator, field, length, offset, flags);
        const QByteArray aFrom(frame.constData(), frame.size());
        // The text starts as "M,", which shows that translate appends to the text rather than
        // replacing it.
        QString strTo = QStringLiteral("M,");
        int iPos = 0;
        QCOMPARE(pSpace->translate(aFrom, strTo, iPos), ok);
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, end);
        // Whatever the frame, a space stays valid, never reports a change and never holds a JS
        // value.
        QVERIFY(pSpace->isValid());
        QVERIFY(!pSpace->valueHasChanged());
        QVERIFY(pSpace->getValue().isUndefined());
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
    }

    // "expected" holds only the offset and length-field bytes; the test appends length zero bytes
    // itself. For "offset, field, run" that gives 00, then 02, then 00 00.
    void spaceTransmit_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("trace");
        auto row = [](const char* pszName, int iField, uint uLength, uint uOffset, const char* pszFlags,
                      const char* pszExpected, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << iField << uLength << uOffset << QString::fromLatin1(pszFlags)
                                   << bytesOrNone(pszExpected) << strTrace;
        };
        row("three zero bytes", 0, 3, 0, "", "");
        row("nothing", 0, 0, 0, "", "");
        row("offset, field, run", 1, 2, 1, "", "00 02");
        row("little-endian field", 2, 1, 0, "le", "01 00");
        row("255 in one byte", 1, 255, 0, "", "ff"); // and 255 zero bytes, checked below
        // A 1-byte field holds at most 255, so 300 is refused; a 2-byte field holds at most 65535,
        // so 70000 is refused.
        row("300 in one byte refused", 1, 300, 0, "", "none",
            QStringLiteral("TranslatorSignalUserSpace::translate: Space t: Space length exceeds length field length 1!"));
        row("70000 in two bytes refused", 2, 70000, 0, "", "none",
            QStringLiteral("TranslatorSignalUserSpace::translate: Space t: Space length exceeds length field length 2!"));
        // Without a field, a run of 2^32-1 bytes is refused because the message would be too long.
        row("2^32-1 without a field refused", 0, 0xFFFFFFFFu, 0, "", "none",
            QStringLiteral("TranslatorSignalUserSpace::translate: Space t: Space makes the message too long!"));
    }

    void spaceTransmit()
    {
        QFETCH(int, field);
        QFETCH(uint, length);
        QFETCH(uint, offset);
        QFETCH(QString, flags);
        QFETCH(QByteArray, expected);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserSpace* pSpace = createSpace(f.translator, field, length, offset, flags);
        // A space needs no value to be sent.
        QVERIFY(pSpace->isTxValid());
        const QByteArray aSent = encode(pSpace);
        QCOMPARE(aSent, expected == "none" ? expected : expected + QByteArray(qsizetype(length), '\0'));
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
        if (expected == "none")
            return;
        // What was sent reads back.
        auto* pClone = static_cast<TranslatorSignalUserSpace*>(pSpace->clone(nullptr));
        QString strTo;
        int iPos = 0;
        QVERIFY(pClone->translate(aSent, strTo, iPos));
        QCOMPARE(iPos, aSent.size());
    }

    void spaceSetters()
    {
        TranslatorFixture f;
        TranslatorSignalUserSpace* pSpace = createSpace(f.translator, 1, 2, 0, QString());
        // Field sizes 3 and 260 are refused, each with its own trace, and the earlier size 1
        // stays, as encode shows below.
        QVERIFY(!pSpace->setLengthFieldLength(3));
        QVERIFY(!pSpace->setLengthFieldLength(260));
        QCOMPARE(f.owner.m_lTraces.size(), 2);
        // A space takes no value; copyValue does nothing but still returns the signal.
        QVERIFY(!pSpace->setValue(QJSValue(1)));
        QCOMPARE(pSpace->copyValue(), pSpace);
        QCOMPARE(encode(pSpace), bytes("02 00 00"));
        // The argument-less translate returns 3, the size of what encode sent: a 1-byte field plus
        // two zero bytes.
        QCOMPARE(pSpace->translate(), 3);
    }

    // Type numbers follow StringType_t: D is dynamic, with the text type taken from the byte order
    // mark; stringSetters confirms that 3 is ST_UTF16LE.
    void stringReceive_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("trace");
        enum { D = 0, U8 = 1, U16BE = 2, U16LE = 3, U32BE = 4, U32LE = 5 };
        auto row = [](const char* pszName, int iType, bool bBom, int iField, uint uOffset, const char* pszFlags,
                      const char* pszFrame, bool bOk, const QString& strText, int iEnd, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << iType << bBom << iField << uOffset << QString::fromLatin1(pszFlags) << bytes(pszFrame)
                                   << bOk << strText << iEnd << strTrace;
        };
        // Reading stops after the 00 terminator, so the trailing 07 is left unread and the
        // position is 3.
        row("UTF-8 41 42 00", U8, false, 0, 0, "", "41 42 00 07", true, "t=AB", 3);
        row("UTF-8 umlaut", U8, false, 0, 0, "", "c3 bc 00", true, QStringLiteral("t=\u00FC"), 3);
        // The terminator is a whole code unit counted from the start of the text.
        row("UTF-16LE AB", U16LE, false, 0, 0, "", "41 00 42 00 00 00", true, "t=AB", 6);
        row("UTF-16BE AB", U16BE, false, 0, 0, "", "00 41 00 42 00 00", true, "t=AB", 6);
        // The code units are 0x0041 and 0x4200; neither is zero, so both are text, even though the
        // bytes contain 00 00.
        row("UTF-16 41 00 00 42 has no terminator", U16LE, false, 0, 0, "", "41 00 00 42", true,
            QStringLiteral("t=A\u4200"), 4);
        row("UTF-32LE A", U32LE, false, 0, 0, "", "41 00 00 00 00 00 00 00", true, "t=A", 8);
        row("UTF-32BE A", U32BE, false, 0, 0, "", "00 00 00 41 00 00 00 00", true, "t=A", 8);
        // 41 00 42 holds one whole unit, A. The odd last byte is dropped, but the position still
        // moves to the end of the frame.
        row("no terminator: whole code units to the end", U16LE, false, 0, 0, "", "41 00 42", true, "t=A", 3);
        row("UTF-8 no terminator", U8, false, 0, 0, "", "41 42", true, "t=AB", 2);
        // An offset equal to the frame size is not past its end: the text is empty and the
        // position is 1.
        row("empty at the end of the frame", U8, false, 0, 1, "", "00", true, "t=", 1);
        row("UTF-16LE with BOM", U16LE, true, 0, 0, "", "ff fe 41 00 42 00 00 00", true, "t=AB", 8);
        row("UTF-16LE with BOM, empty text", U16LE, true, 0, 0, "", "ff fe 00 00", true, "t=", 4);
        row("UTF-32LE with BOM", U32LE, true, 0, 0, "", "ff fe 00 00 41 00 00 00 00 00 00 00", true, "t=A", 12);
        // With BOM usage on, the mark takes precedence over the configured type: a UTF-8 string
        // reads UTF-16BE text.
        row("UTF-8 type reads a UTF-16BE BOM", U8, true, 0, 0, "", "fe ff 00 41 00 00", true, "t=A", 6);
        row("dynamic UTF-8", D, false, 0, 0, "", "ef bb bf 41 00", true, "t=A", 5);
        row("dynamic UTF-16BE", D, false, 0, 0, "", "fe ff 00 41 00 00", true, "t=A", 6);
        row("dynamic UTF-16LE", D, false, 0, 0, "", "ff fe 41 00 00 00", true, "t=A", 6);
        row("dynamic UTF-32BE", D, false, 0, 0, "", "00 00 fe ff 00 00 00 41 00 00 00 00", true, "t=A", 12);
        // FF FE 00 00 is the UTF-32LE mark, not a UTF-16LE mark before an empty text.
        row("dynamic FF FE 00 00 41 00 00 00", D, false, 0, 0, "", "ff fe 00 00 41 00 00 00", true, "t=A", 8);
        // The trace shows up to four bytes where a mark was expected, or fewer at the end of the
        // frame, as the next row shows.
        row("dynamic unknown BOM", D, false, 0, 0, "", "41 42 43 44 00", false, "", 0,
            g_strStringTrace + QStringLiteral("Dynamic String type: Unkown BOM: 41424344"));
        row("dynamic at the end", D, false, 1, 0, "", "00 41", false, "", 1,
            g_strStringTrace + QStringLiteral("Dynamic String type: Unkown BOM: 41"));
        // With BOM usage on and no mark in the frame, the call fails. Unlike the suppressed
        // length-field failure below, it writes no suppressed text.
        row("BOM usage without a BOM", U8, true, 0, 0, "sup", "41 00", false, "", 0,
            g_strStringTrace + QStringLiteral("Dynamic String type: Unkown BOM: 4100"));
        // The length counts the mark, the text and the terminator: 2+2+2+2=8.
        row("length byte 08", U16LE, true, 1, 0, "", "08 ff fe 41 00 42 00 00 00", true, "StringLength=8,t=AB", 9);
        row("hex length field", U8, false, 2, 0, "hex", "00 02 41 00", true, "StringLength=0002,t=A", 4);
        // Offset bytes first, then the field: the order transmit writes.
        row("offset then length field", U8, false, 1, 1, "", "00 03 41 42 00", true, "StringLength=3,t=AB", 5);
        row("length field too short", U8, false, 2, 0, "", "05", false, "", 0,
            g_strStringTrace + QStringLiteral("Check length field: message is to short!"));
        row("length field too short, suppressed", U8, false, 2, 0, "sup", "05", false, "t(suppressed)", 0,
            g_strStringTrace + QStringLiteral("Check length field: message is to short!"));
        row("offset behind the end", U8, false, 0, 3, "", "41 00", true, "", 0, g_strOffsetTrace);
        row("suppressed", U8, false, 0, 0, "sup", "41 00", true, "t(suppressed)", 2);
        // A negative type gets past the setter but fails here.
        row("negative type", -1, false, 0, 0, "", "41 00", false, "", 0,
            g_strStringTrace + QStringLiteral("Static String type: Unknown type!"));
    }

    void stringReceive()
    {
        QFETCH(int, type);
        QFETCH(bool, bom);
        QFETCH(int, field);
        QFETCH(uint, offset);
        QFETCH(QString, flags);
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserString* pString = createString(f.translator, type, bom, field, offset, flags);
        const QByteArray aFrom(frame.constData(), frame.size());
        // Starts with "M," so the row text can show that translate appends.
        QString strTo = QStringLiteral("M,");
        int iPos = 0;
        QCOMPARE(pString->translate(aFrom, strTo, iPos), ok);
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, end);
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
    }

    void stringChangedFlag()
    {
        TranslatorFixture f;
        TranslatorSignalUserString* pString = createString(f.translator, 1, false, 0, 0, QString());
        QVERIFY(pString->getValue().isUndefined());
        // The first read of AB reports a change; the second, identical read does not.
        for (bool bChanged : {true, false}) {
            QString strTo;
            int iPos = 0;
            QVERIFY(pString->translate(bytes("41 42 00"), strTo, iPos));
            QCOMPARE(pString->valueHasChanged(), bChanged);
            QCOMPARE(pString->getValue().toString(), QStringLiteral("AB"));
        }
        // copyValue turns the received text into the value to send, so the signal can be sent
        // right after.
        QCOMPARE(pString->copyValue(), pString);
        QVERIFY(pString->isTxValid());
        QCOMPARE(encode(pString), bytes("41 42 00"));
    }

    void stringTransmit_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("trace");
        enum { D = 0, U8 = 1, U16BE = 2, U16LE = 3, U32BE = 4, U32LE = 5 };
        auto row = [](const char* pszName, int iType, bool bBom, int iField, uint uOffset, const QString& strValue,
                      const char* pszExpected, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << iType << bBom << iField << uOffset << strValue << bytesOrNone(pszExpected)
                                   << strTrace;
        };
        // "expected" is the whole byte string sent, or the "none" marker for a refusal.
        row("UTF-8", U8, false, 0, 0, "AB", "41 42 00");
        row("UTF-8 with BOM", U8, true, 0, 0, "AB", "ef bb bf 41 42 00");
        row("UTF-16LE with BOM", U16LE, true, 0, 0, "AB", "ff fe 41 00 42 00 00 00");
        // The length byte counts the mark, the two UTF-16 units and the terminator: 8 bytes.
        row("UTF-16LE with BOM, length byte 08", U16LE, true, 1, 0, "AB", "08 ff fe 41 00 42 00 00 00");
        row("UTF-16BE", U16BE, false, 0, 0, "A", "00 41 00 00");
        row("UTF-32BE with BOM", U32BE, true, 0, 0, "A", "00 00 fe ff 00 00 00 41 00 00 00 00");
        row("UTF-32LE with BOM", U32LE, true, 0, 0, "A", "ff fe 00 00 41 00 00 00 00 00 00 00");
        row("UTF-32LE empty", U32LE, false, 0, 0, "", "00 00 00 00");
        // A dynamic string is read by its mark, so it always sends one.
        row("dynamic", D, false, 0, 0, "AB", "ef bb bf 41 42 00");
        row("dynamic with BOM usage", D, true, 0, 0, "AB", "ef bb bf 41 42 00");
        row("offset, length field, text", U8, false, 1, 1, "A", "00 02 41 00");
        // 255 characters plus the terminator make 256 bytes, one more than a 1-byte field can
        // hold.
        row("too long for one byte", U8, false, 1, 0, QString(255, QLatin1Char('x')), "none",
            g_strStringTrace + QStringLiteral("String length exceeds length field length 1!"));
        // The trace prints the type -1 as the unsigned number 4294967295.
        row("negative type", -1, false, 0, 0, "A", "none",
            g_strStringTrace + QStringLiteral("Static String type: Unsupported TX type 4294967295!"));
    }

    void stringTransmit()
    {
        QFETCH(int, type);
        QFETCH(bool, bom);
        QFETCH(int, field);
        QFETCH(uint, offset);
        QFETCH(QString, value);
        QFETCH(QByteArray, expected);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserString* pString = createString(f.translator, type, bom, field, offset, QString());
        // With no value set, nothing is sent and the sentinel stays as it was.
        QCOMPARE(encode(pString), QByteArray("none")); // nothing set yet
        QCOMPARE(pString->setValue(QJSValue(value)), pString);
        const QByteArray aSent = encode(pString);
        QCOMPARE(aSent, expected);
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
        if (expected == "none")
            return;
        // What was sent reads back, with a copy that was given the same BOM usage.
        auto* pClone = static_cast<TranslatorSignalUserString*>(pString->clone(nullptr));
        // BOM usage is not copied to a clone, so it is set again; without it, a frame with a mark
        // could not be read back as the same text.
        pClone->setBomUsage(bom);
        QString strTo;
        int iPos = 0;
        QVERIFY(pClone->translate(aSent, strTo, iPos));
        QCOMPARE(iPos, aSent.size());
        // The text that was sent comes back unchanged.
        QCOMPARE(pClone->getValue().toString(), value);
    }

    void stringSetters()
    {
        TranslatorFixture f;
        TranslatorSignalUserString* pString = createString(f.translator, 3, false, 0, 0, QString());
        // Type 6 is refused with a trace, and the earlier type is kept.
        QVERIFY(!pString->setStringType(TranslatorSignalUserString::StringType_t(6)));
        QCOMPARE(pString->stringType(), TranslatorSignalUserString::ST_UTF16LE);
        QCOMPARE(f.owner.m_lTraces,
                 QStringList{QStringLiteral("TranslatorSignalUserString::setStringType: String t: Unknown type!")});
        // A negative number passes the setter and is refused where it is used.
        QCOMPARE(pString->setStringType(TranslatorSignalUserString::StringType_t(-1)), pString);
        // Field size 3 is refused, as for the space.
        QVERIFY(!pString->setLengthFieldLength(3));
        QCOMPARE(f.owner.m_lTraces.last(),
                 QStringLiteral("TranslatorSignalUserString::setLengthFieldLength: String t: Invalid length field length!"));
        QCOMPARE(pString->setLength(7), pString);
        // The type, field and flags are copied, the BOM usage is not.
        pString->setStringType(TranslatorSignalUserString::ST_UTF32BE);
        pString->setBomUsage(true);
        pString->setLengthFieldLength(2);
        pString->setLittleEndian();
        pString->setValue(QJSValue(QStringLiteral("A")));
        auto* pClone = static_cast<TranslatorSignalUserString*>(pString->clone(nullptr));
        QCOMPARE(pClone->stringType(), TranslatorSignalUserString::ST_UTF32BE);
        QVERIFY(pClone->isLittleEndian());
        QVERIFY(!pClone->isTxValid());
        pClone->setValue(QJSValue(QStringLiteral("A")));
        // The 2-byte field holds 8 in little-endian order (08 00), then comes A in UTF-32BE with
        // its terminator. The little-endian flag does not change the text order, and no mark is
        // sent because BOM usage was not copied.
        QCOMPARE(encode(pClone), bytes("08 00 00 00 00 41 00 00 00 00"));
    }
};

QTEST_GUILESS_MAIN(TestTranslatorSignalUserString)
#include "tst_translatorsignaluserstring.moc"
