/*
 * Checks how a TranslatorMessage turns its signals' values into a byte frame and hands that frame
 * to the translator's owner through send. Each test builds a TranslatorFixture, creates a message
 * from a signal list, sets values through QJSEngine or QJSValue, usually appends the message to a
 * protocol, and then compares translate()'s length with what the fixture's owner recorded in
 * m_lSent and m_lTraces. In these tests a frame is sent only when the message belongs to a
 * protocol and every signal encodes; otherwise the owner records nothing.
 */
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"

#include "translatortestsupport.h"

#include <QTest>

class TestTranslatorTransmit : public QObject
{
    Q_OBJECT

private:
    // Sends with the form of iArguments arguments and returns what reached the owner.
    static void sendWithForm(TranslatorMessage* pMessage, int iArguments)
    {
        // A form of 2 passes only the target, 3 adds metadata, and any other value (4 in the data)
        // puts a target project first.
        if (iArguments == 2)
            pMessage->send(QStringLiteral("Device"));
        else if (iArguments == 3)
            pMessage->send(QStringLiteral("Device"), QStringLiteral("meta"));
        else
            pMessage->send(QStringLiteral("Bench"), QStringLiteral("Device"), QStringLiteral("meta"));
    }

private Q_SLOTS:
    void encodeAndSend_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("signalList");
        QTest::addColumn<QStringList>("values"); // script expressions, one per signal; empty: none set
        QTest::addColumn<bool>("inProtocol");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("payload"); // empty: nothing sent
        struct Case
        {
            const char* pszName;
            const char* pszSignals;
            QStringList lValues;
            bool bInProtocol;
            int iLength;
            const char* pszPayload;
        };
        // In "offset 1" one zero byte comes before a, giving "0012" and length 2. In "two offsets"
        // two zero bytes lie between a and b, giving "AB0000CD". Big-endian is the default: 0x1234
        // is "1234", while the le copy is "3412" and -2 as an le Int32 is "FEFFFFFF". 256 does not
        // fit a Uint8, so the "refused value" case encodes nothing.
        const QList<Case> lCases{
            {"offset 1", "Uint8 a 1", {"0x12"}, true, 2, "0012"},
            {"value not set", "Uint8 a 1", {}, true, 0, ""},
            {"not in a protocol", "Uint8 a 1", {"0x12"}, false, 2, ""},
            {"two offsets", "Uint8 a; Uint8 b 2", {"0xAB", "0xCD"}, true, 4, "AB0000CD"},
            {"no signals", "", {}, true, 0, ""},
            {"second not set", "Uint8 a; Uint8 b", {"1"}, true, 0, ""},
            {"refused value", "Uint8 a", {"256"}, true, 0, ""},
            {"byte orders", "Uint16 a; Uint16 b 0 le; Int32 c 0 le", {"0x1234", "0x1234", "-2"}, true, 8,
             "12343412FEFFFFFF"},
            {"every type", "Bool a; Int8 b; Int64 c; Float32 d; Float64 e; Uint32 f; Uint64 g",
             {"true", "-1", "3000000000", "1.5", "-2", "0xDEADBEEF", "4294967296"}, true, 34,
             "01FF00000000B2D05E003FC00000C000000000000000DEADBEEF0000000100000000"},
            {"offset past the largest frame", "Uint8 a 4294967295", {"1"}, true, 0, ""},
        };
        // Every case runs once per send form, so the table holds 30 rows.
        for (int iForm : {2, 3, 4}) {
            for (const Case& c : lCases) {
                QTest::addRow("%s, %d arguments", c.pszName, iForm)
                    << iForm << QString::fromLatin1(c.pszSignals) << c.lValues << c.bInProtocol << c.iLength
                    << QString::fromLatin1(c.pszPayload);
            }
        }
    }

    void encodeAndSend()
    {
        QFETCH(int, form);
        QFETCH(QString, signalList);
        QFETCH(QStringList, values);
        QFETCH(bool, inProtocol);
        QFETCH(int, length);
        QFETCH(QString, payload);
        TranslatorFixture f;
        QJSEngine engine;
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"), signalList);
        // Only the first values.size() signals get a value; in "second not set" b keeps none, so
        // translate() gives 0.
        for (int i = 0; i < values.size(); ++i)
            pMessage->getSignal(uint(i))->setValue(engine.evaluate(values.at(i)));
        if (inProtocol)
            f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        // The length does not depend on the protocol: "not in a protocol" still encodes 2 bytes
        // but sends nothing.
        QCOMPARE(pMessage->translate(), length);
        sendWithForm(pMessage, form);
        if (payload.isEmpty()) {
            QVERIFY(f.owner.m_lSent.isEmpty());
            return;
        }
        QCOMPARE(f.owner.m_lSent.size(), 1);
        const RecordedSend& sent = f.owner.m_lSent.first();
        QCOMPARE(sent.iArguments, form);
        QCOMPARE(sent.strPayload, payload);
        QCOMPARE(sent.strTarget, QStringLiteral("Device"));
        // Form 2 gives no metadata, so the recorded metadata is a null QString, and only form 4
        // records a target project.
        QCOMPARE(sent.strMetadata, form == 2 ? QString() : QStringLiteral("meta"));
        QCOMPARE(sent.strTargetProject, form == 4 ? QStringLiteral("Bench") : QString());
    }

    void failureTraces_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<QStringList>("traces");
        // The trace names only b, the first signal without a value; c is never reached.
        const QString strTrace = QStringLiteral("TranslatorMessage::translate: Message M, translation of signal failed: b");
        QTest::newRow("level 0") << 0 << QStringList();
        QTest::newRow("level 1") << 1 << QStringList{strTrace};
        QTest::newRow("level 2") << 2 << QStringList{strTrace};
    }

    void failureTraces()
    {
        QFETCH(int, verbose);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        TranslatorMessage* pMessage =
            createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 a; Uint8 b; Uint8 c"));
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        pMessage->getSignal(0u)->setValue(QJSValue(1));
        pMessage->getSignal(2u)->setValue(QJSValue(3));
        // The walk stops at b; what a wrote stays in the array.
        QByteArray aTo;
        // The call returns 0, yet the byte a wrote ("01") is left in aTo.
        QCOMPARE(pMessage->translate(aTo), 0);
        QCOMPARE(aTo, bytes("01"));
        pMessage->send(QStringLiteral("Device"));
        QVERIFY(f.owner.m_lSent.isEmpty());
        // send encodes again, so at levels 1 and 2 the same trace appears twice, once from
        // translate and once from send; level 0 records none.
        QCOMPARE(f.owner.m_lTraces, traces + traces);
    }

    void hugeOffsetIsRefused()
    {
        TranslatorFixture f;
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"),
                                                    QStringLiteral("Uint8 a 16777217"));
        pMessage->getSignal(0u)->setValue(QJSValue(1));
        // An offset of 16777217 in front of one byte would need 16777218 bytes, which is more than
        // the largest frame allowed.
        QCOMPARE(pMessage->translate(), 0);
        QCOMPARE(f.owner.m_lTraces,
                 QStringList{QStringLiteral("TranslatorSignal::translate: Signal a: Offset makes the message too long!")});
        // The largest frame still encodes.
        TranslatorMessage* pLargest = createMessage(f.translator, QStringLiteral("L"), QStringLiteral("02"),
                                                    QStringLiteral("Uint8 a 16777215"));
        pLargest->getSignal(0u)->setValue(QJSValue(1));
        // An offset of 16777215 plus the one byte gives exactly 16777216 bytes, the largest frame
        // that still encodes.
        QCOMPARE(pLargest->translate(), 16777216);
    }

    void receiveOnlySignalsEncodeNothing()
    {
        TranslatorFixture f;
        TranslatorMessage* pMessage = f.translator.createMessage(QStringLiteral("M"), 1);
        // Neither signal writes anything, so the message encodes to length 0 and the owner gets no
        // trace and no send.
        pMessage->append(new ReceiveOnlySignal(&f.translator, QStringLiteral("r1")));
        pMessage->append(new ReceiveOnlySignal(&f.translator, QStringLiteral("r2")));
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        pMessage->getSignal(0u)->setValue(QJSValue(5));
        QCOMPARE(pMessage->translate(), 0);
        pMessage->send(QStringLiteral("Device"));
        QVERIFY(f.owner.m_lSent.isEmpty());
        QVERIFY(f.owner.m_lTraces.isEmpty());
    }

    // Without a TranslatorFixture there is no owner; the test passes as long as none of the three
    // send forms fails.
    void withoutOwner()
    {
        Translator translator;
        TranslatorMessage* pMessage =
            createMessage(translator, QStringLiteral("M"), QStringLiteral("01"), QStringLiteral("Uint8 a"));
        translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        pMessage->getSignal(0u)->setValue(QJSValue(7));
        QCOMPARE(pMessage->translate(), 1);
        pMessage->send(QStringLiteral("Device"));
        pMessage->send(QStringLiteral("Device"), QStringLiteral("meta"));
        pMessage->send(QStringLiteral("P"), QStringLiteral("Device"), QStringLiteral("meta"));
    }

    void copyValuesThenSend()
    {
        TranslatorFixture f;
        TranslatorMessage* pMessage = createMessage(f.translator, QStringLiteral("M"), QStringLiteral("01"),
                                                    QStringLiteral("Uint8 id; Int16 t le; Uint8 never"));
        f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"))->append(pMessage);
        // The received bytes give id=1 and t=-2 (0xFEFF read little-endian); no byte is left for
        // never.
        QCOMPARE(f.translator.translate(QStringLiteral("\x01\xfe\xff")), QStringLiteral("M,id=1,t=-2"));
        // The third signal never received a value, so the copied message cannot be sent.
        QCOMPARE(pMessage->copyValues(), pMessage);
        // copyValues returns the message itself, and never stays invalid for sending.
        QVERIFY(!pMessage->getSignal(2u)->isTxValid());
        QCOMPARE(pMessage->translate(), 0);
        pMessage->getSignal(2u)->setValue(QJSValue(9));
        // Once never holds 9, send writes t back little-endian, so the payload is 01, FEFF and 09.
        pMessage->send(QStringLiteral("Device"));
        QCOMPARE(f.owner.m_lSent.size(), 1);
        QCOMPARE(f.owner.m_lSent.first().strPayload, QStringLiteral("01FEFF09"));
    }
};

QTEST_GUILESS_MAIN(TestTranslatorTransmit)
#include "tst_translatortransmit.moc"
