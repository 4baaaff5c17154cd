/*
 * Checks the struct signal: members read and sent in order, behind an optional length field that
 * can cut reading short and counts the offset bytes. The test builds structs from a short member
 * text and then covers receive and transmit rows, set by name or index, clones, structs nested in
 * arrays, and the nesting bound kMaxNesting. That bound must be enforced when a member is added,
 * whichever order the nesting is built in. Traces collected by the fixture's owner are compared in
 * each test.
 */
#include "translation/translator.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignalusercontainer.h"
#include "translation/translatorsignaluserstruct.h"

#include "translatortestsupport.h"

#include <QTest>

namespace {

// A struct named s of members described as "Int8 a; Int16 b" (type, name, offset).
TranslatorSignalUserStruct* createStruct(Translator& translator, const QString& strMembers, int iField = 0,
                                         uint uOffset = 0, const QString& strFlags = QString())
{
    auto* pStruct = static_cast<TranslatorSignalUserStruct*>(translator.createStruct(QStringLiteral("s"), uOffset));
    // Each member is written as "type name [offset]"; empty parts between semicolons are skipped.
    for (const QString& strMember : strMembers.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList lWords = strMember.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        pStruct->append(createSignal(translator, lWords.at(0), lWords.at(1), lWords.size() > 2 ? lWords.at(2).toUInt() : 0));
    }
    // The field size is set only after the members are added.
    pStruct->setLengthFieldLength(uint(iField));
    if (strFlags.contains(QLatin1String("le")))
        pStruct->setLittleEndian();
    if (strFlags.contains(QLatin1String("hex")))
        pStruct->setHex();
    if (strFlags.contains(QLatin1String("sup")))
        pStruct->suppress();
    return pStruct;
}

QByteArray encode(TranslatorSignal* pSignal)
{
    // Uses a 0xAA sentinel in the same way as the string tests, to tell a send that wrote nothing
    // from one that wrote part of its bytes.
    QByteArray aTo("\xAA", 1);
    if (!pSignal->translate(aTo))
        return aTo == QByteArray("\xAA", 1) ? QByteArray("none") : QByteArray("touched");
    return aTo.mid(1);
}

const QString g_strStructTrace = QStringLiteral("TranslatorSignalUserStruct::translate: Struct s: ");

} // namespace

