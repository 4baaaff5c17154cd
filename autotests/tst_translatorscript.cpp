/*
 * Drives the translator from JavaScript the way a translator script does, each test on a fresh
 * ScriptFixture. The fixture wires a RecordingTranslatorOwner, a QJSEngine and a Translator
 * together and publishes the translator as the global "tr". Tests run script text, then read the
 * script's return value or globals and check what the owner recorded: sends, callback messages,
 * calls and traces. Several tests feed a recorded payload back through the same translator to show
 * that encoding and decoding agree. Others cover argument overloads, refusals with null, ownership
 * of made objects, and use after the translator is cleared.
 */
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserstring.h"
#include "translation/translatorsignaluserstruct.h"

#include "testfiles.h"
#include "translatortestsupport.h"

#include <QJSEngine>
#include <QTest>

// The translator as a translator script sees it: published as "tr" on a real engine.
class TestTranslatorScript : public QObject
{
    Q_OBJECT

private:
    // One translator bound to one engine and one recording owner. Members are destroyed in reverse
    // order of declaration, so the translator goes first, then the engine, and the owner last.
    struct ScriptFixture
    {
        ScriptFixture()
        {
            // Set before setOwner, so the engine pointer is already in place when the translator
            // is given the owner.
            owner.m_pEngine = &engine;
            translator.setOwner(&owner);
            // An empty file name here; referencesAfterClear calls openScriptFile again from the
            // script after clear() before it builds anew.
            translator.openScriptFile(QString());
            // Every script in this file reaches the translator only through this global, tr.
            engine.globalObject().setProperty(QStringLiteral("tr"), engine.newQObject(&translator));
        }
        // Evaluates strCode; a script error fails the test.
        QJSValue run(const QString& strCode)
        {
            const QJSValue result = engine.evaluate(strCode);
            // The error is only logged here. Callers that must fail on it check isError
            // themselves, as overloads and callbackForms do.
            if (result.isError())
                qWarning() << "script error:" << result.toString();
            return result;
        }
        // Declared first so it is destroyed last, after the translator that was given its address.
        RecordingTranslatorOwner owner;
        QJSEngine engine;
        Translator translator;
    };

private Q_SLOTS:
    void statusScript()
    {
        ScriptFixture f;
        // VORANTIS_TEST_DATA joins the literal at compile time; passing strFile to evaluate makes
        // script errors name that file.
        const QString strFile = QStringLiteral(VORANTIS_TEST_DATA "/translator/status.js");
        const QJSValue result = f.engine.evaluate(QString::fromUtf8(readAll(strFile)), strFile);
        QVERIFY2(!result.isError(), qPrintable(result.toString()));

        // The third text is empty: the script's third translation produced no text.
        QCOMPARE(f.engine.globalObject().property(QStringLiteral("texts")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("Status,Speed=18,Temperature=-2,Flags=000F,Running=1,Trim=-3"),
                              QStringLiteral("Status,Speed=5,Temperature=25,Flags=ABCD,Running=0,Trim=0"),
                              QString()}));
        // The callback found its message through the handle, for both frames.
        QCOMPARE(f.engine.globalObject().property(QStringLiteral("seen")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("Status:18:-2"), QStringLiteral("Status:5:25")}));
        // Two calls match the two frames the callback handled, and no traces means nothing was
        // refused along the way.
        QCOMPARE(f.owner.m_lCalls.size(), 2);
        QVERIFY(f.owner.m_lTraces.isEmpty());

        // Only the running motor got a command.
        QCOMPARE(f.owner.m_lSent.size(), 1);
        const RecordedSend& sent = f.owner.m_lSent.first();
        // Two arguments stand for a send with a target only, as in sendForms, where one target
        // records iArguments 2.
        QCOMPARE(sent.iArguments, 2);
        QCOMPARE(sent.strTarget, QStringLiteral("Motor"));
        QCOMPARE(sent.strPayload, QStringLiteral("02B40000000000003FFFFFFFFFFFFFFFFF"));

        // What was sent decodes again into what the script set.
        const QByteArray aSent = QByteArray::fromHex(sent.strPayload.toLatin1());
        // The bytes go in as Latin-1 text, one character per byte. Serial=18446744073709551615 is
        // 2^64-1, the largest unsigned 64-bit value.
        QCOMPARE(f.translator.translate(QString::fromLatin1(aSent)),
                 QStringLiteral("Command,Id=2,Target=180,Gain=5.000000E-01,Serial=18446744073709551615"));
    }

    // A list of records behind a length field: decoded with names, read by name and index, answered with a
    // list set by name and index.
    void recordsScript()
    {
        ScriptFixture f;
        const QString strFile = QStringLiteral(VORANTIS_TEST_DATA "/translator/records.js");
        const QJSValue result = f.engine.evaluate(QString::fromUtf8(readAll(strFile)), strFile);
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        const QJSValue global = f.engine.globalObject();

        // ArrayLength=16 beside two records, and 0 beside none, shows that the length field is
        // reported as read, not as a record count.
        QCOMPARE(global.property(QStringLiteral("texts")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("Report,Id=16,Records(ArrayLength=16,Records[0](Record(Channel=1,Mode=On,"
                                             "Label=A)),Records[1](Record(Channel=2,Mode=Fault,Label=BC)))"),
                              QStringLiteral("Report,Id=16,Records(ArrayLength=0,)"), QString()}));
        QCOMPARE(global.property(QStringLiteral("seen")).toVariant().toStringList(),
                 (QStringList{QStringLiteral("1:On:A"), QStringLiteral("2:Fault:BC")}));
        QCOMPARE(global.property(QStringLiteral("counts")).toVariant().toList(), (QVariantList{2, 2, true}));
        // A refusal reaches the script as null and the owner as a trace, so the null here and the
        // two traces below are checked together.
        QVERIFY(global.property(QStringLiteral("refusedType")).isNull());
        QVERIFY(f.owner.m_lTraces.contains(QStringLiteral("TranslatorSignalUserString::setStringType: String Spare: Unknown type!")));
        QVERIFY(f.owner.m_lTraces.contains(
            QStringLiteral("TranslatorSignalUserArray::translate: Array Records: Error on translating signal Record[1]!")));

        // The number 3 reached the string as its type.
        auto* pRecords = qobject_cast<TranslatorSignalUserArray*>(
            f.translator.getProtocol(QStringLiteral("Logger"))->findMessage(QStringLiteral("10"))->getSignal(QStringLiteral("Records")));
        // qobject_cast gives null for a wrong kind, so each result is verified before the next
        // dereference.
        QVERIFY(pRecords);
        auto* pRecord = qobject_cast<TranslatorSignalUserStruct*>(pRecords->getSignal(1));
        QVERIFY(pRecord);
        auto* pLabel = qobject_cast<TranslatorSignalUserString*>(pRecord->getSignal(QStringLiteral("Label")));
        QVERIFY(pLabel);
        QCOMPARE(pLabel->stringType(), TranslatorSignalUserString::ST_UTF16LE);

        // Both replies went to Logger. The first byte of each, 0x20, is 32, the Id that the
        // decoded text below shows.
        QCOMPARE(f.owner.m_lSent.size(), 2);
        QCOMPARE(f.owner.m_lSent.at(0).strTarget, QStringLiteral("Logger"));
        QCOMPARE(f.owner.m_lSent.at(0).strPayload, QStringLiteral("20140001014100210000000002004200430021000000"));
        QCOMPARE(f.owner.m_lSent.at(1).strPayload, QStringLiteral("2000"));
        // What was sent decodes into what the script set.
        const QByteArray aSent = QByteArray::fromHex(f.owner.m_lSent.at(0).strPayload.toLatin1());
        // Settings shows ArrayLength=20 beside two entries, the same pattern as Records above.
        QCOMPARE(f.translator.translate(QString::fromLatin1(aSent)),
                 QStringLiteral("Command,Id=32,Settings(ArrayLength=20,Settings[0](Setting(Channel=1,Mode=On,Label=A!)),"
                                "Settings[1](Setting(Channel=2,Mode=Off,Label=BC!)))"));
    }

    // Numbers from scripts reach the byte-sized settings and the string type unchanged.
    void compositeArguments()
    {
        ScriptFixture f;
        const QJSValue result = f.run(QStringLiteral(R"(
            var s = tr.createString("s", 1);
            var a = tr.createArray("a");
            [s.setStringType(5) === s, s.setStringType(6) === null, s.setStringType(-1) === s,
             a.setLengthFieldLength(4) === a, a.setLengthFieldLength(260) === null, a.setLengthFieldLength(-1) === null,
             a.setSignal(null) === null, tr.createStruct("t").append(null) === null,
             tr.createEnum32("e").append("X", -1).append("Y") !== null, tr.createEnum8("e").append("X", -1) === null,
             tr.createSpace("p", 2).translate(), a.getSignal(0) === null, a.getValue(0) === undefined,
             a.getValue("x") === undefined]
        )"));
        // Refused with null are 6 as a string type, 260 or -1 as a length field length, and -1 in
        // an 8-bit enum, which a 32-bit enum accepts. The two-byte space translates to 2.
        QCOMPARE(result.toVariant().toList(),
                 (QVariantList{true, true, true, true, true, true, true, true, true, true, 2, true, true, true}));
    }

    void overloads()
    {
        ScriptFixture f;
        const QJSValue result = f.run(QStringLiteral(R"(
            var p = tr.createProtocol("P", "0");
            var q = tr.createProtocol("Q", 4, "1-2");
            var byNumber = tr.createMessage("N", 0x123);
            var byText = tr.createMessage("T", "0A");
            var s = tr.createUint16("s");
            var o = tr.createUint8("o", 3);
            byText.append(s).append(o);
            [p.getName(), q.getName(), byNumber.getName(), byText.getName(),
             byText.getSignal(0).getName(), byText.getSignal("o").getName(), String(byText.getSignal(2)),
             String(o.translate()), String(o.setValue(1).translate()), String(s.isBigEndian()),
             String(byText.setLittleEndian().isLittleEndian()), String(s.isLittleEndian()),
             String(s.setHex().isHex()), String(s.setDecimal().isDecimal()),
             String(p.append(byText) === p), String(byText.getProtocol() === p),
             String(tr.getProtocol("Q") === q), String(tr.getProtocol("nope")),
             String(p.getMessageById("0a") === byText), String(p.getMessage("T") === byText),
             String(tr.extractSignal("T,s=1,o=2", "o")), String(tr.extractSignal("T", "o"))]
        )"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // o.translate() gives "0" before setValue(1) and "4" after. getMessageById finds id "0A"
        // from "0a", and extractSignal gives undefined when the text lacks the signal.
        QCOMPARE(result.toVariant().toStringList(),
                 (QStringList{"P", "Q", "N", "T", "s", "o", "null", "0", "4", "true", "true", "true", "true", "true",
                              "true", "true", "true", "null", "true", "true", "2", "undefined"}));
        // A number picks the numeric overload, a text the text one.
        QCOMPARE(f.translator.messages().at(0)->getName(), QStringLiteral("N"));
        // 0x123 is 291, yet the id reads "123": the numeric form is stored as hex text.
        QCOMPARE(f.translator.messages().at(0)->messageId(), QStringLiteral("123"));
        QCOMPARE(f.translator.messages().at(1)->messageId(), QStringLiteral("0A"));
        // byNumber is still defined here: globals from one evaluate stay in the engine for the
        // next.
        QCOMPARE(f.run(QStringLiteral("byNumber.translate()")).toInt(), 0);
    }

    void callbackForms()
    {
        ScriptFixture f;
        const QJSValue result = f.run(QStringLiteral(R"(
            var m = tr.createMessage("M", 1);
            m.append(tr.createUint8("a", 1));
            tr.createProtocol("P", "0").append(m);
            m.setCallback("Project2", "Sim", "first");
            m.setCallback("Sim", "second");    // keeps the project
            tr.translate("\x01\x05");
            m.setCallback("third");            // a function of this script: no target
            var got = "";
            function third(h) { got = tr.getMessage(h).getSignal("a").getValue(); }
            tr.translate("\x01\x06");
            got;
        )"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // 6 is the second frame's value, which the script function third read through the handle.
        QCOMPARE(result.toInt(), 6);
        QCOMPARE(f.owner.m_lMessages.size(), 1);
        // Only the first translate reached the owner as a message. It carries the two-argument
        // form's payload and target, with the project kept from the three-argument call.
        QCOMPARE(f.owner.m_lMessages.first().m_strPayload, QStringLiteral("second"));
        QCOMPARE(f.owner.m_lMessages.first().m_strTarget, QStringLiteral("Sim"));
        QCOMPARE(f.owner.m_lMessages.first().m_strTargetProject, QStringLiteral("Project2"));
        // The one call matches the one frame that the script-function callback handled.
        QCOMPARE(f.owner.m_lCalls.size(), 1);
    }

    void sendForms()
    {
        ScriptFixture f;
        const QJSValue result = f.run(QStringLiteral(R"(
            var m = tr.createMessage("M", 1);
            m.append(tr.createUint8("a").setValue(0xAB));
            tr.createProtocol("P", "0").append(m);
            m.send("Device");
            m.send("Device", "meta");
            m.send("Bench", "Device", "meta");
        )"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        QCOMPARE(f.owner.m_lSent.size(), 3);
        for (int i = 0; i < 3; ++i) {
            // One, two and three script arguments are recorded as 2, 3 and 4, so iArguments is one
            // more than the script passed.
            QCOMPARE(f.owner.m_lSent.at(i).iArguments, i + 2);
            QCOMPARE(f.owner.m_lSent.at(i).strPayload, QStringLiteral("AB"));
        }
        // With three arguments the first is the project.
        QCOMPARE(f.owner.m_lSent.at(2).strTargetProject, QStringLiteral("Bench"));
    }

    void scriptValuesStayWithTheProgram()
    {
        ScriptFixture f;
        f.run(QStringLiteral(R"(
            var keep = [];
            for (var i = 0; i < 50; ++i) {
                var m = tr.createMessage("M" + i, i);
                m.append(tr.createInt32("v"));
                m.clone();
            }
        )"));
        // Collected before counting, so any made object that the engine owned could already be
        // gone.
        f.engine.collectGarbage();
        // 50 messages plus 50 clones. Each message's one signal comes along with its clone, which
        // gives 100 signals as well.
        QCOMPARE(f.translator.messages().size(), 100);
        QCOMPARE(f.translator.signalList().size(), 100);
        for (TranslatorMessage* pMessage : f.translator.messages())
            QCOMPARE(QJSEngine::objectOwnership(pMessage), QJSEngine::CppOwnership);
        for (TranslatorSignal* pSignal : f.translator.signalList())
            QCOMPARE(QJSEngine::objectOwnership(pSignal), QJSEngine::CppOwnership);
    }

    void cloneSlot()
    {
        ScriptFixture f;
        const QJSValue result = f.run(QStringLiteral(R"(
            var s = tr.createInt16("s", 2).setLittleEndian().suppress();
            var c = s.clone(null);
            [c.getName(), String(c.isLittleEndian()), String(c.isValid()), String(c === s)]
        )"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // The clone keeps the name and byte order but reports isValid false. It is a new object,
        // and the translator lists it beside the original.
        QCOMPARE(result.toVariant().toStringList(), (QStringList{"s", "true", "false", "false"}));
        QCOMPARE(f.translator.signalList().size(), 2);
    }

    // The translator object empties its translator when its catalogue closes; a script may still hold the
    // objects it made.
    void referencesAfterClear()
    {
        ScriptFixture f;
        f.run(QStringLiteral(R"(
            var p = tr.createProtocol("P", "0");
            var m = tr.createMessage("M", 1);
            var s = tr.createUint8("s", 1);
            m.append(s);
            p.append(m);
        )"));
        // Cleared from C++, while the script still holds p, m and s.
        f.translator.clear();
        QVERIFY(f.translator.protocols().isEmpty());
        for (const QString& strCall : {QStringLiteral("m.getName()"), QStringLiteral("s.setValue(1)"),
                                       QStringLiteral("p.append(m)"), QStringLiteral("m.send('Device')")}) {
            const QJSValue result = f.engine.evaluate(strCall);
            // Each call on an object made before clear() raises a script error instead of
            // returning a value.
            QVERIFY2(result.isError(), qPrintable(strCall));
        }
        // The script builds anew.
        const QJSValue result = f.run(QStringLiteral(R"(
            tr.openScriptFile("again.js");
            p = tr.createProtocol("P", "0");
            m = tr.createMessage("M", 1);
            m.append(tr.createUint8("s", 1));
            p.append(m);
            tr.translate("\x01\x07");
        )"));
        // tr.translate returns the decoded text. m_lSent stays empty because this script never
        // calls send.
        QCOMPARE(result.toString(), QStringLiteral("M,s=7"));
        QVERIFY(f.owner.m_lSent.isEmpty());
    }

    void badScriptArguments()
    {
        ScriptFixture f;
        // Missing objects and objects of the wrong kind (the engine passes those as null) are refused with null.
        const QJSValue result = f.run(QStringLiteral(R"(
            var p = tr.createProtocol("P", "0");
            var m = tr.createMessage("M", 1);
            var wrongKind = false;
            try { wrongKind = String(p.append(p)) + String(m.append(m)) + String(m.append(p)); } catch (e) { wrongKind = true; }
            [String(wrongKind), String(p.append(null)), String(m.append(null)), String(tr.getMessage("abc")),
             String(tr.getMessage(String(12345))), String(m.getSignal(7)), tr.translate("")]
        )"));
        QVERIFY2(!result.isError(), qPrintable(result.toString()));
        // wrongKind became "nullnullnull", so the wrong kinds were refused with null rather than
        // thrown. An empty frame translates to an empty string.
        QCOMPARE(result.toVariant().toStringList(), (QStringList{"nullnullnull", "null", "null", "null", "null", "null", ""}));
    }
};

// Runs the slots in declaration order under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestTranslatorScript)
#include "tst_translatorscript.moc"
