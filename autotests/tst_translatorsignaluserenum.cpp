/*
 * Checks the 8, 16 and 32 bit enum signals: how names are added, how frames are shown as a name or
 * a number, how a script value turns into sent bytes, and how a clone's name table relates to its
 * source's. Each test builds a TranslatorFixture and creates a signal by its type name with
 * createSignal. It then compares three things: the text translate appends, the bytes translate
 * sends, and the trace lines the fixture's owner collects in m_lTraces. Names are always added
 * through the meta-object, as a script would add them, before the signal is used.
 */
#include "translation/translator.h"
#include "translation/translatorsignaluserenum16.h"
#include "translation/translatorsignaluserenum32.h"
#include "translation/translatorsignaluserenum8.h"

#include "translatortestsupport.h"

#include <QTest>

namespace {

// Calls append(name, value) or append(name) through the meta-object, as a script does.
TranslatorSignal* appendEnum(TranslatorSignal* pSignal, const QString& strEnum, const QVariant& value)
{
    // Stays null when the call cannot be made or append refuses the entry; callers compare the
    // result with the signal itself to tell acceptance from refusal.
    TranslatorSignal* pResult = nullptr;
    // An invalid QVariant selects the one-argument overload. In the "one-argument twice" row, two
    // such calls on an empty table collide at value 0.
    if (value.isValid())
        QMetaObject::invokeMethod(pSignal, "append", Qt::DirectConnection, Q_RETURN_ARG(TranslatorSignal*, pResult),
                                  Q_ARG(QString, strEnum), Q_ARG(int, value.toInt()));
    else
        QMetaObject::invokeMethod(pSignal, "append", Qt::DirectConnection, Q_RETURN_ARG(TranslatorSignal*, pResult),
                                  Q_ARG(QString, strEnum));
    return pResult;
}

// Reads one frame from position 0; a refused frame gives the marker "failed", so it cannot be
// mistaken for an empty text.
QString receive(TranslatorSignal* pSignal, const QByteArray& aFrame)
{
    QString strTo;
    int iPos = 0;
    return pSignal->translate(aFrame, strTo, iPos) ? strTo : QStringLiteral("failed");
}

// Returns the sent bytes, or the marker "none" when translate refuses to send; the data rows use
// the same marker for refusals.
QByteArray encode(TranslatorSignal* pSignal)
{
    QByteArray aTo;
    return pSignal->translate(aTo) ? aTo : QByteArray("none");
}

} // namespace