// The record of signals a translator script builds: members in order behind an optional length field.
class TestTranslatorSignalUserStruct : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void receive_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("trace");
        auto row = [](const char* pszName, const char* pszMembers, int iField, uint uOffset, const char* pszFlags,
                      const char* pszFrame, bool bOk, const char* pszText, int iEnd, const QString& strTrace = QString()) {
            QTest::newRow(pszName) << QString::fromLatin1(pszMembers) << iField << uOffset << QString::fromLatin1(pszFlags)
                                   << bytes(pszFrame) << bOk << QString::fromLatin1(pszText) << iEnd << strTrace;
        };
        // Without members or a field, the struct writes only "s()" and reads no bytes.
        row("no member", "", 0, 0, "", "01", true, "s()", 0);
        row("no member, length field", "", 1, 0, "", "00 01", true, "s(StructLength=0,)", 1);
        row("members", "Int8 a; Int16 b", 0, 0, "", "01 00 02", true, "s(a=1,b=2)", 3);
        // The field 2 covers a and b only, so c is never read; the text keeps the comma after b
        // and the position is 1+2=3.
        row("length 2 skips c", "Int8 a; Int8 b; Int8 c", 1, 0, "", "02 01 02 03", true, "s(StructLength=2,a=1,b=2,)", 3);
        // a reads 00 05, but the position then returns to where the length ends: 1+1=2.
        row("length 1 moves back", "Int16 a", 1, 0, "", "01 00 05 ff", true, "s(StructLength=1,a=5)", 2);
        row("length 0 skips all", "Int8 a; Int8 b", 1, 0, "", "00 01 02", true, "s(StructLength=0,)", 1);
        row("hex length field", "Int8 a", 2, 0, "hex", "00 01 07", true, "s(StructLength=0001,a=7)", 3);
        row("little-endian length field", "Int8 a; Int8 b", 2, 0, "le", "02 00 07 08", true, "s(StructLength=2,a=7,b=8)", 4);
        // The length a sender writes counts its offset bytes.
        row("offset and length field", "Int8 a; Int16 b", 1, 1, "", "04 00 01 00 02", true, "s(StructLength=4,a=1,b=2)",
            5);
        // The field 3 covers the two offset bytes and a, so b is skipped and reading ends at
        // 1+3=4.
        row("offset and length field, last member skipped", "Int8 a; Int8 b", 1, 2, "", "03 00 00 01 02", true,
            "s(StructLength=3,a=1,)", 4);
        // A member that fails stops the struct: the text keeps a=1, the position stays after a,
        // and the trace names b.
        row("member fails", "Int8 a; Int16 b", 0, 0, "", "01 02", false, "s(a=1,)", 1,
            g_strStructTrace + QStringLiteral("Error on translating signal b!"));
        // Unlike the string signal, the struct still writes "s()" when its field cannot be read.
        row("length field too short", "Int8 a", 2, 0, "", "01", false, "s()", 0,
            g_strStructTrace + QStringLiteral("Check length field: message is to short!"));
        // A suppressed struct still moves past its field and its length: 1+1=2.
        row("suppressed", "Int8 a", 1, 0, "sup", "01 05", true, "s(suppressed)", 2);
        row("offset behind the end", "Int8 a", 0, 2, "", "01", true, "s()", 0,
            QStringLiteral("TranslatorSignal::translate: Signal s: Offset is behind the end of the message!"));
        // A length larger than the frame does not make the call fail here: the members are read
        // and reading ends at 6.
        row("4-byte length 2^32-1", "Int8 a; Int8 b", 4, 0, "", "ff ff ff ff 01 02", true,
            "s(StructLength=4294967295,a=1,b=2)", 6);
    }

    void receive()
    {
        QFETCH(QString, members);
        QFETCH(int, field);
        QFETCH(uint, offset);
        QFETCH(QString, flags);
        QFETCH(QByteArray, frame);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        QFETCH(int, end);
        QFETCH(QString, trace);
        TranslatorFixture f;
        TranslatorSignalUserStruct* pStruct = createStruct(f.translator, members, field, offset, flags);
        const QByteArray aFrom(frame.constData(), frame.size());
        QString strTo = QStringLiteral("M,");
        int iPos = 0;
        QCOMPARE(pStruct->translate(aFrom, strTo, iPos), ok);
        QCOMPARE(strTo, QStringLiteral("M,") + text);
        QCOMPARE(iPos, end);
        // The validity of the struct follows the result of translate.
        QCOMPARE(pStruct->isValid(), ok);
        QCOMPARE(f.owner.m_lTraces, trace.isEmpty() ? QStringList() : QStringList{trace});
    }

    void transmit_data()
    {
        QTest::addColumn<QString>("members");
        QTest::addColumn<int>("field");
        QTest::addColumn<uint>("offset");
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<QStringList>("traces");
        auto row = [](const char* pszName, const char* pszMembers, int iField, uint uOffset, const QList<int>& lValues,
                      const char* pszExpected, const QStringList& lTraces = {}) {
            QTest::newRow(pszName) << QString::fromLatin1(pszMembers) << iField << uOffset << lValues
                                   << (qstrcmp(pszExpected, "none") == 0 ? QByteArray("none") : bytes(pszExpected))
                                   << lTraces;
        };
        // The sent field counts the members: 1 for a + 2 for b = 3.
        row("03 01 00 02", "Int8 a; Int16 b", 1, 0, {1, 2}, "03 01 00 02");
        row("no length field", "Int8 a; Int16 b", 0, 0, {1, 2}, "01 00 02");
        // With no members, the field counts only the offset byte: 01, then 00.
        row("no member", "", 1, 1, {}, "01 00");
        row("offset counted in the length", "Int8 a", 1, 2, {1}, "03 00 00 01");
        row("2-byte length field", "Int16 a", 2, 0, {0x102}, "00 02 01 02");
        // A member without a value makes the struct refuse to send, and nothing is written; the
        // trace comes from isTxValid.
        row("member never set", "Int8 a; Int16 b", 1, 0, {1}, "none",
            {QStringLiteral("TranslatorSignalUserStruct::isTxValid: Struct s: txValue of Signal b is invalid!")});
    }

    void transmit()
    {
        QFETCH(QString, members);
        QFETCH(int, field);
        QFETCH(uint, offset);
        QFETCH(QList<int>, values);
        QFETCH(QByteArray, expected);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        TranslatorSignalUserStruct* pStruct = createStruct(f.translator, members, field, offset);
        for (int i = 0; i < values.size(); ++i)
            pStruct->setValue(uint(i), QJSValue(values.at(i)));
        QCOMPARE(encode(pStruct), expected);
        QCOMPARE(f.owner.m_lTraces, traces);
        // What was sent reads back the same.
        if (expected == "none")
            return;
        // The clone has the same members and settings, so it must read the bytes sent back into
        // the same member values.
        auto* pClone = static_cast<TranslatorSignalUserStruct*>(pStruct->clone(nullptr));
        QString strTo;
        int iPos = 0;
        QVERIFY(pClone->translate(expected, strTo, iPos));
        QCOMPARE(iPos, expected.size());
        for (int i = 0; i < values.size(); ++i)
            QCOMPARE(pClone->getValue(uint(i)).toInt(), values.at(i));
    }

    void lengthFieldLimit()
    {
        TranslatorFixture f;
        TranslatorSignalUserStruct* pStruct = createStruct(f.translator, "", 1, 256);
        // The offset of 256 bytes alone is more than a 1-byte field can hold, so the send is
        // refused.
        QCOMPARE(encode(pStruct), QByteArray("none"));
        QCOMPARE(f.owner.m_lTraces,
                 QStringList{QStringLiteral("TranslatorSignalUserStruct::translate: Struct s: Struct length exceeds length "
                                            "field length 1!")});
        QVERIFY(!pStruct->setLengthFieldLength(3));
        QCOMPARE(f.owner.m_lTraces.last(),
                 QStringLiteral("TranslatorSignalUserStruct::setLengthFieldLength: Struct s: Invalid length field length!"));
        QVERIFY(!pStruct->append(nullptr));
        QCOMPARE(f.owner.m_lTraces.last(), QStringLiteral("TranslatorSignalUserStruct::append: Struct s: Invalid signal!"));
        // A struct that would hold itself, directly or through an array, would recurse without end.
        QVERIFY(!pStruct->append(pStruct));
        auto* pArray = static_cast<TranslatorSignalUserArray*>(f.translator.createArray(QStringLiteral("a")));
        QCOMPARE(pArray->setSignal(pStruct), pArray);
        QVERIFY(!pStruct->append(pArray));
        // Five traces in all: the field limit, the setter, and one for each of the three refused
        // appends.
        QCOMPARE(f.owner.m_lTraces.size(), 5);
        QCOMPARE(pStruct->getSignalCount(), 0u);
    }

    void setValueByNameAndIndex()
    {
        TranslatorFixture f;
        // Two members share the name b; the fourth member, added next, is an empty struct named
        // inner.
        TranslatorSignalUserStruct* pStruct = createStruct(f.translator, "Int8 a; Uint8 b; Uint8 b");
        pStruct->append(f.translator.createStruct(QStringLiteral("inner")));
        QVERIFY(!pStruct->isTxValid());
        // isTxValid logs a trace for the member without a value; the list is cleared so the checks
        // below see only new traces.
        f.owner.m_lTraces.clear();
        // A name reaches only the first member with that name; the second b is set by its index
        // below.
        QCOMPARE(pStruct->setValue(QStringLiteral("b"), QJSValue(5)), pStruct);
        QCOMPARE(pStruct->getSignal(QStringLiteral("b")), pStruct->members().at(1)); // the first of that name
        QVERIFY(pStruct->members().at(1)->isTxValid());
        QVERIFY(!pStruct->members().at(2)->isTxValid());
        QVERIFY(!pStruct->setValue(QStringLiteral("x"), QJSValue(5)));
        QCOMPARE(f.owner.m_lTraces, QStringList{QStringLiteral("TranslatorSignalUserStruct::setValue: Signal x: not found!")});
        QVERIFY(!pStruct->setValue(QStringLiteral("B"), QJSValue(5))); // names compare exactly
        QCOMPARE(pStruct->setValue(0, QJSValue(-1)), pStruct);
        QCOMPARE(pStruct->setValue(2, QJSValue(6)), pStruct);
        // Index 3 is the inner struct, which takes no value of its own; index 4 is past the
        // members; and a struct refuses a single value.
        QVERIFY(!pStruct->setValue(3, QJSValue(1))); // a struct member takes no value of its own
        QVERIFY(!pStruct->setValue(4, QJSValue(1)));
        QVERIFY(!pStruct->setValue(QJSValue(1)));
        // The empty inner struct does not keep the struct from being ready to send.
        QVERIFY(pStruct->isTxValid());
        QCOMPARE(pStruct->getSignalCount(), 4u);
        // a = -1 is sent as ff; the two b members send 05 and 06; the inner struct adds no bytes.
        QCOMPARE(encode(pStruct), bytes("ff 05 06"));
        // 300 does not fit in a Uint8. Refusing it also ends the earlier value, so the struct can
        // no longer send.
        QVERIFY(!pStruct->setValue(QStringLiteral("b"), QJSValue(300)));
        QVERIFY(!pStruct->isTxValid());
        QVERIFY(!pStruct->getSignal(QStringLiteral("x")));
    }

    void cloneStruct()
    {
        TranslatorFixture f;
        // Field size 1 with offset 1, little-endian order and hex output.
        TranslatorSignalUserStruct* pStruct = createStruct(f.translator, "Int8 a; Int16 b", 1, 1, "le hex");
        pStruct->setValue(0, QJSValue(1));
        pStruct->setValue(1, QJSValue(2));
        TranslatorNode parent(QStringLiteral("parent"));
        auto* pClone = static_cast<TranslatorSignalUserStruct*>(pStruct->clone(&parent));
        QCOMPARE(pClone->getSignalCount(), 2u);
        // Members are cloned into the clone's own tree, and the clone joins parent as its one
        // child.
        QCOMPARE(pClone->treeItem()->children().size(), 2);
        QCOMPARE(parent.children().size(), 1);
        QVERIFY(!pClone->isTxValid());
        QString strTo;
        int iPos = 0;
        QVERIFY(pClone->translate(encode(pStruct), strTo, iPos));
        // The hex setting gives two digits for the 1-byte field: 04 = 1 offset byte + a + two
        // bytes of b.
        QCOMPARE(strTo, QStringLiteral("s(StructLength=04,a=1,b=2)"));
        QVERIFY(pClone->valueHasChanged());
        // copyValue makes the received values the ones the clone sends, so its bytes match the
        // source's.
        pClone->copyValue();
        QCOMPARE(encode(pClone), encode(pStruct));
    }

    // Structs inside an array inside a struct, three levels.
    void nested()
    {
        TranslatorFixture f;
        TranslatorSignalUserStruct* pOuter = createStruct(f.translator, "Uint8 n", 1);
        auto* pArray = static_cast<TranslatorSignalUserArray*>(f.translator.createArray(QStringLiteral("t")));
        pArray->setLengthFieldLength(1);
        auto* pRecord = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("r")));
        pRecord->append(f.translator.createInt8(QStringLiteral("x")));
        pRecord->append(f.translator.createInt8(QStringLiteral("y")));
        pArray->setSignal(pRecord);
        pOuter->append(pArray);
        QString strTo;
        int iPos = 0;
        // The outer field 06 covers n (1 byte) plus the array field (1 byte) plus 4 data bytes.
        // The array field 04 holds two 2-byte records, so reading ends at 7 and ff is left.
        QVERIFY(pOuter->translate(bytes("06 02 04 01 02 03 04 ff"), strTo, iPos));
        QCOMPARE(strTo, QStringLiteral("s(StructLength=6,n=2,t(ArrayLength=4,t[0](r(x=1,y=2)),t[1](r(x=3,y=4))))"));
        QCOMPARE(iPos, 7);
        pOuter->copyValue();
        // The array is told to send two elements, so the bytes sent equal the 7 bytes read.
        pArray->setTxDimension(2);
        QCOMPARE(encode(pOuter), bytes("06 02 04 01 02 03 04"));
    }

    // Nesting is bounded: built from the inside out or from the outside in, the append past the bound is refused
    // when it is made, long before the walks could run out of stack.
    void deepNesting()
    {
        // kLevels is only a ceiling: each loop stops at the first refused append.
        constexpr int kLevels = 30000;
        {
            TranslatorFixture f;
            TranslatorSignal* pInner = f.translator.createInt8(QStringLiteral("x"));
            int iRefused = -1;
            // Each new struct wraps the chain built so far, so iteration i adds the (i+1)th struct
            // level.
            for (int i = 0; i < kLevels && iRefused < 0; ++i) {
                auto* pStruct = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("s")));
                if (!pStruct->append(pInner))
                    iRefused = i;
                pInner = pStruct;
            }
            QCOMPARE(iRefused, TranslatorSignalUserContainer::kMaxNesting);
            // The trace gives the bound as 64 levels; the joined trace list is printed if it is
            // missing.
            QVERIFY2(f.owner.m_lTraces.contains(QStringLiteral(
                         "TranslatorSignalUserStruct::append: Struct s: nested deeper than 64 levels!")),
                     qPrintable(f.owner.m_lTraces.join(QLatin1Char('\n'))));
        }
        // Built from the outside in, the level past the bound is refused as well.
        TranslatorFixture f;
        auto* pOuter = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("s")));
        TranslatorSignalUserStruct* pLast = pOuter;
        int iRefused = -1;
        // The loop starts at 1 because pOuter is already level 0; each accepted struct becomes the
        // next one to append to.
        for (int i = 1; i < kLevels && iRefused < 0; ++i) {
            auto* pStruct = static_cast<TranslatorSignalUserStruct*>(f.translator.createStruct(QStringLiteral("s")));
            if (pLast->append(pStruct))
                pLast = pStruct;
            else
                iRefused = i;
        }
        QCOMPARE(iRefused, TranslatorSignalUserContainer::kMaxNesting);
    }

    // A chain of as many compounds as the bound works in every walk, however it was built; one more level is
    // refused when it is added.
    void nestingBound_data()
    {
        // "order" says how the chain is linked, and "kinds" is the pattern of compound types
        // repeated level by level.
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("kinds"); // s struct, a array, by level from the outermost, repeated
        for (const char* pszOrder : {"outside in", "inside out", "halves joined"}) {
            QTest::addRow("structs, %s", pszOrder) << pszOrder << "s";
            QTest::addRow("arrays, %s", pszOrder) << pszOrder << "a";
            QTest::addRow("arrays and structs, %s", pszOrder) << pszOrder << "as";
        }
    }

    void nestingBound()
    {
        QFETCH(QString, order);
        QFETCH(QString, kinds);
        // Exactly the bound's number of compound levels, so none of the appends below may be
        // refused.
        constexpr int kLevels = TranslatorSignalUserContainer::kMaxNesting;
        TranslatorFixture f;
        auto make = [&](int iLevel) -> TranslatorSignal* {
            if (kinds.at(iLevel % kinds.size()) == QLatin1Char('s'))
                return f.translator.createStruct(QStringLiteral("s"));
            auto* pArray = static_cast<TranslatorSignalUserArray*>(f.translator.createArray(QStringLiteral("t")));
            // Each array holds one element with no length field and sends one, so the whole chain
            // reads and sends a single byte.
            pArray->setLength(1);
            pArray->setTxDimension(1);
            return pArray;
        };
        // Uses append for a struct and setSignal for an array, since the chain mixes both.
        auto put = [](TranslatorSignal* pContainer, TranslatorSignal* pSignal) {
            if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pContainer))
                return pStruct->append(pSignal) != nullptr;
            return static_cast<TranslatorSignalUserArray*>(pContainer)->setSignal(pSignal) != nullptr;
        };
        QList<TranslatorSignal*> lLevels;
        for (int i = 0; i < kLevels; ++i)
            lLevels.append(make(i));
        TranslatorSignal* pValue = f.translator.createInt8(QStringLiteral("x"));
        pValue->setValue(QJSValue(1));
        // "outside in" links all levels from the top down. "inside out" puts the value in first
        // and then links from the bottom up. "halves joined" builds each half on its own and then
        // joins them at kLevels/2.
        const int iJoin = order == QLatin1String("outside in") ? kLevels : order == QLatin1String("inside out") ? 0 : kLevels / 2;
        // Outside in down to the join, inside out up to it, then the two parts joined.
        for (int i = 1; i < iJoin; ++i)
            QVERIFY2(put(lLevels.at(i - 1), lLevels.at(i)), qPrintable(QString::number(i)));
        QVERIFY(put(lLevels.last(), pValue));
        for (int i = kLevels - 1; i > iJoin; --i)
            QVERIFY2(put(lLevels.at(i - 1), lLevels.at(i)), qPrintable(QString::number(i)));
        // Only the halves order needs this last link between the two parts.
        if (iJoin > 0 && iJoin < kLevels)
            QVERIFY(put(lLevels.at(iJoin - 1), lLevels.at(iJoin)));

        TranslatorSignal* pOuter = lLevels.first();
        QString strTo;
        int iPos = 0;
        // Only the 01 is read: the position ends at 1 and the innermost x shows the value 1.
        QVERIFY(pOuter->translate(bytes("01 ff"), strTo, iPos));
        QVERIFY2(strTo.contains(QLatin1String("(x=1)")), qPrintable(strTo));
        QCOMPARE(iPos, 1);
        QCOMPARE(encode(pOuter), bytes("01"));
        // A clone of the whole chain must produce the same text, which checks the clone walk at
        // full depth.
        TranslatorSignal* pClone = pOuter->clone(nullptr);
        QVERIFY(pClone);
        QString strCloneTo;
        iPos = 0;
        QVERIFY(pClone->translate(bytes("01 ff"), strCloneTo, iPos));
        QCOMPARE(strCloneTo, strTo);
        const QString strTooDeep = QStringLiteral("nested deeper than 64 levels!");
        // No trace may report too deep a nesting at exactly the bound.
        QVERIFY2(!f.owner.m_lTraces.join(QLatin1Char('\n')).contains(strTooDeep), qPrintable(f.owner.m_lTraces.join(QLatin1Char('\n'))));

        // One more level, inside the innermost compound or around the outermost, is refused where it is added.
        QVERIFY(!put(lLevels.last(), make(kLevels)));
        // Wrapping the outermost compound, or its clone, in a fresh one is also one level too
        // many.
        QVERIFY(!put(make(0), pOuter));
        QVERIFY(!put(make(0), pClone));
        // Each of the three refusals logs exactly one too-deep trace.
        QCOMPARE(f.owner.m_lTraces.filter(strTooDeep).size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestTranslatorSignalUserStruct)
#include "tst_translatorsignaluserstruct.moc"
