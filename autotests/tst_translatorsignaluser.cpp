/*
 * Tests the TranslatorSignalUser types for integers, floats and Bool, both against received frames
 * and against script values. Each test sets up a TranslatorFixture, whose owner collects trace
 * messages, and makes its signals through createUserSignal, which turns flag words into setHex,
 * setLittleEndian and suppress calls. Receiving is checked through translate(frame, text,
 * position); sending is checked through setValue or copyValue followed by encode(); clone is
 * checked to keep settings but not values. The last two tests compare the TranslatorText number
 * and float formatting with QString::arg over fixed and seeded random inputs.
 */
#include "translation/translator.h"
#include "translation/translatornode.h"
#include "translation/translatorsignaluser.h"
#include "translation/translatortext.h"

#include "translatortestsupport.h"

#include <QJSEngine>
#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// A signal named t of the type, with "hex", "le" and "sup" among the flags.
TranslatorSignalUser* createUserSignal(Translator& translator, const QString& strType, const QString& strFlags,
                                       uint uOffset = 0)
{
    // The cast relies on createSignal returning a TranslatorSignalUser subclass for each type in
    // g_lAllTypes. Flags are found by substring, so their order does not matter and "le hex" acts
    // like "hex le".
    auto* pSignal = static_cast<TranslatorSignalUser*>(createSignal(translator, strType, QStringLiteral("t"), uOffset));
    if (strFlags.contains(QLatin1String("hex")))
        pSignal->setHex();
    if (strFlags.contains(QLatin1String("le")))
        pSignal->setLittleEndian();
    if (strFlags.contains(QLatin1String("sup")))
        pSignal->suppress();
    return pSignal;
}

// Returning "none" on failure tells a refused encode apart from one that succeeded with no bytes.
QByteArray encode(TranslatorSignal* pSignal)
{
    QByteArray aTo;
    return pSignal->translate(aTo) ? aTo : QByteArray("none");
}

// The eleven user types, one data row each for copyValue and clone.
const QStringList g_lAllTypes{"Bool",   "Int8",   "Int16",  "Int32",  "Int64",   "Uint8",
                              "Uint16", "Uint32", "Uint64", "Float32", "Float64"};

} // namespace