// Unsigned signals with named values.
class TestTranslatorSignalUserEnum : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The table is Off=0 and On=1. A number with a name is shown by name and kept as a JS string;
    // a number without a name is shown as a number and kept as a JS number.
    void receiveNames()
    {
        TranslatorFixture f;
        TranslatorSignal* pMode = createSignal(f.translator, QStringLiteral("Enum8"), QStringLiteral("Mode"));
        QCOMPARE(appendEnum(pMode, QStringLiteral("Off"), 0), pMode);
        QCOMPARE(appendEnum(pMode, QStringLiteral("On"), 1), pMode);
        // Before any frame arrives there is no received value.
        QVERIFY(pMode->getValue().isUndefined());
        QCOMPARE(receive(pMode, bytes("01")), QStringLiteral("Mode=On"));
        QVERIFY(pMode->getValue().isString());
        QCOMPARE(pMode->getValue().toString(), QStringLiteral("On"));
        QCOMPARE(receive(pMode, bytes("02")), QStringLiteral("Mode=2"));
        QVERIFY(pMode->getValue().isNumber());
        QCOMPARE(pMode->getValue().toInt(), 2);
        // setHex belongs to TranslatorSignalUser, so the signal is cast to it; on 8 bits the hex
        // text has two digits, as in "Mode=02".
        static_cast<TranslatorSignalUser*>(pMode)->setHex();
        QCOMPARE(receive(pMode, bytes("02")), QStringLiteral("Mode=02"));
        // Names still take precedence over the hex setting: 00 is shown as "Off", not "00".
        QCOMPARE(receive(pMode, bytes("00")), QStringLiteral("Mode=Off"));
        pMode->suppress();
        QCOMPARE(receive(pMode, bytes("01")), QStringLiteral("Mode(suppressed)"));
        QCOMPARE(pMode->getValue().toString(), QStringLiteral("On"));
        // An empty frame fails without a trace, as the check of m_lTraces below confirms.
        QCOMPARE(receive(pMode, QByteArray()), QStringLiteral("failed"));
        QVERIFY(f.owner.m_lTraces.isEmpty());
    }

    // Each row appends names[i] with values[i] in order. "accepted" says whether each call
    // returned the signal, and "traces" lists every line expected, matched exactly, spacing
    // included.
    void append_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("names");
        // An invalid QVariant makes appendEnum call the one-argument append.
        QTest::addColumn<QVariantList>("values"); // an invalid value: the one-argument form
        QTest::addColumn<QList<bool>>("accepted");
        QTest::addColumn<QStringList>("traces");
        const QString strEnum8 = QStringLiteral("TranslatorSignalUserEnum8::append: Enum t: ");
        const QString strEnum16 = QStringLiteral("TranslatorSignalUserEnum16::append: Enum t: ");
        const QString strEnum32 = QStringLiteral("TranslatorSignalUserEnum32::append: Enum t: ");
        QTest::newRow("one-argument twice") << "Enum8" << QStringList{"Off", "Idle"} << QVariantList{QVariant(), QVariant()}
                                            << QList<bool>{true, false} << QStringList{strEnum8 + "value 0 already exist"};
        QTest::newRow("value taken") << "Enum8" << QStringList{"On", "Run"} << QVariantList{1, 1} << QList<bool>{true, false}
                                     << QStringList{strEnum8 + "value 1 already exist"};
        QTest::newRow("name taken") << "Enum8" << QStringList{"On", "On"} << QVariantList{1, 2} << QList<bool>{true, false}
                                    << QStringList{strEnum8 + " enum On already exist"};
        // When both the name and the value are taken, only the value clash is reported.
        QTest::newRow("both taken: the value first") << "Enum16" << QStringList{"On", "On"} << QVariantList{1, 1}
                                                     << QList<bool>{true, false}
                                                     << QStringList{strEnum16 + "value 1 already exist"};
        QTest::newRow("names are case-sensitive") << "Enum8" << QStringList{"On", "on"} << QVariantList{1, 2}
                                                  << QList<bool>{true, true} << QStringList{};
        // On 8 bits only 0..255 is accepted: 256 and -1 are both refused and 255 is taken.
        QTest::newRow("8 bit: 256 and -1") << "Enum8" << QStringList{"X", "X", "X"} << QVariantList{256, -1, 255}
                                           << QList<bool>{false, false, true}
                                           << QStringList{strEnum8 + "value is out of range of 8 bit",
                                                          strEnum8 + "value is out of range of 8 bit"};
        // 257 is refused for its range before any duplicate check, so it is not reported as a
        // clash with the 1 already stored.
        QTest::newRow("out of range before taken") << "Enum8" << QStringList{"X", "X"} << QVariantList{1, 257}
                                                    << QList<bool>{true, false}
                                                    << QStringList{strEnum8 + "value is out of range of 8 bit"};
        QTest::newRow("16 bit: 65536") << "Enum16" << QStringList{"X", "Y"} << QVariantList{65536, 65535}
                                       << QList<bool>{false, true}
                                       << QStringList{strEnum16 + "value is out of range of 16 bit"};
        // On 32 bits -1 is a valid value, so the second -1 is refused as a duplicate rather than
        // for its range.
        QTest::newRow("32 bit: -1 twice") << "Enum32" << QStringList{"X", "Y"} << QVariantList{-1, -1}
                                          << QList<bool>{true, false} << QStringList{strEnum32 + "value -1 already exist"};
    }

    void append()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        QFETCH(QVariantList, values);
        QFETCH(QList<bool>, accepted);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        TranslatorSignal* pSignal = createSignal(f.translator, type, QStringLiteral("t"));
        for (int i = 0; i < names.size(); ++i)
            QCOMPARE(appendEnum(pSignal, names.at(i), values.at(i)) != nullptr, accepted.at(i));
        QCOMPARE(f.owner.m_lTraces, traces);
        // Both tables hold exactly the accepted pairs.
        auto* pEnum = dynamic_cast<Enum*>(pSignal);
        QVERIFY(pEnum);
        // Refused appends leave nothing behind: the count equals the number of accepted entries.
        QCOMPARE(pEnum->count(), qsizetype(accepted.count(true)));
        for (int i = 0; i < names.size(); ++i) {
            if (!accepted.at(i))
                continue;
            int32_t iValue = 0;
            // Each accepted pair must be found both ways: name to value, then that value back to
            // the same name.
            QVERIFY(pEnum->valueOf(names.at(i), &iValue));
            QCOMPARE(pEnum->enumOf(iValue), names.at(i));
        }
    }

    // Every signal has Off=0 and On=1, and on Enum32 also All=-1. "expected" is the big-endian
    // byte string sent, or "none" when setValue refuses the value.
    void setValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJSValue>("value");
        QTest::addColumn<QByteArray>("expected");
        // Converts the "none" marker unchanged and every other text from hex into bytes.
        auto row = [](const char* pszName, const char* pszType, const QJSValue& value, const char* pszExpected) {
            QTest::newRow(pszName) << QString::fromLatin1(pszType) << value
                                   << (qstrcmp(pszExpected, "none") == 0 ? QByteArray("none") : bytes(pszExpected));
        };
        row("name", "Enum8", QJSValue(QStringLiteral("On")), "01");
        // Names match exactly: "on" and the string "1" are both refused.
        row("other case", "Enum8", QJSValue(QStringLiteral("on")), "none");
        row("digits in a string", "Enum8", QJSValue(QStringLiteral("1")), "none");
        row("number without a name", "Enum8", QJSValue(7), "07");
        // Booleans count as 1 and 0, sent at the signal's width: false on 16 bits is "00 00".
        row("true", "Enum8", QJSValue(true), "01");
        row("false", "Enum16", QJSValue(false), "00 00");
        row("300 on 8 bits", "Enum8", QJSValue(300), "none");
        // 300 is 0x012C, so on 16 bits it is sent as 01 2c, most significant byte first.
        row("300 on 16 bits", "Enum16", QJSValue(300), "01 2c");
        row("-1 on 8 bits", "Enum8", QJSValue(-1), "none");
        row("-1 on 32 bits", "Enum32", QJSValue(-1), "ff ff ff ff");
        // 3.7 is cut to 3 on its way to the 32-bit value.
        row("3.7 on 32 bits", "Enum32", QJSValue(3.7), "00 00 00 03");
        row("name of -1 on 32 bits", "Enum32", QJSValue(QStringLiteral("All")), "ff ff ff ff");
        // Undefined and null values are refused.
        row("undefined", "Enum32", QJSValue(), "none");
        row("null", "Enum8", QJSValue(QJSValue::NullValue), "none");
    }

    void setValue()
    {
        QFETCH(QString, type);
        QFETCH(QJSValue, value);
        QFETCH(QByteArray, expected);
        TranslatorFixture f;
        TranslatorSignal* pSignal = createSignal(f.translator, type, QStringLiteral("t"));
        appendEnum(pSignal, QStringLiteral("Off"), 0);
        appendEnum(pSignal, QStringLiteral("On"), 1);
        if (type == QLatin1String("Enum32"))
            appendEnum(pSignal, QStringLiteral("All"), -1);
        // A refused value also ends an earlier valid one.
        QVERIFY(pSignal->setValue(QJSValue(1)));
        // setValue returns non-null only for an accepted value.
        QCOMPARE(pSignal->setValue(value) != nullptr, expected != "none");
        // After a refused value, encode gives "none": the earlier valid 1 is no longer sent.
        QCOMPARE(encode(pSignal), expected);
        QCOMPARE(pSignal->isTxValid(), expected != "none");
    }

    // A name stored for -1 matches the frame ff ff ff ff. A frame without a name is shown as an
    // unsigned number: ff ff ff fe gives 4294967294, not -2, both in the text and in the JS value.
    void enum32AllBits()
    {
        TranslatorFixture f;
        TranslatorSignal* pSignal = createSignal(f.translator, QStringLiteral("Enum32"), QStringLiteral("t"));
        QVERIFY(appendEnum(pSignal, QStringLiteral("X"), -1));
        QCOMPARE(receive(pSignal, bytes("ff ff ff ff")), QStringLiteral("t=X"));
        QCOMPARE(pSignal->getValue().toString(), QStringLiteral("X"));
        QCOMPARE(receive(pSignal, bytes("ff ff ff fe")), QStringLiteral("t=4294967294"));
        QCOMPARE(pSignal->getValue().toNumber(), 4294967294.0);
    }

    // A clone keeps the names and the settings; its tables and the source's grow apart afterwards.
    void cloneIndependence()
    {
        TranslatorFixture f;
        TranslatorSignal* pSignal = createSignal(f.translator, QStringLiteral("Enum16"), QStringLiteral("t"));
        appendEnum(pSignal, QStringLiteral("A"), 1);
        pSignal->setLittleEndian();
        static_cast<TranslatorSignalUser*>(pSignal)->setHex();
        QVERIFY(pSignal->setValue(QJSValue(QStringLiteral("A"))));
        TranslatorNode parent(QStringLiteral("p"));
        // The clone is created as a child of parent, which therefore gains exactly one child.
        TranslatorSignal* pClone = pSignal->clone(&parent);
        QVERIFY(qobject_cast<TranslatorSignalUserEnum16*>(pClone));
        QCOMPARE(parent.children().size(), 1);
        // The transmit value set on the source is not carried over to the clone.
        QVERIFY(!pClone->isTxValid());
        // Little-endian order is kept: 01 00 is value 1, which is named A.
        QCOMPARE(receive(pClone, bytes("01 00")), QStringLiteral("t=A"));
        // The hex setting is kept as well: on 16 bits an unnamed 2 is shown with four digits,
        // "0002".
        QCOMPARE(receive(pClone, bytes("02 00")), QStringLiteral("t=0002"));
        QVERIFY(appendEnum(pClone, QStringLiteral("B"), 2));
        QCOMPARE(receive(pClone, bytes("02 00")), QStringLiteral("t=B"));
        // B exists only in the clone; the source still shows 2 as a number.
        QCOMPARE(receive(pSignal, bytes("02 00")), QStringLiteral("t=0002"));
        QVERIFY(appendEnum(pSignal, QStringLiteral("C"), 3));
        QCOMPARE(receive(pClone, bytes("03 00")), QStringLiteral("t=0003"));
        // C exists only in the source, so the clone refuses it as a value.
        QVERIFY(!pClone->setValue(QJSValue(QStringLiteral("C"))));
    }
};

QTEST_GUILESS_MAIN(TestTranslatorSignalUserEnum)
#include "tst_translatorsignaluserenum.moc"
