/*
 * Tests the array signal that a translator script builds. Each test makes its own
 * TranslatorFixture, configures an array through createArray, and then either receives a byte
 * frame with translate(from, to, pos) or sends with translate(to) through encode. Received text,
 * end position, dimension and the traces collected by the fixture's owner are compared exactly.
 * The later tests check the bound on kept and nested elements, elements that read no byte, length
 * field limits, setValue index rules, setter refusals, cloning, and an array used inside a
 * message.
 */
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserspace.h"
#include "translation/translatorsignaluserstruct.h"

#include "translatortestsupport.h"

#include <QTest>

namespace {

// One row's array configuration. It is carried through QTest data columns, which is why it needs a
// default constructor and Q_DECLARE_METATYPE.
struct ArraySetup
{
    ArraySetup() = default;
    // Row initialisers map by position to {element, field, length, rx, offset, flags}. For
    // example, {"Int8", 1, 0, 0, 2} gives an Int8 template, a 1-byte length field and an offset of
    // 2.
    ArraySetup(const QString& strElementType, int iFieldSize = 0, uint uLengthSet = 0, uint uRx = 0, uint uOffsetSet = 0,
               const QString& strFlagSet = QString())
        : strElement(strElementType)
        , iField(iFieldSize)
        , uLength(uLengthSet)
        , uRxDimension(uRx)
        , uOffset(uOffsetSet)
        , strFlags(strFlagSet)
    {
    }

    QString strElement; // type of the template named v; empty for none
    // Size of the length field in bytes. With 0 there is no field, and the rows then rely on
    // uLength.
    int iField = 0;
    // Length used when there is no length field. In the rows it counts bytes: an Int16 array with
    // length 10 ends at position 10.
    uint uLength = 0;
    // Caps how many elements are decoded. With 0 the rows decode everything the length covers.
    uint uRxDimension = 0;
    uint uOffset = 0;
    // Each flag is found with contains(), so "le hex sup" sets all three.
    QString strFlags; // "le", "hex", "sup"
};

// The translator creates the array under the fixed name "t", so every trace and text below starts
// with "t". The template "v" is set only for a non-empty element type; the rest of the setup is
// applied afterwards.
TranslatorSignalUserArray* createArray(Translator& translator, const ArraySetup& setup)
{
    auto* pArray = static_cast<TranslatorSignalUserArray*>(translator.createArray(QStringLiteral("t"), setup.uOffset));
    if (!setup.strElement.isEmpty())
        pArray->setSignal(createSignal(translator, setup.strElement, QStringLiteral("v")));
    pArray->setLengthFieldLength(uint(setup.iField));
    pArray->setLength(setup.uLength);
    pArray->setRxDimension(setup.uRxDimension);
    if (setup.strFlags.contains(QLatin1String("le")))
        pArray->setLittleEndian();
    if (setup.strFlags.contains(QLatin1String("hex")))
        pArray->setHex();
    if (setup.strFlags.contains(QLatin1String("sup")))
        pArray->suppress();
    return pArray;
}

// The buffer is seeded with one sentinel byte so a failed send can be told apart. The result is
// "none" if nothing was written, "touched" if bytes changed despite the failure, and otherwise the
// bytes appended after the sentinel.
QByteArray encode(TranslatorSignal* pSignal)
{
    QByteArray aTo("\xAA", 1); // what a message wrote before: never touched
    if (!pSignal->translate(aTo))
        return aTo == QByteArray("\xAA", 1) ? QByteArray("none") : QByteArray("touched");
    return aTo.mid(1);
}

// Prefix of every trace raised by the array's receive path.
const QString g_strArrayTrace = QStringLiteral("TranslatorSignalUserArray::translate: Array t: ");

} // namespace

Q_DECLARE_METATYPE(ArraySetup)

