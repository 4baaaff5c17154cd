/*
 * Qt Test cases that drive the translator model only through its public calls. A Translator
 * creates protocols, messages and signals, and each protocol finds its messages by a key read from
 * chosen byte positions. Messages hold signals, and each item is shown as a TranslatorNode row.
 * Most cases build a TranslatorFixture whose owner records traces, protocol rows and
 * changed-protocol notices as lists, so whole reports can be compared at once. Each data-driven
 * case pairs a _data slot that fills named columns with a slot that fetches them by the same
 * names, so the test runs once per row.
 */
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatornode.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"

#include "translatortestsupport.h"

#include <QTest>

using Positions = QList<QPair<uint, uint>>;

// QTest runs each private slot as one case, in the order declared; a slot with a _data twin runs
// once for every row of that twin.
class TestTranslatorModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Expects a duplicate protocol name to be refused, with the first protocol still the only row
    // and still the one found by name.
    void createProtocolTwice()
    {
        TranslatorFixture f;
        // The three-argument form takes an offset (here 3) before the position text; the
        // two-argument form used elsewhere takes only the positions.
        TranslatorProtocol* pFirst = f.translator.createProtocol(QStringLiteral("VoCom"), 3, QStringLiteral("4,7-9"));
        QVERIFY(pFirst);
        QCOMPARE(pFirst->getName(), QStringLiteral("VoCom"));
        QCOMPARE(pFirst->offset(), 3u);
        // The refused duplicate is traced even at the default verbose level of 0, which modes
        // shows is the starting level.
        QVERIFY(!f.translator.createProtocol(QStringLiteral("VoCom"), QStringLiteral("0")));
        QCOMPARE(f.owner.m_lTraces, QStringList{QStringLiteral("A protocol \"VoCom\" already exists!")});
        QCOMPARE(f.owner.m_lProtocolItems, QList<TranslatorProtocol*>{pFirst});
        QCOMPARE(f.translator.getProtocol(QStringLiteral("VoCom")), pFirst);
        // Names compare exactly.
        QVERIFY(f.translator.createProtocol(QStringLiteral("vocom"), QStringLiteral("0")));
    }

    // The rows expect the "could not be found" trace from level 1 upward and nothing at level 0,
    // while the lookup itself fails at every level.
    void getProtocolTracesByVerboseLevel_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<QStringList>("traces");
        QTest::newRow("level 0") << 0 << QStringList();
        QTest::newRow("level 1") << 1 << QStringList{QStringLiteral("Protocol \"Nope\" could not be found!")};
        QTest::newRow("level 2") << 2 << QStringList{QStringLiteral("Protocol \"Nope\" could not be found!")};
    }

    void getProtocolTracesByVerboseLevel()
    {
        QFETCH(int, verbose);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        QVERIFY(!f.translator.getProtocol(QStringLiteral("Nope")));
        QCOMPARE(f.owner.m_lTraces, traces);
    }

    // Numeric ids are expected as lower-case hex padded to at least two digits: 5 gives "05", 0
    // gives "00", and 0x123 gives "123", with no padding to an even count. All 64 bits are kept.
    void messageIdText_data()
    {
        QTest::addColumn<qulonglong>("id");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << 5ull << "05";
        QTest::newRow("0") << 0ull << "00";
        QTest::newRow("0x123") << 0x123ull << "123";
        QTest::newRow("0xAB") << 0xABull << "ab";
        QTest::newRow("64 bits") << 0xFEDCBA9876543210ull << "fedcba9876543210";
    }

    void messageIdText()
    {
        QFETCH(qulonglong, id);
        QFETCH(QString, text);
        Translator translator;
        // The message is created from a number here, while the next check passes text; "0123"
        // keeps its leading zero because a text id is not reformatted.
        QCOMPARE(translator.createMessage(QStringLiteral("A"), id)->messageId(), text);
        // A text id stays as it is.
        QCOMPARE(translator.createMessage(QStringLiteral("B"), QStringLiteral("0123"))->messageId(),
                 QStringLiteral("0123"));
    }

    // Parsing rules traced by the rows: each comma-separated entry is a single byte or an
    // inclusive "start-end" range, so 7-9 counts 9-7+1 = 3 bytes. Entries that are not numbers,
    // such as "x" or "5-x", are skipped without affecting later entries. A range whose end is
    // below its start is dropped, so "9-8" vanishes while 2 and 5 remain. Any value above
    // 4294967295 drops its entry, and "-1" is dropped. "1-2-3" is expected to yield only {1, 1}.
    void idPositions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Positions>("positions");
        QTest::newRow("4,7-9") << "4,7-9" << Positions{{4, 1}, {7, 3}};
        QTest::newRow(",x,3") << ",x,3" << Positions{{3, 1}};
        QTest::newRow("9-7 dropped") << "9-7" << Positions{};
        QTest::newRow("9-8 dropped") << "2,9-8,5" << Positions{{2, 1}, {5, 1}};
        QTest::newRow("7-7") << "7-7" << Positions{{7, 1}};
        QTest::newRow("2^32 does not fit") << "4294967296" << Positions{};
        QTest::newRow("2^32-1 fits") << "4294967295" << Positions{{4294967295u, 1}};
        QTest::newRow("range end past 32 bits") << "1-4294967296" << Positions{};
        QTest::newRow("three numbers") << "1-2-3" << Positions{{1, 1}};
        QTest::newRow("range end not a number") << "5-x,6" << Positions{{6, 1}};
        QTest::newRow("negative") << "-1,0" << Positions{{0, 1}};
        QTest::newRow("empty") << "" << Positions{};
        // 2^32 bytes cannot be counted in 32 bits; wrapped to 0 the entry would read nothing and stop no walk.
        QTest::newRow("whole range") << "0-4294967295" << Positions{};
    }

    // The static parser and a created protocol must agree. The protocol also keeps the original
    // text unchanged, even when nothing parses from it.
    void idPositions()
    {
        QFETCH(QString, text);
        QFETCH(Positions, positions);
        QCOMPARE(TranslatorProtocol::parseMessageIdPositions(text), positions);
        Translator translator;
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), text);
        QCOMPARE(pProtocol->messageIdPositions(), text);
        QCOMPARE(pProtocol->messageIdPositionList(), positions);
    }

    // A text id "0A1B" is stored under the key "0a1b", so a lookup in either case finds it.
    void lowerCaseKeys()
    {
        Translator translator;
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), QStringLiteral("0-1"));
        TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("M"), QStringLiteral("0A1B"));
        QCOMPARE(pProtocol->append(pMessage), pProtocol);
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("0a1b")), pMessage);
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("0A1B")), pMessage);
        // With positions 0-1, only the first two bytes form the key, so the trailing ff byte does
        // not show up in "0a1b".
        QCOMPARE(pProtocol->getMessageId(bytes("0a 1b ff")), QStringLiteral("0a1b"));
    }

    // A message that already belongs to one protocol is copied, not moved, when appended to a
    // second. The copy keeps the name, callback, byte order and its own signal copies, and each
    // signal copy points back to the copied message.
    void appendToTwoProtocols()
    {
        TranslatorFixture f;
        TranslatorProtocol* pFirst = f.translator.createProtocol(QStringLiteral("P1"), QStringLiteral("0"));
        TranslatorProtocol* pSecond = f.translator.createProtocol(QStringLiteral("P2"), QStringLiteral("0"));
        TranslatorMessage* pMessage = f.translator.createMessage(QStringLiteral("M"), 1);
        pMessage->append(f.translator.createUint8(QStringLiteral("a")));
        pMessage->setCallback(QStringLiteral("Target"), QStringLiteral("onM"));
        pMessage->setLittleEndian();
        QCOMPARE(pFirst->append(pMessage), pFirst);
        QCOMPARE(pSecond->append(pMessage), pSecond);
        // The original keeps the first protocol as its owner; the second protocol holds only the
        // copy, found under key "01".
        QCOMPARE(pMessage->getProtocol(), pFirst);
        TranslatorMessage* pCopy = pSecond->getMessageById(QStringLiteral("01"));
        QVERIFY(pCopy && pCopy != pMessage);
        QCOMPARE(pCopy->getProtocol(), pSecond);
        QCOMPARE(pCopy->getName(), QStringLiteral("M"));
        QCOMPARE(pCopy->callback(), QStringLiteral("onM"));
        QCOMPARE(pCopy->callbackTarget(), QString()); // the target stays with the original
        QVERIFY(pCopy->isLittleEndian());
        QVERIFY(pCopy->getSignal(0u) && pCopy->getSignal(0u) != pMessage->getSignal(0u));
        QCOMPARE(pCopy->getSignal(0u)->message(), pCopy);
    }

    // A signal that already belongs to a message is copied into the second message with the same
    // offset of 2. The copy is added to the translator's signal list, which appears to be what
    // owns and later deletes it.
    void appendSignalOfAnotherMessage()
    {
        Translator translator;
        TranslatorMessage* pFirst = translator.createMessage(QStringLiteral("A"), 1);
        TranslatorMessage* pSecond = translator.createMessage(QStringLiteral("B"), 2);
        TranslatorSignal* pSignal = translator.createInt16(QStringLiteral("s"), 2);
        QCOMPARE(pFirst->append(pSignal), pFirst);
        QCOMPARE(pSecond->append(pSignal), pSecond);
        QCOMPARE(pFirst->getSignal(0u), pSignal);
        TranslatorSignal* pCopy = pSecond->getSignal(QStringLiteral("s"));
        QVERIFY(pCopy && pCopy != pSignal);
        QCOMPARE(pCopy->message(), pSecond);
        QCOMPARE(pCopy->offset(), 2u);
        QCOMPARE(pSignal->message(), pFirst);
        QVERIFY(translator.signalList().contains(pCopy));
    }

    // ReceiveOnlySignal comes from the test support header; it cannot be copied, so appending it
    // to a second message fails and that message stays empty.
    void receiveOnlySignalsAreNotCopied()
    {
        Translator translator;
        TranslatorMessage* pFirst = translator.createMessage(QStringLiteral("A"), 1);
        TranslatorMessage* pSecond = translator.createMessage(QStringLiteral("B"), 2);
        auto* pSignal = new ReceiveOnlySignal(&translator, QStringLiteral("r"));
        QCOMPARE(pFirst->append(pSignal), pFirst);
        QVERIFY(!pSecond->append(pSignal));
        QVERIFY(pSecond->signalList().isEmpty());
        QCOMPARE(pSignal->translate(), 0);
        QVERIFY(translator.signalList().contains(pSignal)); // the translator deletes it
    }

    // Level 0 expects no trace; level 1 expects exactly one, so the refused null append is never
    // traced and only the name clash is.
    void appendSignalNameTwice_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<int>("traces");
        QTest::newRow("level 0") << 0 << 0;
        QTest::newRow("level 1") << 1 << 1;
    }

    void appendSignalNameTwice()
    {
        QFETCH(int, verbose);
        QFETCH(int, traces);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        TranslatorMessage* pMessage = f.translator.createMessage(QStringLiteral("M"), 1);
        QVERIFY(pMessage->append(f.translator.createUint8(QStringLiteral("a"))));
        // The clash is by name alone: an int32 named "a" is refused next to a uint8 "a", so the
        // message keeps one signal.
        QVERIFY(!pMessage->append(f.translator.createInt32(QStringLiteral("a"))));
        QVERIFY(!pMessage->append(nullptr));
        QCOMPARE(pMessage->signalList().size(), 1);
        QCOMPARE(f.owner.m_lTraces.size(), traces);
        if (traces)
            QCOMPARE(f.owner.m_lTraces.first(),
                     QStringLiteral("TranslatorMessage::append: A signal with that name is already part of Message M: a"));
    }

    // An invalid (null) message is traced at every level, while the three duplicate refusals are
    // traced only from level 1. Each of those traces quotes the id text as it was given, "0A" or
    // "0a", not the stored key.
    void appendMessageFailures_data()
    {
        QTest::addColumn<int>("verbose");
        QTest::addColumn<QStringList>("traces");
        QTest::newRow("level 0") << 0
                                 << QStringList{QStringLiteral("TranslatorProtocol::append: Protocol P: Invalid message!")};
        QTest::newRow("level 1") << 1
                                 << QStringList{QStringLiteral("TranslatorProtocol::append: Protocol P: Invalid message!"),
                                                QStringLiteral("TranslatorProtocol::append: Protocol P already contains messageId 0A!"),
                                                QStringLiteral("TranslatorProtocol::append: Protocol P already contains messageId 0a!"),
                                                QStringLiteral("TranslatorProtocol::append: Protocol P already contains messageId 7!")};
    }

    void appendMessageFailures()
    {
        QFETCH(int, verbose);
        QFETCH(QStringList, traces);
        TranslatorFixture f;
        f.translator.setVerbose(verbose);
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        QVERIFY(!pProtocol->append(nullptr));
        QVERIFY(pProtocol->append(f.translator.createMessage(QStringLiteral("A"), QStringLiteral("0a"))));
        // The same key in another case, by table and by expression.
        QVERIFY(!pProtocol->append(f.translator.createMessage(QStringLiteral("B"), QStringLiteral("0A"))));
        // An expression entry is refused as well, because the id "0a" already sits in the table;
        // the expression text "^0" is not what clashes.
        QVERIFY(!pProtocol->append(f.translator.createMessage(QStringLiteral("C"), QStringLiteral("0a")),
                                   QStringLiteral("^0")));
        // A name that an expression entry has already.
        QVERIFY(pProtocol->append(f.translator.createMessage(QStringLiteral("R"), QStringLiteral("5")),
                                  QStringLiteral("^5")));
        // This refusal is caused by the name R, yet the expected trace quotes the new id 7.
        QVERIFY(!pProtocol->append(f.translator.createMessage(QStringLiteral("R"), QStringLiteral("7")),
                                   QStringLiteral("^7")));
        // The trace list must match in full and in order: the null first, then the refusals for B,
        // C and the second R.
        QCOMPARE(f.owner.m_lTraces, traces);
    }

    // By name, a table message is found silently, while an expression message or a missed name
    // each costs a debug line. QTest fails a case when a message announced by ignoreMessage is not
    // received, so each ignoreMessage also asserts that the line appears.
    void protocolGetMessageByName()
    {
        Translator translator;
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        TranslatorMessage* pTable = translator.createMessage(QStringLiteral("Table"), 1);
        TranslatorMessage* pExpression = translator.createMessage(QStringLiteral("Expr"), 2);
        pProtocol->append(pTable);
        pProtocol->append(pExpression, QStringLiteral("^02"));
        QCOMPARE(pProtocol->getMessage(QStringLiteral("Table")), pTable);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("TranslatorProtocol::getMessage: ")));
        QCOMPARE(pProtocol->getMessage(QStringLiteral("Expr")), pExpression);
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("TranslatorProtocol::getMessage: ")));
        // Names compare exactly, so "table" does not find "Table".
        QVERIFY(!pProtocol->getMessage(QStringLiteral("table")));
    }

    // Expression entries are tried against the key text of an id; "^1a" is anchored at the start,
    // so "1a05" matches and "051a" does not.
    void regExpMessages()
    {
        Translator translator;
        TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), QStringLiteral("0-1"));
        TranslatorMessage* pExpression = translator.createMessage(QStringLiteral("Expr"), QStringLiteral("x"));
        pProtocol->append(pExpression, QStringLiteral("^1a"));
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("1a05")), pExpression);
        // An upper-case id finds the same expression message, just as table lookups accept either
        // case.
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("1A05")), pExpression);
        QVERIFY(!pProtocol->getMessageById(QStringLiteral("051a")));
        // The table wins over an expression that matches the same text.
        TranslatorMessage* pTable = translator.createMessage(QStringLiteral("Table"), QStringLiteral("1a05"));
        pProtocol->append(pTable);
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("1a05")), pTable);
        // An invalid expression is reported once when appended and never matches.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("invalid regular expression")));
        TranslatorMessage* pBroken = translator.createMessage(QStringLiteral("Broken"), QStringLiteral("y"));
        // A broken pattern is still accepted, so append returns the protocol, and the warning is
        // expected only once at this point; no later lookup may match it.
        QVERIFY(pProtocol->append(pBroken, QStringLiteral("(")));
        QVERIFY(!pProtocol->getMessageById(QStringLiteral("(")));
    }

    // Signals are found by zero-based index in append order or by exact name. Any index past the
    // end gives null, up to the largest 32-bit value.
    void getSignal()
    {
        Translator translator;
        TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("M"), 1);
        TranslatorSignal* pA = translator.createUint8(QStringLiteral("a"));
        TranslatorSignal* pB = translator.createBool(QStringLiteral("b"));
        pMessage->append(pA);
        pMessage->append(pB);
        QCOMPARE(pMessage->getSignal(0u), pA);
        QCOMPARE(pMessage->getSignal(1u), pB);
        QVERIFY(!pMessage->getSignal(2u));
        QVERIFY(!pMessage->getSignal(4294967295u));
        QCOMPARE(pMessage->getSignal(QStringLiteral("b")), pB);
        QVERIFY(!pMessage->getSignal(QStringLiteral("B")));
    }

    void byteOrderOfMessageAndSignals()
    {
        Translator translator;
        TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("M"), 1);
        TranslatorSignal* pA = translator.createUint16(QStringLiteral("a"));
        TranslatorSignal* pB = translator.createUint16(QStringLiteral("b"));
        // append returns the message itself, which lets two appends be chained.
        pMessage->append(pA)->append(pB);
        QVERIFY(pMessage->isBigEndian());
        QCOMPARE(pMessage->setLittleEndian(), pMessage);
        // setLittleEndian on the message also switches each signal it holds at that moment.
        QVERIFY(pMessage->isLittleEndian() && pA->isLittleEndian() && pB->isLittleEndian());
        // A signal appended later keeps its own order; one signal changes alone.
        TranslatorSignal* pC = translator.createUint16(QStringLiteral("c"));
        pMessage->append(pC);
        QVERIFY(pC->isBigEndian());
        QCOMPARE(pA->setBigEndian(), pA);
        QVERIFY(pA->isBigEndian() && pB->isLittleEndian());
        pMessage->setBigEndian();
        // setBigEndian on the message reaches every signal it holds, including c, which was added
        // after the earlier switch.
        QVERIFY(pA->isBigEndian() && pB->isBigEndian() && pC->isBigEndian());
    }

    // A new signal is registered with the translator at once but has no message yet. It is
    // big-endian, decimal, not suppressed, not valid, and its value is undefined.
    void newSignalDefaults()
    {
        Translator translator;
        // The cast relies on createInt32 returning a TranslatorSignalUser, which is what gives
        // access to the flags checked below.
        auto* pSignal = static_cast<TranslatorSignalUser*>(translator.createInt32(QStringLiteral("s"), 3));
        QVERIFY(translator.signalList().contains(pSignal));
        QVERIFY(pSignal->isBigEndian());
        QVERIFY(!pSignal->isSuppressed());
        QVERIFY(!pSignal->isValid());
        QVERIFY(!pSignal->isTxValid());
        QVERIFY(!pSignal->valueHasChanged());
        QVERIFY(pSignal->isDecimal());
        QVERIFY(!pSignal->message());
        QCOMPARE(pSignal->translate(), 0);
        QVERIFY(pSignal->getValue().isUndefined());
        QCOMPARE(pSignal->suppress(), pSignal);
        QVERIFY(pSignal->isSuppressed());
        QCOMPARE(pSignal->encourage(), pSignal);
        QVERIFY(!pSignal->isSuppressed());
        QCOMPARE(pSignal->setHex(), pSignal);
        QVERIFY(pSignal->isHex());
        QCOMPARE(pSignal->setDecimal(), pSignal);
        QVERIFY(pSignal->isDecimal());
        int iPos = 0;
        // Reading "x" from text is expected to succeed while leaving the position at 0, so no
        // character is consumed.
        QVERIFY(pSignal->translateFromText(QStringLiteral("x"), iPos));
        QCOMPARE(iPos, 0);
    }

    // A handle string resolves only for a message the translator still holds: direct creations,
    // protocol copies, clones and catalogue messages. Anything else must give null.
    void handles_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("resolves");
        QTest::newRow("created by number") << "created" << true;
        QTest::newRow("created by text") << "createdText" << true;
        QTest::newRow("copy for a second protocol") << "copy" << true;
        QTest::newRow("clone") << "clone" << true;
        QTest::newRow("catalogue message") << "vocom" << true;
        QTest::newRow("garbage") << "garbage" << false;
        QTest::newRow("number with letters") << "12abc" << false;
        QTest::newRow("empty") << "empty" << false;
        QTest::newRow("negative") << "negative" << false;
        QTest::newRow("near a message") << "near" << false;
        QTest::newRow("deleted by clear") << "cleared" << false;
    }

    void handles()
    {
        QFETCH(QString, which);
        QFETCH(bool, resolves);
        Translator translator;
        TranslatorProtocol* pFirst = translator.createProtocol(QStringLiteral("P1"), QStringLiteral("0"));
        TranslatorProtocol* pSecond = translator.createProtocol(QStringLiteral("P2"), QStringLiteral("0"));
        TranslatorMessage* pCreated = translator.createMessage(QStringLiteral("M"), 1);
        pFirst->append(pCreated);
        pSecond->append(pCreated);
        const QHash<QString, TranslatorMessage*> messages{
            {QStringLiteral("created"), pCreated},
            {QStringLiteral("createdText"), translator.createMessage(QStringLiteral("T"), QStringLiteral("07"))},
            {QStringLiteral("copy"), pSecond->getMessageById(QStringLiteral("01"))},
            {QStringLiteral("clone"), pCreated->clone()},
            {QStringLiteral("vocom"),
             translator.createVoComMessageMessage(pFirst, 1, 2, 3, QStringLiteral("A"), QStringLiteral("B"),
                                                  QStringLiteral("C"))},
        };
        // The "empty" row matches no branch below, so it looks up an empty string; the "cleared"
        // row also falls through here and is set afterwards.
        QString strHandle;
        if (messages.contains(which))
            strHandle = Translator::handle(messages.value(which));
        else if (which == QLatin1String("garbage"))
            strHandle = QStringLiteral("abc");
        else if (which == QLatin1String("12abc"))
            strHandle = QStringLiteral("12abc");
        else if (which == QLatin1String("negative"))
            strHandle = QStringLiteral("-") + Translator::handle(pCreated);
        else if (which == QLatin1String("near"))
            strHandle = QString::number(quintptr(pCreated) + 8);
        // The handle is read before clear, so it names a message that has since been deleted;
        // getMessage must not resolve it.
        if (which == QLatin1String("cleared")) {
            strHandle = Translator::handle(pCreated);
            translator.clear();
        }
        TranslatorMessage* pFound = translator.getMessage(strHandle);
        QCOMPARE(pFound != nullptr, resolves);
        if (resolves)
            QCOMPARE(pFound, messages.value(which));
    }

    // Rows trace the "name=value" search. Fields split at commas, semicolons and parentheses,
    // names must match whole and in case, and the first match wins. The value is everything after
    // the first "=", so "a==b" gives "=b". A missing name gives undefined, while an empty value
    // gives an empty string.
    void extractSignal_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QJSValue>("expected");
        const QJSValue undefined(QJSValue::UndefinedValue);
        QTest::newRow("Speed") << "Status,Speed=12,Mode=ON" << "Speed" << QJSValue(QStringLiteral("12"));
        QTest::newRow("missing") << "Status,Speed=12,Mode=ON" << "Gear" << undefined;
        QTest::newRow("brackets") << "Pos(X=1,Y=2)" << "X" << QJSValue(QStringLiteral("1"));
        QTest::newRow("after bracket") << "Pos(X=1,Y=2)" << "Y" << QJSValue(QStringLiteral("2"));
        QTest::newRow("semicolon") << "Msg,a=1;b=2" << "b" << QJSValue(QStringLiteral("2"));
        QTest::newRow("prefix only") << "Msg,ab=1" << "a" << undefined;
        QTest::newRow("first wins") << "a=1,a=2" << "a" << QJSValue(QStringLiteral("1"));
        QTest::newRow("case-sensitive") << "Msg,A=1" << "a" << undefined;
        QTest::newRow("empty value") << "Msg,a=" << "a" << QJSValue(QString());
        QTest::newRow("value with =") << "Msg,a==b" << "a" << QJSValue(QStringLiteral("=b"));
        QTest::newRow("empty text") << "" << "a" << undefined;
    }

    void extractSignal()
    {
        QFETCH(QString, text);
        QFETCH(QString, name);
        QFETCH(QJSValue, expected);
        Translator translator;
        const QJSValue result = translator.extractSignal(text, name);
        // Undefined and string are compared separately from the text, because an undefined
        // QJSValue and an empty string are told apart only by their type flags.
        QCOMPARE(result.isUndefined(), expected.isUndefined());
        QCOMPARE(result.isString(), expected.isString());
        QCOMPARE(result.toString(), expected.toString());
    }

    // Only MODE_NONE and MODE_SCRIPT accept a script file, and NONE turns into SCRIPT once one is
    // opened. The other modes refuse it and keep their mode.
    void modes_data()
    {
        QTest::addColumn<int>("constructed");
        QTest::addColumn<bool>("scriptAccepted");
        QTest::addColumn<int>("afterScript");
        QTest::newRow("none") << int(Translator::MODE_NONE) << true << int(Translator::MODE_SCRIPT);
        QTest::newRow("can") << int(Translator::MODE_CAN) << false << int(Translator::MODE_CAN);
        QTest::newRow("most") << int(Translator::MODE_MOST) << false << int(Translator::MODE_MOST);
        QTest::newRow("vocom") << int(Translator::MODE_VOCOM) << false << int(Translator::MODE_VOCOM);
        QTest::newRow("script") << int(Translator::MODE_SCRIPT) << true << int(Translator::MODE_SCRIPT);
    }

    void modes()
    {
        QFETCH(int, constructed);
        QFETCH(bool, scriptAccepted);
        QFETCH(int, afterScript);
        Translator translator{Translator::mode_e(constructed)};
        QCOMPARE(int(translator.mode()), constructed);
        QCOMPARE(translator.verboseLevel(), 0);
        QCOMPARE(translator.openScriptFile(QStringLiteral("x.js")), scriptAccepted);
        QCOMPARE(int(translator.mode()), afterScript);
        // A second open, even with an empty file name, gives the same answer as the first in every
        // mode.
        QCOMPARE(translator.openScriptFile(QString()), scriptAccepted);
        // acceptsMode(MODE_CAN) is expected true only when the current mode is CAN itself.
        QCOMPARE(translator.acceptsMode(Translator::MODE_CAN), afterScript == Translator::MODE_CAN);
        translator.setVerbose(2);
        translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        // Clearing returns to the construction mode, so another kind of catalogue may load; the level stays.
        translator.clear();
        QCOMPARE(int(translator.mode()), constructed);
        QCOMPARE(translator.verboseLevel(), 2);
        QVERIFY(!translator.getProtocol(QStringLiteral("P")));
    }

    // QMetaType::fromName finds only registered names, so these checks expect the enum and both
    // pointer types to be registered under exactly these spellings.
    void modeEnumIsRegistered()
    {
        Translator translator;
        const QMetaType type = QMetaType::fromName("Translator::mode_e");
        QVERIFY(type.isValid());
        QCOMPARE(type, QMetaType::fromType<Translator::mode_e>());
        QVERIFY(QMetaType::fromName("TranslatorMessage*").isValid());
        QVERIFY(QMetaType::fromName("TranslatorNode*").isValid());
    }

    // clear must delete every protocol, message and signal, as well as the id map filled by
    // insertMessageId. QPointer guards become null when their QObject is destroyed, which is how
    // deletion is observed.
    void clearDeletesEverything()
    {
        TranslatorFixture f;
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        TranslatorMessage* pMessage = f.translator.createMessage(QStringLiteral("M"), 1);
        pMessage->append(f.translator.createUint8(QStringLiteral("a")));
        pProtocol->append(pMessage);
        f.translator.createProtocol(QStringLiteral("Q"), QStringLiteral("0"))->append(pMessage);
        pMessage->clone();
        f.translator.createVoComMessageMessage(pProtocol, 1, 2, 3, QStringLiteral("A"), QStringLiteral("B"),
                                               QStringLiteral("C"));
        f.translator.insertMessageId(5, pMessage);
        QPointer<TranslatorProtocol> pGuardProtocol(pProtocol);
        QList<QPointer<QObject>> lGuards;
        for (TranslatorMessage* p : f.translator.messages())
            lGuards.append(p);
        for (TranslatorSignal* p : f.translator.signalList())
            lGuards.append(p);
        QCOMPARE(f.translator.messages().size(), 4); // the message, its copy for Q, the clone, the catalogue message
        // Three signals: "a" itself and one copy each in the message appended to Q and in the
        // clone; the catalogue message adds none.
        QCOMPARE(f.translator.signalList().size(), 3);
        // Earlier notices are dropped, so that only notices raised by clear itself would be
        // counted.
        f.owner.m_lChangedProtocols.clear();
        f.translator.clear();
        QVERIFY(!pGuardProtocol);
        for (const QPointer<QObject>& p : lGuards)
            QVERIFY(!p);
        QVERIFY(f.translator.messages().isEmpty());
        QVERIFY(f.translator.signalList().isEmpty());
        QVERIFY(f.translator.protocols().isEmpty());
        QVERIFY(!f.translator.messageForId(5));
        // Nobody is told of each row that went.
        QVERIFY(f.owner.m_lChangedProtocols.isEmpty());
    }

    // A catalogue message is named by joining its three texts with dots. Its id is the hex of the
    // three numbers, padded to 2, 4 and 2 digits: 0x12, 0x0401 and 0x0c give "12" + "0401" + "0c"
    // = "1204010c".
    void voComMessage()
    {
        TranslatorFixture f;
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("VoCom"), 3, QStringLiteral("4,7-9"));
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Translator::createVoComMessageMessage:")));
        TranslatorMessage* pMessage = f.translator.createVoComMessageMessage(
            pProtocol, 0x12, 0x0401, 0x0c, QStringLiteral("Amp"), QStringLiteral("Volume"), QStringLiteral("Status"));
        QCOMPARE(pMessage->getName(), QStringLiteral("Amp.Volume.Status"));
        QCOMPARE(pMessage->messageId(), QStringLiteral("1204010c"));
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("1204010c")), pMessage);
        // The protocol indexes the message, but the message names no protocol and adds no row
        // below it.
        QVERIFY(!pMessage->getProtocol());
        QVERIFY(pProtocol->treeItem()->children().isEmpty());
        // The same key again replaces the entry.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Translator::createVoComMessageMessage:")));
        TranslatorMessage* pAgain = f.translator.createVoComMessageMessage(
            pProtocol, 0x12, 0x0401, 0x0c, QStringLiteral("Amp"), QStringLiteral("Volume"), QStringLiteral("Status"));
        // The lookup uses upper-case hex and still finds the replacement, because keys ignore
        // case.
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("1204010C")), pAgain);
        // A small id keeps eight digits as key, and its own id text has at least two.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^Translator::createVoComMessageMessage:")));
        TranslatorMessage* pSmall = f.translator.createVoComMessageMessage(
            pProtocol, 0, 0, 5, QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"));
        QCOMPARE(pSmall->messageId(), QStringLiteral("05"));
        // 0, 0, 5 gives the key "00" + "0000" + "05" = "00000005", while messageId() uses the
        // two-digit form "05".
        QCOMPARE(pProtocol->getMessageById(QStringLiteral("00000005")), pSmall);
    }

    // Each item owns a tree row, and the fixture owner hears about new protocol rows and about
    // changes below a protocol.
    void nodes()
    {
        TranslatorFixture f;
        TranslatorProtocol* pProtocol = f.translator.createProtocol(QStringLiteral("P"), QStringLiteral("0"));
        QCOMPARE(f.owner.m_lProtocolItems, QList<TranslatorProtocol*>{pProtocol});
        TranslatorNode* pProtocolNode = pProtocol->treeItem();
        QCOMPARE(pProtocolNode->text(TranslatorNode::COLUMN_NAME), QStringLiteral("P"));
        QCOMPARE(pProtocolNode->protocol(), pProtocol);

        TranslatorMessage* pMessage = f.translator.createMessage(QStringLiteral("M"), QStringLiteral("0A"));
        pMessage->append(f.translator.createUint8(QStringLiteral("a")));
        // Nothing below a protocol yet: nobody is told.
        QVERIFY(f.owner.m_lChangedProtocols.isEmpty());
        // The function column shows the id as given, "0A", not the lower-case key, and the result
        // column starts empty.
        QCOMPARE(pMessage->treeItem()->text(TranslatorNode::COLUMN_FUNCTION), QStringLiteral("0A"));
        QCOMPARE(pMessage->treeItem()->text(TranslatorNode::COLUMN_RESULT), QString());

        pProtocol->append(pMessage);
        // Appending the message under a protocol raises one notice, and each later signal added to
        // that message raises one more.
        QCOMPARE(f.owner.m_lChangedProtocols, QList<TranslatorProtocol*>{pProtocol});
        pMessage->append(f.translator.createUint8(QStringLiteral("b")));
        QCOMPARE(f.owner.m_lChangedProtocols.size(), 2);

        QCOMPARE(pProtocolNode->children().size(), 1);
        TranslatorNode* pMessageNode = pProtocolNode->children().first();
        QCOMPARE(pMessageNode, pMessage->treeItem());
        QCOMPARE(pMessageNode->text(TranslatorNode::COLUMN_NAME), QStringLiteral("M"));
        QCOMPARE(pMessageNode->children().size(), 2);
        QCOMPARE(pMessageNode->children().at(1)->text(TranslatorNode::COLUMN_NAME), QStringLiteral("b"));

        // A copy's rows: the message below the second protocol, copies of the signals below it.
        TranslatorProtocol* pSecond = f.translator.createProtocol(QStringLiteral("Q"), QStringLiteral("0"));
        pSecond->append(pMessage);
        QCOMPARE(pSecond->treeItem()->children().size(), 1);
        TranslatorNode* pCopyNode = pSecond->treeItem()->children().first();
        QVERIFY(pCopyNode != pMessageNode);
        QCOMPARE(pCopyNode->children().size(), 2);
        QCOMPARE(pCopyNode->protocol(), pSecond);
    }

    // Deleting a node detaches it from its parent and leaves its children alive but parentless;
    // they are not deleted with it. Nodes outside any owner must be deleted by hand, as the last
    // lines do.
    void nodeOutlivesNothing()
    {
        auto* pParent = new TranslatorNode(QStringLiteral("parent"));
        auto* pChild = new TranslatorNode(QStringLiteral("child"));
        auto* pGrandChild = new TranslatorNode(QStringLiteral("grandchild"));
        pParent->appendChild(pChild);
        pChild->appendChild(pGrandChild);
        delete pChild;
        QVERIFY(pParent->children().isEmpty());
        QVERIFY(!pGrandChild->parent());
        pParent->appendChild(pGrandChild);
        QCOMPARE(pGrandChild->parent(), pParent);
        // Moving a node takes it from its former parent.
        auto* pOther = new TranslatorNode(QStringLiteral("other"));
        pOther->appendChild(pGrandChild);
        QVERIFY(pParent->children().isEmpty());
        delete pOther;
        QVERIFY(!pGrandChild->parent());
        delete pGrandChild;
        delete pParent;
    }
};

// QTEST_GUILESS_MAIN runs the cases under a QCoreApplication. The moc include is required because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestTranslatorModel)
#include "tst_translatormodel.moc"