class TestTranslatorSignalUser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QByteArray>("frame");
        // start is the position before translate() and end the one expected after it; trace is the
        // single expected trace, or empty for none.
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("value"); // getValue as text
        QTest::addColumn<QString>("trace");

        const QString strOffsetTrace =
            QStringLiteral("TranslatorSignal::translate: Signal t: Offset is behind the end of the message!");
        auto row = [](const char* pszName, const char* pszType, const char* pszFlags, uint uOffset,
                      const char* pszFrame, int iStart, bool bOk, const char* pszText, int iEnd, const char* pszValue,
                      const QString& strTrace = QString()) {
            QTest::newRow(pszName) << QString::fromLatin1(pszType) << QString::fromLatin1(pszFlags) << uOffset
                                   << bytes(pszFrame) << iStart << bOk << QString::fromLatin1(pszText) << iEnd
                                   << QString::fromLatin1(pszValue) << strTrace;
        };
        // Big-endian ff fe is -2; little-endian reads it as 0xfeff, which is -257 as a signed
        // 16-bit value.
        row("Int16 -2", "Int16", "", 0, "ff fe", 0, true, "t=-2", 2, "-2");
        row("Int16 little-endian", "Int16", "le", 0, "ff fe", 0, true, "t=-257", 2, "-257");
        // In hex the width is two digits per byte and the minus sign counts towards it, so -2 in
        // Int16 prints as -002, -128 in Int8 as -80, and the most negative Int64 runs past sixteen
        // digits to -8000000000000000.
        row("Int16 hex -2", "Int16", "hex", 0, "ff fe", 0, true, "t=-002", 2, "-2");
        row("Int16 hex little-endian", "Int16", "hex le", 0, "ff fe", 0, true, "t=-101", 2, "-257");
        row("Int8 -128 hex", "Int8", "hex", 0, "80", 0, true, "t=-80", 1, "-128");
        row("Int8 -1 hex", "Int8", "hex", 0, "ff", 0, true, "t=-1", 1, "-1");
        row("Int8 127 hex", "Int8", "hex", 0, "7f", 0, true, "t=7F", 1, "127");
        row("Int32 hex", "Int32", "hex", 0, "00 00 00 2a", 0, true, "t=0000002A", 4, "42");
        row("Int32 decimal", "Int32", "", 0, "00 00 00 2a", 0, true, "t=42", 4, "42");
        row("Int64 2^62", "Int64", "", 0, "40 00 00 00 00 00 00 00", 0, true, "t=4611686018427387904", 8,
            "4611686018427387904");
        row("Int64 most negative hex", "Int64", "hex", 0, "80 00 00 00 00 00 00 00", 0, true, "t=-8000000000000000",
            8, "-9223372036854775808");
        row("Uint16 decimal", "Uint16", "", 0, "12 34", 0, true, "t=4660", 2, "4660");
        row("Uint16 hex", "Uint16", "hex", 0, "12 34", 0, true, "t=1234", 2, "4660");
        row("Uint16 little-endian", "Uint16", "le", 0, "12 34", 0, true, "t=13330", 2, "13330");
        row("Uint16 little-endian hex", "Uint16", "le hex", 0, "12 34", 0, true, "t=3412", 2, "13330");
        row("Uint8 10", "Uint8", "", 0, "0a", 0, true, "t=10", 1, "10");
        row("Uint8 10 hex", "Uint8", "hex", 0, "0a", 0, true, "t=0A", 1, "10");
        row("Uint8 0", "Uint8", "", 0, "00", 0, true, "t=0", 1, "0");
        row("Uint32 all bits", "Uint32", "", 0, "ff ff ff ff", 0, true, "t=4294967295", 4, "4294967295");
        row("Uint64 all bits", "Uint64", "", 0, "ff ff ff ff ff ff ff ff", 0, true, "t=18446744073709551615", 8,
            "18446744073709551615");
        row("Uint64 all bits hex", "Uint64", "hex", 0, "ff ff ff ff ff ff ff ff", 0, true, "t=FFFFFFFFFFFFFFFF", 8,
            "18446744073709551615");
        // Floats ignore the hex flag and print six digits after the point in uppercase E notation,
        // which also gives NAN and -INF.
        row("Float32 1.5", "Float32", "", 0, "3f c0 00 00", 0, true, "t=1.500000E+00", 4, "1.5");
        row("Float32 little-endian", "Float32", "le", 0, "00 00 c0 3f", 0, true, "t=1.500000E+00", 4, "1.5");
        row("Float64 hex ignored", "Float64", "hex", 0, "3f f0 00 00 00 00 00 00", 0, true, "t=1.000000E+00", 8, "1");
        row("Float64 NaN", "Float64", "", 0, "7f f8 00 00 00 00 00 00", 0, true, "t=NAN", 8, "NaN");
        row("Float32 -infinity", "Float32", "", 0, "ff 80 00 00", 0, true, "t=-INF", 4, "-Infinity");
        // Only 00 and 01 are valid Bool bytes; a refused byte still moves the position past
        // itself, leaves the value undefined and traces once.
        row("Bool 1", "Bool", "", 0, "01", 0, true, "t=1", 1, "true");
        row("Bool 0 hex", "Bool", "hex", 0, "00", 0, true, "t=0", 1, "false");
        row("Bool 2 refused", "Bool", "", 0, "02", 0, false, "", 1, "undefined",
            QStringLiteral("TranslatorSignalUserBool::translate: Bool t: Invalid bool!"));
        row("Bool FF refused after offset", "Bool", "", 1, "00 ff 01", 0, false, "", 2, "undefined",
            QStringLiteral("TranslatorSignalUserBool::translate: Bool t: Invalid bool!"));
        // A Bool read at the end of the frame fails without a trace, and the position stays where
        // it was.
        row("Bool at the end", "Bool", "", 0, "01", 1, false, "", 1, "undefined");
        // A suppressed signal prints its name with (suppressed) instead of the value, yet the
        // value is still stored.
        row("suppressed", "Uint8", "sup hex", 0, "05", 0, true, "t(suppressed)", 1, "5");
        // The offset bytes are skipped before the value, so offset 2 reads index 2 and ends at 3.
        row("offset", "Uint8", "", 2, "00 00 07", 0, true, "t=7", 3, "7");
        // From start 3, offset 3 reaches 6 in a 5-byte frame, which is traced and leaves the
        // position. From start 2 it reaches exactly 5, the end, so the position moves there and
        // translate fails without a trace.
        row("offset behind the end", "Uint8", "", 3, "00 00 00 00 00", 3, false, "", 3, "undefined", strOffsetTrace);
        row("offset up to the end", "Uint8", "", 3, "00 00 00 00 00", 2, false, "", 5, "undefined");
        // A value cut short fails without a trace, and the position stands just after the offset
        // bytes, 1 and 0 here, not past the partial value.
        row("value one byte short", "Uint16", "", 1, "00 12", 0, false, "", 1, "undefined");
        row("Int64 one byte short", "Int64", "", 0, "00 00 00 00 00 00 00", 0, false, "", 0, "undefined");
        // Start 1 plus an offset of 2^32 - 1 goes beyond 32 bits; the row expects the same trace
        // as any offset behind the end and no change of position.
        row("offset near 2^32", "Uint8", "", 4294967295u, "00 01 02", 1, false, "", 1, "undefined", strOffsetTrace);
    }

    void receive()
    {
        QFETCH(QString, type);
        QFETCH(QString, flags);
        QFETCH(uint, offset);
        QFETCH(QByteArray, frame);
        QFETCH(int, start);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(QString, value);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUser* pSignal = createUserSignal(f.translator, type, flags, offset);
        const QByteArray aFrom(frame.constData(), frame.size()); // unshared, so that ASan sees its end
        QString strTo = QStringLiteral("M,");
        int iPos = start;
        QCOMPARE(pSignal->translate(aFrom, strTo, iPos), ok);
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, end);
        // Whatever the outcome, the position never moves back or past the frame.
        QVERIFY(iPos >= start && iPos <= frame.size());
        QCOMPARE(pSignal->isValid(), ok);
        QCOMPARE(pSignal->getValue().toString(), value);
        // Traces are compared in full, so an unexpected extra trace fails the row too.
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
        // 64-bit values reach scripts as text, the others as numbers or booleans.
        if (ok)
            QCOMPARE(pSignal->getValue().isString(), type.endsWith(QLatin1String("64")) && !type.startsWith(QLatin1String("Float")));
    }

    void changedFlag_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QList<QByteArray>>("frames");
        QTest::addColumn<QList<bool>>("changed");
        // The flag compares each accepted value with the one before, starting from zero: the first
        // 00 counts as unchanged, and so does a repeated 05.
        QTest::newRow("Uint8") << "Uint8" << QList<QByteArray>{bytes("00"), bytes("00"), bytes("05"), bytes("05"), bytes("06")}
                               << QList<bool>{false, false, true, false, true};
        QTest::newRow("Int32 first zero") << "Int32" << QList<QByteArray>{bytes("00000000"), bytes("ffffffff")}
                                          << QList<bool>{false, true};
        QTest::newRow("Float32 first zero") << "Float32" << QList<QByteArray>{bytes("00000000"), bytes("3fc00000"), bytes("3fc00000")}
                                            << QList<bool>{false, true, false};
        // NaN never compares equal, so each NaN receive sets the flag.
        QTest::newRow("Float64 NaN every time") << "Float64"
                                                << QList<QByteArray>{bytes("7ff8000000000000"), bytes("7ff8000000000000")}
                                                << QList<bool>{true, true};
        // After the refused 02, the next 01 matches the stored 1 from the earlier receive, so it
        // counts as unchanged.
        QTest::newRow("Bool") << "Bool" << QList<QByteArray>{bytes("00"), bytes("01"), bytes("02"), bytes("01")}
                              << QList<bool>{false, true, true, false};
    }

    void changedFlag()
    {
        QFETCH(QString, type);
        QFETCH(QList<QByteArray>, frames);
        QFETCH(QList<bool>, changed);
        TranslatorFixture f;
        TranslatorSignalUser* pSignal = createUserSignal(f.translator, type, QString());
        QVERIFY(!pSignal->valueHasChanged());
        for (int i = 0; i < frames.size(); ++i) {
            QString strTo;
            int iPos = 0;
            pSignal->translate(frames.at(i), strTo, iPos); // a refused receive leaves the flag
            QCOMPARE(pSignal->valueHasChanged(), changed.at(i));
        }
    }

    void setValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("script");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QByteArray>("encoded");
        auto row = [](const char* pszType, const char* pszScript, bool bAccepted, const char* pszEncoded,
                      const char* pszFlags = "", uint uOffset = 0) {
            // Row names join type, script, flags and offset, since the same script appears for
            // several types; refused rows expect "none" from encode.
            QTest::addRow("%s %s %s/%u", pszType, pszScript, pszFlags, uOffset)
                << QString::fromLatin1(pszType) << QString::fromLatin1(pszFlags) << uOffset
                << QString::fromLatin1(pszScript) << bAccepted
                << (bAccepted ? bytes(pszEncoded) : QByteArray("none"));
        };
        // Uint8 and Uint16 refuse numbers outside their range, but fractions are cut towards zero,
        // and strings, NaN and infinities are converted first, giving 12 for '12' and 0 for the
        // others.
        row("Uint8", "-1", false, "");
        row("Uint8", "256", false, "");
        row("Uint8", "255", true, "ff");
        row("Uint8", "3.7", true, "03");
        row("Uint8", "'12'", true, "0c");
        row("Uint8", "'abc'", true, "00");
        row("Uint8", "NaN", true, "00");
        row("Uint8", "Infinity", true, "00");
        row("Uint16", "65536", false, "");
        // With offset 2 the two offset bytes go out as zeros ahead of the value.
        row("Uint16", "0x1234", true, "00 00 12 34", "", 2);
        row("Uint16", "0x1234", true, "34 12", "le");
        // Uint32 and the wider types wrap instead of refusing: -1 is all ones and 2^32 becomes 0
        // in Uint32.
        row("Uint32", "-1", true, "ff ff ff ff");
        row("Uint32", "3.7", true, "00 00 00 03");
        row("Uint32", "4294967296", true, "00 00 00 00");
        row("Uint64", "4294967296", true, "00 00 00 01 00 00 00 00");
        row("Uint64", "-1", true, "ff ff ff ff ff ff ff ff");
        // Strings are parsed as exact 64-bit integers, so '18446744073709551615' keeps all its
        // bits, which a double could not hold.
        row("Uint64", "'18446744073709551615'", true, "ff ff ff ff ff ff ff ff");
        row("Uint64", "'12'", true, "00 00 00 00 00 00 00 0c");
        row("Uint64", "'abc'", true, "00 00 00 00 00 00 00 00");
        // Larger numbers are reduced modulo 2^64: 1e20 is 0x56BC75E2D63100000, whose low 64 bits
        // are 6bc75e2d63100000.
        row("Uint64", "1e20", true, "6b c7 5e 2d 63 10 00 00");
        row("Uint64", "3.7", true, "00 00 00 00 00 00 00 03");
        row("Uint64", "NaN", true, "00 00 00 00 00 00 00 00");
        row("Uint64", "-Infinity", true, "00 00 00 00 00 00 00 00");
        row("Uint64", "256", true, "00 01 00 00 00 00 00 00", "le");
        row("Int64", "3000000000", true, "00 00 00 00 b2 d0 5e 00");
        row("Int64", "-1", true, "ff ff ff ff ff ff ff ff");
        row("Int64", "-3.7", true, "ff ff ff ff ff ff ff fd");
        row("Int64", "'-9223372036854775808'", true, "80 00 00 00 00 00 00 00");
        row("Int64", "'9223372036854775807'", true, "7f ff ff ff ff ff ff ff");
        // 2^63 wraps to the most negative Int64 and 2^64 to 0; Infinity also gives 0.
        row("Int64", "9223372036854775808", true, "80 00 00 00 00 00 00 00");
        row("Int64", "18446744073709551616", true, "00 00 00 00 00 00 00 00");
        row("Int64", "Infinity", true, "00 00 00 00 00 00 00 00");
        row("Int64", "'12'", true, "00 00 00 00 00 00 00 0c");
        // Int8 takes 300 modulo 256, which is 44 or hex 2c, instead of refusing it.
        row("Int8", "300", true, "2c");
        row("Int8", "-1", true, "ff");
        row("Int8", "3.7", true, "03");
        row("Int8", "'12'", true, "0c");
        row("Int8", "'abc'", true, "00");
        row("Int16", "-2", true, "fe ff", "le");
        row("Int32", "'abc'", true, "00 00 00 00");
        // 3000000000 is 0xB2D05E00, so Int32 keeps its bits although the number is above the
        // signed range.
        row("Int32", "3000000000", true, "b2 d0 5e 00");
        row("Int32", "NaN", true, "00 00 00 00");
        row("Bool", "true", true, "01");
        row("Bool", "0", true, "00");
        // Bool follows the script's truthiness: a non-empty string is true, an empty string and
        // NaN are false.
        row("Bool", "'abc'", true, "01");
        row("Bool", "''", true, "00");
        row("Bool", "NaN", true, "00 00 00", "", 2);
        row("Float32", "1.5", true, "3f c0 00 00");
        row("Float32", "1.5", true, "00 00 c0 3f", "le");
        // Float32 sends 7fc00000 both for NaN and for a string that is not a number.
        row("Float32", "NaN", true, "7f c0 00 00");
        row("Float32", "'abc'", true, "7f c0 00 00");
        row("Float64", "1.5", true, "3f f8 00 00 00 00 00 00");
        row("Float64", "-Infinity", true, "ff f0 00 00 00 00 00 00");
    }

    void setValue()
    {
        QFETCH(QString, type);
        QFETCH(QString, flags);
        QFETCH(uint, offset);
        QFETCH(QString, script);
        QFETCH(bool, accepted);
        QFETCH(QByteArray, encoded);
        TranslatorFixture f;
        QJSEngine engine;
        TranslatorSignalUser* pSignal = createUserSignal(f.translator, type, flags, offset);
        // Nothing to send before a value was set, not even the offset bytes.
        QCOMPARE(encode(pSignal), QByteArray("none"));
        QCOMPARE(pSignal->translate(), 0);
        TranslatorSignal* pResult = pSignal->setValue(engine.evaluate(script));
        // setValue returns the signal when the value is accepted and something else when it is
        // refused; isTxValid follows the same outcome.
        QCOMPARE(pResult == pSignal, accepted);
        QCOMPARE(pSignal->isTxValid(), accepted);
        QCOMPARE(encode(pSignal), encoded);
        // translate() without arguments returns the byte count that encode writes, offset bytes
        // included, or 0 when nothing is to be sent.
        QCOMPARE(pSignal->translate(), accepted ? int(encoded.size()) : 0);
        QVERIFY(f.owner.m_lTraces.isEmpty());
        if (!accepted) {
            // A refused value after a good one: nothing is sent until a good value comes again.
            QVERIFY(pSignal->setValue(QJSValue(1)));
            QVERIFY(!pSignal->setValue(engine.evaluate(script)));
            QCOMPARE(encode(pSignal), QByteArray("none"));
        }
    }

    // Within 32 bits the 64-bit conversions are the script's own ToInt32 and ToUint32.
    void conversionsAgreeWithin32Bits()
    {
        TranslatorFixture f;
        QJSEngine engine;
        auto* pInt64 = createUserSignal(f.translator, QStringLiteral("Int64"), QString());
        auto* pUint64 = createUserSignal(f.translator, QStringLiteral("Uint64"), QString());
        const QStringList lValues{"0",          "1",           "-1",          "3.7",         "-3.7",
                                  "2147483647", "2147483648",  "-2147483649", "4294967295",  "4294967296",
                                  "1e10",       "-1e10",       "1e19",        "-1e19",       "1e30",
                                  "-1e300",     "NaN",         "Infinity",    "-Infinity",   "0.5",
                                  "'77'",       "'-5'",        "'abc'",       "true",        "null",
                                  "undefined",  "9007199254740993", "-0",      "123456789012345678"};
        for (const QString& strValue : lValues) {
            const QJSValue value = engine.evaluate(strValue);
            pInt64->setValue(value);
            pUint64->setValue(value);
            const QByteArray aInt = encode(pInt64);
            const QByteArray aUint = encode(pUint64);
            // For each listed value, Int64 and Uint64 send the same eight bytes.
            QCOMPARE(aInt, aUint);
            // Bytes 4 to 7 of the big-endian encoding are the low 32 bits, which must equal
            // QJSValue's toInt and toUInt.
            const quint32 uLow = qFromBigEndian<quint32>(aInt.constData() + 4);
            QVERIFY2(uLow == quint32(value.toInt()), qPrintable(strValue));
            QVERIFY2(uLow == value.toUInt(), qPrintable(strValue));
        }
    }

    // What getValue gives, setValue takes back bit for bit.
    void sixtyFourBitsRoundTrip()
    {
        TranslatorFixture f;
        // A fixed seed keeps the random patterns the same on every run.
        QRandomGenerator random(2612);
        for (const QString& strType : {QStringLiteral("Int64"), QStringLiteral("Uint64")}) {
            auto* pSignal = createUserSignal(f.translator, strType, QString());
            // 0x0020000000000001 is 2^53 + 1 and 0xFFDFFFFFFFFFFFFF is -2^53 - 1, the nearest
            // values a double cannot hold, so only the text form from getValue keeps them exact.
            QList<quint64> lPatterns{0, 1, 0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull,
                                     0x0020000000000001ull, 0xFFDFFFFFFFFFFFFFull};
            for (int i = 0; i < 200; ++i)
                lPatterns.append(random.generate64());
            for (quint64 uPattern : lPatterns) {
                QByteArray aFrame(8, '\0');
                qToBigEndian(uPattern, aFrame.data());
                QString strTo;
                int iPos = 0;
                QVERIFY(pSignal->translate(aFrame, strTo, iPos));
                QVERIFY(pSignal->setValue(pSignal->getValue()));
                QCOMPARE(encode(pSignal), aFrame);
                // copyValue takes the same way without the script.
                pSignal->setValue(QJSValue(0));
                QCOMPARE(pSignal->copyValue(), pSignal);
                QCOMPARE(encode(pSignal), aFrame);
            }
        }
    }

    void copyValue_data()
    {
        QTest::addColumn<QString>("type");
        for (const QString& strType : g_lAllTypes)
            QTest::newRow(qPrintable(strType)) << strType;
    }

    void copyValue()
    {
        QFETCH(QString, type);
        TranslatorFixture f;
        // With offset 1 and little-endian order, every type reads 01 followed by zeros as the
        // value 1, which Bool accepts too.
        TranslatorSignalUser* pSignal = createUserSignal(f.translator, type, QStringLiteral("le"), 1);
        // Nothing received yet: nothing to send either.
        QVERIFY(pSignal->setValue(QJSValue(1)));
        // copyValue replaces the value just set with the received one, and with nothing received
        // the signal has nothing valid to send.
        QCOMPARE(pSignal->copyValue(), pSignal);
        QVERIFY(!pSignal->isTxValid());
        QCOMPARE(encode(pSignal), QByteArray("none"));
        // A received frame goes out again as it came in.
        const QByteArray aFrame = bytes("aa 01 00 00 00 00 00 00 00");
        QString strTo;
        int iPos = 0;
        QVERIFY(pSignal->translate(aFrame, strTo, iPos));
        pSignal->copyValue();
        QVERIFY(pSignal->isTxValid());
        // The offset byte is sent as 00, not as the aa received there; only the value bytes, from
        // index 1 up to the end position, are copied.
        QByteArray aExpected = bytes("00");
        aExpected.append(aFrame.mid(1, iPos - 1));
        QCOMPARE(encode(pSignal), aExpected);
    }

    void clone_data()
    {
        copyValue_data();
    }

    void clone()
    {
        QFETCH(QString, type);
        TranslatorFixture f;
        // Offset 3 puts the value at index 3 of the 11-byte frame, so even the 8-byte types fit
        // and read 01 followed by zeros.
        TranslatorSignalUser* pSignal = createUserSignal(f.translator, type, QStringLiteral("le sup hex"), 3);
        QString strTo;
        int iPos = 0;
        pSignal->translate(bytes("00 00 00 01 00 00 00 00 00 00 00"), strTo, iPos);
        pSignal->setValue(QJSValue(1));
        QVERIFY(pSignal->isValid() && pSignal->isTxValid());

        TranslatorNode parent(QStringLiteral("parent"));
        // Each clone is made once without a parent and once under parent. Both keep the name, the
        // offset and the three flags, but start with no received or set value and no message, and
        // are registered with the translator.
        for (TranslatorNode* pItem : {static_cast<TranslatorNode*>(nullptr), &parent}) {
            auto* pClone = static_cast<TranslatorSignalUser*>(pSignal->clone(pItem));
            QVERIFY(pClone && pClone != pSignal);
            QCOMPARE(pClone->metaObject(), pSignal->metaObject());
            QCOMPARE(pClone->getName(), QStringLiteral("t"));
            QCOMPARE(pClone->offset(), 3u);
            QVERIFY(pClone->isLittleEndian());
            QVERIFY(pClone->isSuppressed());
            QVERIFY(pClone->isHex());
            QVERIFY(!pClone->isValid());
            QVERIFY(!pClone->isTxValid());
            QVERIFY(!pClone->valueHasChanged());
            QVERIFY(pClone->getValue().isUndefined());
            QCOMPARE(pClone->translate(), 0);
            QVERIFY(!pClone->message());
            QVERIFY(f.translator.signalList().contains(pClone));
            QCOMPARE(pClone->treeItem()->parent(), pItem);
        }
        // Only the clone made under parent becomes its child.
        QCOMPARE(parent.children().size(), 1);
        // The flags go with the settings, also the other way round.
        auto* pPlain = createUserSignal(f.translator, type, QString());
        auto* pPlainClone = static_cast<TranslatorSignalUser*>(pPlain->clone(nullptr));
        QVERIFY(pPlainClone->isBigEndian() && !pPlainClone->isSuppressed() && pPlainClone->isDecimal());
    }

    void numberDisplay()
    {
        // Fixed values sit around each power-of-two border, then come their two's complement
        // negations, then random values shifted right by a random amount so that all magnitudes
        // appear.
        QList<quint64> lValues{0, 1, 9, 10, 15, 16, 127, 128, 255, 256, 4095, 32767, 32768, 65535, 65536,
                               0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x100000000ull, 0x7FFFFFFFFFFFFFFFull,
                               0x8000000000000000ull, 0xFFFFFFFFFFFFFFFFull, 1000000, 999999999999ull};
        const qsizetype iFixed = lValues.size();
        for (qsizetype i = 0; i < iFixed; ++i)
            lValues.append(0 - lValues.at(i));
        QRandomGenerator random(26);
        for (int i = 0; i < 300; ++i)
            lValues.append(random.generate64() >> random.bounded(64));
        for (quint64 uValue : std::as_const(lValues)) {
            for (int iBytes : {1, 2, 4, 8}) {
                for (bool bHex : {false, true}) {
                    // Hex pads to two digits per byte; decimal uses width 1, which means no
                    // padding.
                    const int iWidth = bHex ? 2 * iBytes : 1;
                    const int iBase = bHex ? 16 : 10;
                    QString strSigned;
                    // appendSigned gets the full 64-bit value whatever iBytes is, so iBytes only
                    // sets the hex width here.
                    TranslatorText::appendSigned(strSigned, qint64(uValue), iBytes, bHex);
                    QCOMPARE(strSigned, QStringLiteral("%1").arg(qlonglong(uValue), iWidth, iBase, QLatin1Char('0')).toUpper());
                    QString strUnsigned;
                    TranslatorText::appendUnsigned(strUnsigned, uValue, iBytes, bHex);
                    QCOMPARE(strUnsigned, QStringLiteral("%1").arg(qulonglong(uValue), iWidth, iBase, QLatin1Char('0')).toUpper());
                }
            }
        }
    }

    void floatDisplay()
    {
        // The edge values include both zero signs, signed NaNs, infinities, denormals and float
        // limits. The random bit patterns add more of each kind, both as doubles and as floats
        // widened to double.
        QList<double> lValues{0.0, -0.0, 1.5, -1.5, 0.1, 1.0 / 3, 9.9999995, 123456789.5, 1e300, -1e-300,
                              std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::lowest(), std::numeric_limits<double>::quiet_NaN(),
                              -std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(), double(std::numeric_limits<float>::max()),
                              double(std::numeric_limits<float>::denorm_min()), 0.5e-10, 5e-7, 9.5e-7};
        QRandomGenerator random(2026);
        for (int i = 0; i < 500; ++i) {
            const quint64 uBits = random.generate64();
            double dValue;
            std::memcpy(&dValue, &uBits, sizeof dValue);
            lValues.append(dValue);
            const quint32 uBits32 = random.generate();
            float fValue;
            std::memcpy(&fValue, &uBits32, sizeof fValue);
            lValues.append(double(fValue));
        }
        for (double dValue : std::as_const(lValues)) {
            QString strText;
            TranslatorText::appendFloat(strText, dValue);
            // The reference is QString::arg in E format with precision -1, uppercased, which the
            // receive rows show as six digits after the point.
            QCOMPARE(strText, QStringLiteral("%1").arg(dValue, 0, 'E', -1).toUpper());
        }
    }
};

QTEST_GUILESS_MAIN(TestTranslatorSignalUser)
#include "tst_translatorsignaluser.moc"