// The array of signals a translator script builds: length fields, dimensions, growth by clones and the bytes
// both ways.
class TestTranslatorSignalUserArray : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // "end" is iPos after receiving, "dimension" is getDimension() afterwards, and "trace" is the
    // single expected trace, or empty when none is expected.
    void receive_data()
    {
        QTest::addColumn<ArraySetup>("setup");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<uint>("dimension");
        QTest::addColumn<QString>("trace");

        // The offset check is traced by the base signal, not by the array.
        const QString strOffsetTrace =
            QStringLiteral("TranslatorSignal::translate: Signal t: Offset is behind the end of the message!");
        auto row = [](const char* pszName, const ArraySetup& setup, const char* pszFrame, bool bOk, const char* pszText,
                      int iEnd, uint uDimension, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << setup << bytes(pszFrame) << bOk << QString::fromUtf8(pszText) << iEnd << uDimension
                                   << strTrace;
        };
        // Without a template, a set length reads nothing, so the end stays at 0.
        row("no element", {QString(), 0, 2}, "01 02", true, "t()", 0, 0);
        // Without a template, only the length field byte is read. The two payload bytes are left,
        // so the end is 1.
        row("no element, length field", {QString(), 1}, "02 01 02", true, "t(ArrayLength=2,)", 1, 0);
        row("length field", {"Int8", 1}, "02 01 02", true, "t(ArrayLength=2,t[0](v=1),t[1](v=2))", 3, 2);
        row("set length", {"Int8", 0, 2}, "01 02 03", true, "t(t[0](v=1),t[1](v=2))", 2, 2);
        // A field holding 0 consumes only itself, and the following 05 stays unread.
        row("length field holding 0", {"Int8", 1}, "00 05", true, "t(ArrayLength=0,)", 1, 0);
        row("set length 0", {"Int8", 0, 0}, "05", true, "t()", 0, 0);
        // A hex field is shown with two digits per field byte: 0002 for a 2-byte field.
        row("hex length field", {"Int8", 2, 0, 0, 0, "hex"}, "00 02 01 02", true,
            "t(ArrayLength=0002,t[0](v=1),t[1](v=2))", 4, 2);
        row("little-endian length field", {"Int8", 2, 0, 0, 0, "le"}, "02 00 01 02", true,
            "t(ArrayLength=2,t[0](v=1),t[1](v=2))", 4, 2);
        // The 4-byte field is big-endian: 00 00 00 01 is 1.
        row("4-byte length field", {"Int8", 4}, "00 00 00 01 07 08", true, "t(ArrayLength=1,t[0](v=7))", 5, 1);
        // The length covers 10 bytes, but rx 2 decodes only the first two Int16s. Position still
        // moves to 10, and the trailing ff is never read.
        row("rx dimension over 10 bytes", {"Int16", 0, 10, 2}, "00 01 00 02 00 03 00 04 00 05 ff", true,
            "t(t[0](v=1),t[1](v=2))", 10, 2);
        // The field covers 3 bytes and one is decoded. The end is 1 + 3 = 4, and the fourth
        // payload byte is not read.
        row("rx dimension with length field", {"Int8", 1, 0, 1}, "03 01 02 03 04", true, "t(ArrayLength=3,t[0](v=1))",
            4, 1);
        // A field claiming 2^32-1 bytes still succeeds. The end stops at the frame size, 6.
        row("rx dimension, 4-byte length 2^32-1", {"Int8", 4, 0, 1}, "ff ff ff ff 01 02", true,
            "t(ArrayLength=4294967295,t[0](v=1))", 6, 1);
        // A 2-byte field with only one byte present fails before any text is written, and the end
        // stays at 0.
        row("length field too short", {"Int8", 2}, "00", false, "", 0, 0,
            g_strArrayTrace + QStringLiteral("Check length field: message is to short!"));
        // Three bytes give two Int16 slots. The second has one byte only, so it fails, yet it
        // still counts in the dimension and appears as t[1]().
        row("length not whole elements", {"Int16", 1}, "03 00 01 00", false,
            "t(ArrayLength=3,t[0](v=1),t[1]())", 3, 2, g_strArrayTrace + QStringLiteral("Error on translating signal v[1]!"));
        // Five bytes are claimed but two are present. The third element fails, the dimension is 3
        // and the end is 3.
        row("length beyond the frame", {"Int8", 1}, "05 01 02", false, "t(ArrayLength=5,t[0](v=1),t[1](v=2),t[2]())", 3,
            3, g_strArrayTrace + QStringLiteral("Error on translating signal v[2]!"));
        // The length a sender writes counts its offset bytes.
        row("offset and length field", {"Int8", 1, 0, 0, 2}, "04 00 00 01 02", true,
            "t(ArrayLength=4,t[0](v=1),t[1](v=2))", 5, 2);
        // The field value 2 equals the offset, so no element is read. The end is 1 + 2 = 3.
        row("offset and length field holding only the offset", {"Int8", 1, 0, 0, 2}, "02 00 00 01", true,
            "t(ArrayLength=2,)", 3, 0);
        // ArrayLength 4 is 1 offset byte plus 3 payload bytes. Rx 1 decodes one element, the end
        // is 1 + 4 = 5, and 09 stays unread.
        row("offset and rx dimension", {"Int8", 1, 0, 1, 1}, "04 00 01 02 03 09", true, "t(ArrayLength=4,t[0](v=1))", 5,
            1);
        // A set length does not include the offset. The 1 offset byte plus 2 elements end at 3.
        row("offset and set length", {"Int8", 0, 2, 0, 1}, "00 01 02", true, "t(t[0](v=1),t[1](v=2))", 3, 2);
        // An offset beyond the 1-byte frame still returns true with nothing read, only the base
        // signal trace.
        row("offset behind the end", {"Int8", 0, 1, 0, 3}, "00", true, "t()", 0, 0, strOffsetTrace);
        // Suppression changes only the text. The bytes are still consumed, so the end is 3 and the
        // dimension is 2.
        row("suppressed", {"Int8", 1, 0, 0, 0, "sup"}, "02 01 02", true, "t(suppressed)", 3, 2);
    }

    void receive()
    {
        QFETCH(ArraySetup, setup);
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(uint, dimension);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserArray* pArray = createArray(f.translator, setup);
        const QByteArray aFrom(frame.constData(), frame.size());
        // The output starts with "M," so the check shows that the array appends to the text rather
        // than replacing it.
        QString strTo = QStringLiteral("M,");
        int iPos = 0;
        QCOMPARE(pArray->translate(aFrom, strTo, iPos), ok);
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, end);
        QCOMPARE(pArray->getDimension(), dimension);
        // The traces must match exactly: none, or just the one expected.
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
    }

    // Receive grows the array by clones of the template and keeps them for the next frame.
    void growth()
    {
        TranslatorFixture f;
        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Int8", 1});
        QString strTo;
        int iPos = 0;
        // Five one-byte elements grow the array from its template to five signals.
        QVERIFY(pArray->translate(bytes("05 01 02 03 04 05"), strTo, iPos));
        QCOMPARE(pArray->getSignalCount(), 5u);
        QCOMPARE(pArray->getDimension(), 5u);
        // The translator's signal count is recorded so the next frame can be shown to create no
        // clone.
        const qsizetype iSignals = f.translator.signalList().size();
        strTo.clear();
        iPos = 0;
        QVERIFY(pArray->translate(bytes("02 07 08"), strTo, iPos));
        QCOMPARE(strTo, QStringLiteral("t(ArrayLength=2,t[0](v=7),t[1](v=8))"));
        QCOMPARE(pArray->getSignalCount(), 5u);
        // The dimension follows each frame, while the signal count keeps the largest size reached.
        QCOMPARE(pArray->getDimension(), 2u);
        QCOMPARE(f.translator.signalList().size(), iSignals); // no new clone
        QCOMPARE(pArray->getValue(0u).toInt(), 7);
        // Index 4 is beyond the dimension 2 and still returns the value from the earlier frame.
        QCOMPARE(pArray->getValue(4u).toInt(), 5); // beyond the dimension: the earlier value
        QVERIFY(pArray->getValue(5u).isUndefined());
        // Lookup by name returns element 0's value and is case-sensitive. With no argument the
        // result is undefined.
        QCOMPARE(pArray->getValue(QStringLiteral("v")).toInt(), 7);
        QVERIFY(pArray->getValue(QStringLiteral("V")).isUndefined());
        QVERIFY(pArray->getValue().isUndefined());
        QVERIFY(pArray->valueHasChanged());
        QVERIFY(pArray->isValid());
        // Every clone belongs to the translator, which deletes it.
        for (uint i = 0; i < pArray->getSignalCount(); ++i)
            QVERIFY(f.translator.signalList().contains(pArray->getSignal(i)));
        // An index equal to the signal count gives a null signal.
        QVERIFY(!pArray->getSignal(5));
        // Only the template is shown below the array.
        QCOMPARE(pArray->treeItem()->children().size(), 1);
    }

    // A huge frame does not leave one element object per byte behind: the array keeps a bounded number and
    // reuses them for the next frame.
    void elementsKeptAreBounded()
    {
        TranslatorFixture f;
        // No length field and a set length of 0xFFFFFFFF let a frame of 3 × kMaxElements Uint8
        // bytes try to grow far past the bound.
        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Uint8", 0, 0xFFFFFFFFu});
        const QByteArray aFrame(3 * TranslatorSignalUserArray::kMaxElements, '\x01');
        QString strTo;
        int iPos = 0;
        // The result is not checked, because only the kept count and the trace matter here.
        pArray->translate(aFrame, strTo, iPos);
        QCOMPARE(qsizetype(pArray->getSignalCount()), TranslatorSignalUserArray::kMaxElements);
        QCOMPARE(qsizetype(pArray->getDimension()), TranslatorSignalUserArray::kMaxElements);
        QVERIFY2(f.owner.m_lTraces.join(QLatin1Char('\n')).contains(QLatin1String("Array t: more than")),
                 qPrintable(f.owner.m_lTraces.join(QLatin1Char('\n'))));
        // The second pass over the same frame must reuse the kept elements and add no signal to
        // the translator.
        const qsizetype iSignals = f.translator.signalList().size();
        strTo.clear();
        iPos = 0;
        pArray->translate(aFrame, strTo, iPos);
        QCOMPARE(f.translator.signalList().size(), iSignals);
        // A script cannot grow it past the bound either.
        QVERIFY(!pArray->setValue(uint(TranslatorSignalUserArray::kMaxElements), QJSValue(1)));
        QCOMPARE(qsizetype(pArray->getSignalCount()), TranslatorSignalUserArray::kMaxElements);
    }

    // The bound holds for the array elements of a message in all, however nested: a frame that needs more is
    // refused with the reason, never decoded with the rest read from inside the run.
    void elementBound_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("count"); // elements of each array, or of the outer array
        QTest::addColumn<int>("inner"); // elements of each inner array
        QTest::addColumn<bool>("accepted");
        // Worked rows: nested 200 × 64 = 12800 inner elements is accepted, and 300 × 64 = 19200 is
        // refused.
        constexpr int kMax = int(TranslatorSignalUserArray::kMaxElements);
        QTest::newRow("one array at the bound") << "flat" << kMax << 0 << true;
        QTest::newRow("one array past the bound") << "flat" << kMax + 1 << 0 << false;
        QTest::newRow("arrays of arrays within") << "nested" << 200 << 64 << true;
        QTest::newRow("arrays of arrays past") << "nested" << 300 << 64 << false;
        QTest::newRow("arrays in structs in an array within") << "struct" << 200 << 64 << true;
        QTest::newRow("arrays in structs in an array past") << "struct" << 300 << 64 << false;
        // Two arrays of kMax/2 elements each together reach the bound; one element more in each
        // passes it.
        QTest::newRow("two arrays within") << "two" << kMax / 2 << 0 << true;
        QTest::newRow("two arrays past") << "two" << kMax / 2 + 1 << 0 << false;
        // Only elements that hold data count: an empty array's template holds none.
        QTest::newRow("beside two empty arrays, one below the bound") << "three" << kMax - 1 << 0 << true;
        QTest::newRow("beside two empty arrays, at the bound") << "three" << kMax << 0 << true;
        QTest::newRow("beside two empty arrays, past the bound") << "three" << kMax + 1 << 0 << false;
        // kMax - 2 + 1 + 1 equals the bound and is accepted. The next row gives kMax + 1 and is
        // refused.
        QTest::newRow("beside two arrays of one, at the bound") << "three" << kMax - 2 << 1 << true;
        QTest::newRow("beside two arrays of one, past the bound") << "three" << kMax - 1 << 1 << false;
    }

    void elementBound()
    {
        QFETCH(QString, layout);
        QFETCH(int, count);
        QFETCH(int, inner);
        QFETCH(bool, accepted);
        TranslatorFixture f;
        // The message is matched by its leading id byte 01, so the frame starts with that byte.
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 id"));
        QByteArray aFrame = bytes("01");
        // Writes uCount big-endian into iSize bytes, matching the 4-byte length fields used below.
        auto appendCount = [](QByteArray& aTo, quint32 uCount, int iSize) {
            for (int i = iSize - 1; i >= 0; --i)
                aTo.append(char(uCount >> (8 * i)));
        };
        if (layout == QLatin1String("flat") || layout == QLatin1String("two") || layout == QLatin1String("three")) {
            const int iArrays = layout == QLatin1String("three") ? 3 : layout == QLatin1String("two") ? 2 : 1;
            for (int iArray = 0; iArray < iArrays; ++iArray) {
                // Each flat array gets its own name, t0, t1 and so on, a Uint8 template and a
                // 4-byte field.
                auto* pArray = static_cast<TranslatorSignalUserArray*>(f.translator.createArray(QStringLiteral("t%1").arg(iArray)));
                pArray->setSignal(f.translator.createUint8(QStringLiteral("v")));
                pArray->setLengthFieldLength(4);
                QVERIFY(pMessage->append(pArray));
                // Three arrays: the first holds count elements, the others inner each.
                const int iCount = layout == QLatin1String("three") && iArray > 0 ? inner : count;
                // With one-byte elements, the field's byte length equals the element count.
                appendCount(aFrame, quint32(iCount), 4);
                aFrame.append(QByteArray(iCount, '\x07'));
            }
        } else {
            // The outer array gets its template below: either the inner array directly, or a
            // struct that holds it.
            auto* pOuter = static_cast<TranslatorSignalUserArray*>(f.translator.createArray(QStringLiteral("o")));
            pOuter->setLengthFieldLength(4);
            TranslatorSignalUserArray* pInner = createArray(f.translator, {"Uint8", 1});
            // One outer element is the inner array's 1-byte count followed by that many bytes of
            // 07.
            QByteArray aElement(1, char(inner));
            aElement.append(QByteArray(inner, '\x07'));
            if (layout == QLatin1String("struct")) {
                auto* pRecord = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("r")));
                pRecord->append(f.translator.createUint8(QStringLiteral("n")));
                pRecord->append(pInner);
                pOuter->setSignal(pRecord);
                // In the struct layout, each element starts with a byte for n (value 3) before the
                // inner array.
                aElement.prepend('\x03');
            } else {
                pOuter->setSignal(pInner);
            }
            QVERIFY(pMessage->append(pOuter));
            // The outer field counts bytes. For example, 200 elements of 65 bytes gives 13000.
            appendCount(aFrame, quint32(count * aElement.size()), 4);
            for (int i = 0; i < count; ++i)
                aFrame.append(aElement);
        }
        // A trailing Uint8 with byte 5A must decode as after=90, which shows that the whole frame
        // was read in order.
        pMessage->append(f.translator.createUint8(QStringLiteral("after")));
        aFrame.append('\x5A');
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);

        // The frame is handed over as a Latin-1 string, one character per byte.
        const QString strText = f.translator.translate(QString::fromLatin1(aFrame));
        const QString strTraces = f.owner.m_lTraces.join(QLatin1Char('\n'));
        if (accepted) {
            QVERIFY2(strText.endsWith(QLatin1String(",after=90")), qPrintable(strText.right(200) + strTraces));
        } else {
            // A refused frame yields no text at all, only the trace giving the reason.
            QCOMPARE(strText, QString());
            QVERIFY2(strTraces.contains(QLatin1String("more than 16384 elements!")), qPrintable(strTraces));
        }
        // What the frame made stays within the bound, whatever it held: elements that hold data, and the templates
        // of the arrays that hold none.
        qsizetype iElements = 0;
        // dataElements() is summed over every compound signal of the message, whatever the layout.
        for (TranslatorSignal* pSignal : pMessage->signalList()) {
            if (const auto* pCompound = dynamic_cast<const TranslatorSignalUserCompound*>(pSignal))
                iElements += pCompound->dataElements();
        }
        QVERIFY2(iElements <= TranslatorSignalUserArray::kMaxElements, qPrintable(QString::number(iElements)));
    }

    // Elements that read no byte would be cloned without end.
    void zeroWidthElements_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("length");
        QTest::addColumn<uint>("elementOffset");
        QTest::addColumn<uint>("maxCount");
        // Structs with no member read no byte. With no offset, at most one signal is kept, whether
        // the count comes from a set length or from the FF FF FF FF field.
        QTest::newRow("empty structs, set length") << 0 << 1000u << 0u << 1u;
        QTest::newRow("empty structs, 4-byte length field") << 4 << 0xFFFFFFFFu << 0u << 1u;
        // With an element offset of 1, each struct moves past a byte, so the count is bounded by
        // the 1000-byte frame rather than by 1.
        QTest::newRow("empty structs with an offset") << 0 << 0xFFFFFFFFu << 1u << 1001u;
    }

    void zeroWidthElements()
    {
        QFETCH(int, field);
        QFETCH(uint, length);
        QFETCH(uint, elementOffset);
        QFETCH(uint, maxCount);
        TranslatorFixture f;
        TranslatorSignalUserArray* pArray = createArray(f.translator, {QString(), field, length});
        // The template is set after createArray, because ArraySetup can only name simple element
        // types.
        pArray->setSignal(f.translator.createStruct(QStringLiteral("s"), elementOffset));
        const QByteArray aFrom(1000, '\xFF');
        QString strTo;
        int iPos = 0;
        pArray->translate(aFrom, strTo, iPos);
        QVERIFY(pArray->getSignalCount() <= maxCount);
        // Whatever the array does, the position must stay inside the frame.
        QVERIFY(iPos >= 0 && iPos <= aFrom.size());
    }

    void transmit_data()
    {
        QTest::addColumn<ArraySetup>("setup");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<uint>("txDimension");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QString>("trace");
        auto row = [](const char* pszName, const ArraySetup& setup, const QList<int>& lValues, uint uTxDimension,
                      const char* pszExpected, const QString& strTrace = QString()) {
            // "none" is kept as literal text rather than parsed as hex, to match what encode
            // returns on an untouched refusal.
            QTest::newRow(pszName) << setup << lValues << uTxDimension
                                   << (qstrcmp(pszExpected, "none") == 0 ? QByteArray("none") : bytes(pszExpected))
                                   << strTrace;
        };
        row("length field", {"Int8", 1}, {1, 2}, 2, "02 01 02");
        row("first two of three", {"Int8", 1}, {1, 2, 3}, 2, "02 01 02");
        // A tx dimension beyond the set elements sends only the two that exist.
        row("tx dimension beyond the elements", {"Int8", 1}, {1, 2}, 5, "02 01 02");
        // Tx dimension 0 with offset 1 sends the field 01, which counts the offset, then the zero
        // offset byte.
        row("tx dimension 0", {"Int8", 1, 0, 0, 1}, {1, 2}, 0, "01 00");
        row("no length field", {"Int16", 0}, {1, 2}, 2, "00 01 00 02");
        row("little-endian field", {"Int8", 2, 0, 0, 0, "le"}, {1, 2}, 2, "02 00 01 02");
        // 04 is the 2 offset bytes plus the 2 element bytes.
        row("offset counted in the length", {"Int8", 1, 0, 0, 2}, {1, 2}, 2, "04 00 00 01 02");
        row("4-byte field", {"Int8", 4}, {7}, 1, "00 00 00 01 07");
        // The template was never given a value, so the send is refused and nothing is written.
        row("element never set", {"Int8", 1}, {}, 1, "none");
        // Without a template, only a zero length field is sent.
        row("no element", {QString(), 1}, {}, 1, "00");
        // -1 is refused by the Uint8 element, and the whole array sends nothing.
        row("negative refused by Uint8", {"Uint8", 1}, {1, -1}, 2, "none");
    }

    void transmit()
    {
        QFETCH(ArraySetup, setup);
        QFETCH(QList<int>, values);
        QFETCH(uint, txDimension);
        QFETCH(QByteArray, expected);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserArray* pArray = createArray(f.translator, setup);
        // Index i equals the current count each time, so every call after the first appends a
        // clone.
        for (int i = 0; i < values.size(); ++i)
            pArray->setValue(uint(i), QJSValue(values.at(i)));
        pArray->setTxDimension(txDimension);
        QCOMPARE(encode(pArray), expected);
        // The argument-free translate() returns the byte count, 0 when refused.
        QCOMPARE(pArray->translate(), expected == "none" ? 0 : int(expected.size()));
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
    }

    void lengthFieldLimits_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("size");
        QTest::addColumn<QByteArray>("prefix"); // "none" when refused
        // 300 is 0x012c; a 1-byte field holds at most 255, and 256 is refused with a trace naming
        // the field size.
        QTest::newRow("300 in 4 bytes") << 4 << 300u << bytes("00 00 01 2c");
        QTest::newRow("255 in 1 byte") << 1 << 255u << bytes("ff");
        QTest::newRow("256 in 1 byte") << 1 << 256u << QByteArray("none");
        QTest::newRow("65535 in 2 bytes") << 2 << 65535u << bytes("ff ff");
        QTest::newRow("70000 in 2 bytes") << 2 << 70000u << QByteArray("none");
        QTest::newRow("70000 in 4 bytes") << 4 << 70000u << bytes("00 01 11 70");
    }

    void lengthFieldLimits()
    {
        QFETCH(int, field);
        QFETCH(uint, size);
        QFETCH(QByteArray, prefix);
        TranslatorFixture f;
        // The element is a space of `size` bytes, so the sent length field must hold `size`.
        TranslatorSignalUserArray* pArray = createArray(f.translator, {QString(), field});
        auto* pSpace = static_cast<TranslatorSignalUserSpace*>(f.translator.createSpace(QStringLiteral("r")));
        pSpace->setLength(size);
        pArray->setSignal(pSpace);
        pArray->setTxDimension(1);
        const QByteArray aSent = encode(pArray);
        if (prefix == "none") {
            QCOMPARE(aSent, QByteArray("none"));
            QCOMPARE(f.owner.m_lTraces,
                     QStringList{g_strArrayTrace + QStringLiteral("Array length exceeds length field length %1!").arg(field)});
            return;
        }
        QCOMPARE(aSent.left(field), prefix);
        // After the prefix come exactly `size` bytes of space.
        QCOMPARE(aSent.size(), qsizetype(field) + size);
    }

    void setValueIndexRules()
    {
        TranslatorFixture f;
        // An array without a template refuses values, both by index and without one, and grows no
        // element.
        TranslatorSignalUserArray* pEmpty = createArray(f.translator, {QString(), 1});
        QVERIFY(!pEmpty->setValue(0, QJSValue(1)));
        QCOMPARE(pEmpty->getSignalCount(), 0u);
        QVERIFY(!pEmpty->setValue(QJSValue(1)));

        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Int8", 1});
        TranslatorSignal* pTemplate = pArray->getSignal(0);
        // An accepted setValue returns the array itself and sets the template, element 0.
        QCOMPARE(pArray->setValue(0, QJSValue(5)), pArray);
        QCOMPARE(pArray->getSignalCount(), 1u);
        QVERIFY(pTemplate->isTxValid());
        QCOMPARE(pArray->setValue(1, QJSValue(6)), pArray);
        QCOMPARE(pArray->getSignalCount(), 2u);
        QVERIFY(pArray->isTxValid());
        QVERIFY(f.owner.m_lTraces.isEmpty());
        // Index 3 is past the count 2, so it is refused with a trace and nothing grows.
        QVERIFY(!pArray->setValue(3, QJSValue(7)));
        QCOMPARE(pArray->getSignalCount(), 2u);
        QCOMPARE(f.owner.m_lTraces,
                 QStringList{QStringLiteral("TranslatorSignalUserArray::setValue: t: Signal index is to big. Allowed as "
                                            "index is only the actual signal count. See: tr.getSignalCount()")});
        pArray->setTxDimension(2);
        QCOMPARE(encode(pArray), bytes("02 05 06"));
        // A refused element value makes the whole array unsendable.
        QVERIFY(!createArray(f.translator, {"Uint8", 1})->setValue(0, QJSValue(256)));
    }

    void setters()
    {
        TranslatorFixture f;
        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Int8", 2});
        // Sizes 3, 5 and 260 are refused, each with a trace; the rows elsewhere use 1, 2 and 4.
        for (uint uRefused : {3u, 5u, 260u}) {
            QVERIFY(!pArray->setLengthFieldLength(uRefused));
        }
        QCOMPARE(f.owner.m_lTraces.size(), 3);
        QCOMPARE(f.owner.m_lTraces.first(),
                 QStringLiteral("TranslatorSignalUserArray::setLengthFieldLength: Array t: Invalid length field length!"));
        QCOMPARE(pArray->setValue(0, QJSValue(1)), pArray);
        pArray->setTxDimension(1);
        // The refusals kept the 2-byte field: 00 01, then the value 01.
        QCOMPARE(encode(pArray), bytes("00 01 01")); // still two bytes
        // Refusing null adds the fourth trace. Self and holder below add the fifth and sixth.
        QVERIFY(!pArray->setSignal(nullptr));
        QCOMPARE(f.owner.m_lTraces.last(), QStringLiteral("TranslatorSignalUserArray::setSignal: Array t: Invalid signal!"));
        // An array that would hold itself, directly or through a struct, would recurse without end.
        QVERIFY(!pArray->setSignal(pArray));
        auto* pHolder = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("h")));
        QCOMPARE(pHolder->append(pArray), pHolder);
        QVERIFY(!pArray->setSignal(pHolder));
        QCOMPARE(f.owner.m_lTraces.size(), 6);
        QCOMPARE(f.owner.m_lTraces.last(), QStringLiteral("TranslatorSignalUserArray::setSignal: Array t: Invalid signal!"));
        // The refused templates left the original template as the only element.
        QCOMPARE(pArray->getSignalCount(), 1u);
        QString strTo;
        int iPos = 0;
        // The holder still decodes through the array: 00 01 is the field, 07 the element.
        QVERIFY(pHolder->translate(bytes("00 01 07"), strTo, iPos));
        QCOMPARE(strTo, QStringLiteral("h(t(ArrayLength=1,t[0](v=7)))"));
    }

    // A clone has the settings and copies of every element, but neither values nor the tx dimension.
    void cloneArray()
    {
        TranslatorFixture f;
        // Int8 template, 2-byte field, length 7, rx 3, offset 1, and all three flags.
        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Int8", 2, 7, 3, 1, "le hex sup"});
        pArray->setValue(0, QJSValue(1));
        pArray->setValue(1, QJSValue(2));
        pArray->setTxDimension(2);
        TranslatorNode parent(QStringLiteral("parent"));
        // The clone is created under the given parent node.
        auto* pClone = static_cast<TranslatorSignalUserArray*>(pArray->clone(&parent));
        QCOMPARE(parent.children(), QList<TranslatorNode*>{pClone->treeItem()});
        // Both elements are copied as new signals, yet only the template shows under the clone's
        // tree item.
        QCOMPARE(pClone->getSignalCount(), 2u);
        QVERIFY(pClone->getSignal(0) != pArray->getSignal(0));
        QCOMPARE(pClone->treeItem()->children(), QList<TranslatorNode*>{pClone->getSignal(0)->treeItem()});
        QVERIFY(pClone->isLittleEndian());
        QVERIFY(pClone->isHex());
        QVERIFY(!pClone->getSignal(0)->isTxValid());
        // Little-endian 2-byte field holding 1 for the offset, then the offset byte.
        QCOMPARE(encode(pClone), bytes("01 00 00")); // tx dimension 0: field and offset only
        pClone->encourage();
        QString strTo;
        int iPos = 0;
        // The field 05 00 is little-endian 5 (shown as hex 0005). After 1 offset byte, rx 3
        // decodes 03 04 05, and 06 is skipped as the last byte of the 5 counted.
        QVERIFY(pClone->translate(bytes("05 00 00 03 04 05 06"), strTo, iPos));
        QCOMPARE(strTo, QStringLiteral("t(ArrayLength=0005,t[0](v=3),t[1](v=4),t[2](v=5))"));
        QCOMPARE(iPos, 7); // the rx dimension 3 was copied: 2 + 5 bytes
    }

    // The message receives and sends through the array like through any signal.
    void inMessage()
    {
        TranslatorFixture f;
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 id"));
        TranslatorSignalUserArray* pArray = createArray(f.translator, {"Uint8", 1});
        pMessage->append(pArray);
        pMessage->append(f.translator.createUint8(QStringLiteral("after")));
        // Appending the array to the message sets the message on the template as well.
        QCOMPARE(pArray->getSignal(0)->message(), pMessage);
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        // 01 is the id, 02 the field covering 0a 0b, and 0c is after=12.
        QCOMPARE(f.translator.translate(QString::fromLatin1(bytes("01 02 0a 0b 0c"))),
                 QStringLiteral("M,id=1,t(ArrayLength=2,t[0](v=10),t[1](v=11)),after=12"));
        // The grown element belongs to the message as well.
        QCOMPARE(pArray->getSignal(1)->message(), pMessage);
        // A frame that ends inside the run: the array fails and so does the frame.
        QCOMPARE(f.translator.translate(QString::fromLatin1(bytes("01 03 0a 0b"))), QString());
        // The values then sent match the first frame's bytes, once the tx dimension is set to 2.
        pMessage->copyValues();
        pArray->setTxDimension(2);
        QByteArray aTo;
        // The message's translate returns the number of bytes written, 5 here.
        QCOMPARE(pMessage->translate(aTo), 5);
        QCOMPARE(aTo, bytes("01 02 0a 0b 0c"));
    }
};

// The test runs without a GUI application, since only QObject and QTest are used.
QTEST_GUILESS_MAIN(TestTranslatorSignalUserArray)
#include "tst_translatorsignaluserarray.moc"
