// The filter on a real project: which messages go on in each mode, with expressions from the file and from
// scripts, the list slots scripts call (also from a worker thread), and its dialog with the keys it owns.

#include "formwidgets.h"
#include "messagepathfixture.h"
#include "modaldialogs.h"
#include "testfiles.h"

#include "app/dialogrename.h"
#include "app/settings.h"
#include "viewers/configitemfilterobject.h"
#include "viewers/configurefilterobject.h"

#include <QJSEngine>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>

#include <atomic>
#include <thread>

namespace {

// Modes in the order of the expected-results strings: pass-through OR, pass-through AND, reject OR, reject AND.
struct Mode
{
    const char* pszName;
    bool bPassThrough;
    bool bWireAnd;
};
// Indexed in step with each case's outcome string: character i of that string belongs to mode i.
constexpr Mode g_aModes[] = {
    {"pass OR", true, false}, {"pass AND", true, true}, {"reject OR", false, false}, {"reject AND", false, true}};

// Builds the keys for the filter's group: the two mode flags and one ExpressionN per pattern,
// numbered from 1, so a and b become Expression1 = a and Expression2 = b.
QVariantMap filterKeys(bool bPassThrough, bool bWireAnd, const QStringList& lExpressions)
{
    QVariantMap keys{{QStringLiteral("ModePassThrough"), bPassThrough}, {QStringLiteral("ModeWireAnd"), bWireAnd}};
    for (int i = 0; i < lExpressions.size(); ++i)
        keys.insert(QStringLiteral("Expression%1").arg(i + 1), lExpressions.at(i));
    return keys;
}

// Takes its list by value and returns it reversed, leaving the caller's list as it was.
QStringList reversed(QStringList lList)
{
    std::reverse(lList.begin(), lList.end());
    return lList;
}

// Texts of the list's items in row order, for comparing what the dialog shows.
QStringList listTexts(const QListWidget* pList)
{
    QStringList lTexts;
    for (int i = 0; i < pList->count(); ++i)
        lTexts.append(pList->item(i)->text());
    return lTexts;
}


} // namespace

// All tests share one fixture member; cleanup resets it after each test function, so every test
// opens its own filter afresh.
class TestFilterObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Delegates the one-time set-up to the scene fixture before the first test.
    void initTestCase() { SceneFixture::initTestCase(); }
    void cleanup() { m_fixture.cleanup(); }

    void decision_data();
    void decision();
    void commandsStopResponsesGoBack();
    void invalidPatternIsReportedOnceAndNeverSearched();
    void scriptSlotsByName();
    void scriptEngineCallsTheSlots();
    void stopEmptiesTheScriptListReadKeepsIt();
    void workerThreadChangesTheListWhileMessagesPass();
    void objectValues();
    void pictureSetOnTheSceneSurvives();

    void dialogReadsTheFile();
    void dialogOkRoundTrip();
    void dialogWritesOnlyItsOwnKeys();
    void dialogNewObjectWritesFilter1();
    void dialogKeepsTheOrderOfTwelve();
    void dialogNewAndEditByPrompt_data();
    void dialogNewAndEditByPrompt();
    void dialogGoesWhileItsPromptWaits_data();
    void dialogGoesWhileItsPromptWaits();
    void dialogCancelDiscards_data();
    void dialogCancelDiscards();

private:
    ConfigItemFilterObject* open(const QVariantMap& keys);
    ConfigureFilterObject* openDialog();

    // Fixture typed on the filter class and its item type; object(), deliveries(), sinkMessages(),
    // source() and file() used below all go through it.
    MessagePathFixture<ConfigItemFilterObject, IT_FILTEROBJECT> m_fixture;
};

// Stores the keys under group Filter1 through the fixture, opens and connects the scene and
// returns the filter. A missing filter ends the whole run with qFatal, since every caller
// dereferences the result.
ConfigItemFilterObject* TestFilterObject::open(const QVariantMap& keys)
{
    m_fixture.init(QStringLiteral("FilterObject"), QStringLiteral("Filter1"), keys);
    m_fixture.openAndConnect();
    ConfigItemFilterObject* pFilter = m_fixture.object();
    if (!pFilter)
        qFatal("no filter on the scene");
    return pFilter;
}

ConfigureFilterObject* TestFilterObject::openDialog()
{
    // Opens the dialog through the object's own slot and reads it back from m_pConfigureDialog;
    // qobject_cast yields nullptr when that pointer is null or of another class.
    m_fixture.object()->slotConfigure();
    return qobject_cast<ConfigureFilterObject*>(m_fixture.object()->m_pConfigureDialog);
}

// Each case with the expected outcome in the four modes ("P" passes, "D" is dropped), and each also with its
// expressions in reverse order. The filter's title is "Middle"; its receivers are "Sink" and "Other".
void TestFilterObject::decision_data()
{
    QTest::addColumn<bool>("bPassThrough");
    QTest::addColumn<bool>("bWireAnd");
    QTest::addColumn<QStringList>("lFile");
    QTest::addColumn<QStringList>("lScript");
    QTest::addColumn<QString>("strText");
    QTest::addColumn<QString>("strMetadata");
    QTest::addColumn<QString>("strTarget");
    QTest::addColumn<QStringList>("lExpected");

    struct Case
    {
        const char* pszName;
        QStringList lFile;
        QStringList lScript;
        QString strText;
        QString strMetadata;
        QString strTarget;
        const char* pszOutcomes;
    };
    // A null string: the message carries no target.
    const QString strNone;
    // In "A in both fields, B nowhere" one of two expressions matches, so pass OR passes, pass AND
    // drops, reject OR drops and reject AND passes: PDDP. With no expressions every mode passes;
    // an invalid pattern never matches.
    const Case aCases[] = {
        {"no expressions", {}, {}, QStringLiteral("abc"), QStringLiteral("m"), strNone, "PPPP"},
        {"text only", {QStringLiteral("b+c")}, {}, QStringLiteral("abbc"), QStringLiteral("m"), strNone, "PPDD"},
        {"metadata only", {QStringLiteral("^meta")}, {}, QStringLiteral("abc"), QStringLiteral("meta1"), strNone,
         "PPDD"},
        {"both fields count once", {QStringLiteral("a")}, {}, QStringLiteral("a"), QStringLiteral("a"), strNone,
         "PPDD"},
        {"A in both fields, B nowhere", {QStringLiteral("A"), QStringLiteral("B")}, {}, QStringLiteral("A"),
         QStringLiteral("A"), strNone, "PDDP"},
        {"A and B once each", {QStringLiteral("A"), QStringLiteral("B")}, {}, QStringLiteral("A"),
         QStringLiteral("B"), strNone, "PPDD"},
        {"empty pattern", {QString()}, {}, QStringLiteral("x"), QString(), strNone, "PPDD"},
        {"bytes only with ^$", {QStringLiteral("^$")}, {}, QString(), QString(), strNone, "PPDD"},
        {"bytes are not searched", {QStringLiteral("ab")}, {}, QString(), QString(), strNone, "DDPP"},
        {"invalid pattern", {QStringLiteral("(")}, {}, QStringLiteral("("), QStringLiteral("("), strNone, "DDPP"},
        {"invalid pattern counts in N", {QStringLiteral("("), QStringLiteral("a")}, {}, QStringLiteral("a"),
         QString(), strNone, "PDDP"},
        {"N = 3, all match", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")},
         QStringLiteral("abc"), QString(), strNone, "PPDD"},
        {"N = 3, two match", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")},
         QStringLiteral("ab"), QString(), strNone, "PDDP"},
        {"N = 3, script only", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")},
         QStringLiteral("x"), QStringLiteral("c"), strNone, "PDDP"},
        {"N = 3, none", {QStringLiteral("a"), QStringLiteral("b")}, {QStringLiteral("c")}, QStringLiteral("xyz"),
         QString(), strNone, "DDPP"},
        {"target is the title", {QStringLiteral("a")}, {}, QStringLiteral("a"), QString(),
         QStringLiteral("Middle"), "PPDD"},
        {"another target", {QStringLiteral("a")}, {}, QStringLiteral("a"), QString(), QStringLiteral("Other"),
         "PPDD"},
        {"script expressions alone", {}, {QStringLiteral("^x"), QStringLiteral("y$")}, QStringLiteral("xay"),
         QString(), strNone, "PPDD"},
    };
    for (const Case& c : aCases) {
        for (int iMode = 0; iMode < 4; ++iMode) {
            const Mode& mode = g_aModes[iMode];
            const bool bPasses = c.pszOutcomes[iMode] == 'P';
            QStringList lExpected;
            // A message aimed at Other reaches only Other; with no target, or with the filter's
            // own title as target, both receivers get it.
            if (bPasses && c.strTarget == QLatin1String("Other"))
                lExpected = {QStringLiteral("Other=message:%1>Other").arg(c.strText)};
            else if (bPasses)
                lExpected = {QStringLiteral("Sink=message:%1>").arg(c.strText),
                             QStringLiteral("Other=message:%1>").arg(c.strText)};
            // Each case runs again with its expressions reversed and the same expectation, so the
            // decision must not depend on their order.
            for (bool bReverse : {false, true}) {
                QTest::addRow("%s, %s%s", c.pszName, mode.pszName, bReverse ? ", reversed" : "")
                    << mode.bPassThrough << mode.bWireAnd << (bReverse ? reversed(c.lFile) : c.lFile)
                    << (bReverse ? reversed(c.lScript) : c.lScript) << c.strText << c.strMetadata << c.strTarget
                    << lExpected;
            }
        }
    }
}

void TestFilterObject::decision()
{
    QFETCH(bool, bPassThrough);
    QFETCH(bool, bWireAnd);
    QFETCH(QStringList, lFile);
    QFETCH(QStringList, lScript);
    QFETCH(QString, strText);
    QFETCH(QString, strMetadata);
    QFETCH(QString, strTarget);
    QFETCH(QStringList, lExpected);

    ConfigItemFilterObject* pFilter = open(filterKeys(bPassThrough, bWireAnd, lFile));
    // Script expressions are appended after the file is read; the check that follows shows
    // m_lExpressions keeps only the file's, the script's being held apart.
    for (const QString& strPattern : lScript)
        pFilter->append(strPattern);
    QCOMPARE(pFilter->m_lExpressions.size(), lFile.size());

    // Text and metadata are the two fields searched; an empty target leaves the message
    // unaddressed.
    Message msg(QStringLiteral("Source"), strTarget, QDateTime::currentDateTime(), strText, strMetadata);
    // An empty text gets a three-byte payload holding "ab" and a zero byte, for the cases showing
    // that the payload is never searched.
    if (strText.isEmpty())
        msg.m_baPayload = QByteArray("ab\0", 3);
    pFilter->receiveMessage(msg);
    // Deliveries are compared as a whole, so an extra or a missing receiver fails the row.
    QCOMPARE(m_fixture.deliveries(), lExpected);
    // Nothing else of the message changes on the way.
    for (const Message& received : m_fixture.sinkMessages()) {
        // The received copies must keep every field other than the path intact.
        QCOMPARE(received.m_strMetadata, strMetadata);
        QCOMPARE(received.m_baPayload, msg.m_baPayload);
        QCOMPARE(received.m_tTimestamp, msg.m_tTimestamp);
        QCOMPARE(received.m_strSource, msg.m_strSource);
    }
}

void TestFilterObject::commandsStopResponsesGoBack()
{
    // A filter that would let everything through.
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral(".*")}));
    const Message command(QStringLiteral("Source"), QString(), QDateTime::currentDateTime(), QStringLiteral("cmd"),
                          QStringLiteral("log"));
    // Sent both ways a command can arrive; neither may reach a receiver or come back to the
    // source.
    pFilter->receiveCommand(command);
    pFilter->processCommand(command);
    QVERIFY(m_fixture.deliveries().isEmpty());
    QVERIFY(m_fixture.source()->m_lReceived.isEmpty());

    // Rejected as a message, still a response: responses are not filtered.
    Message response(QStringLiteral("Sink"), QString(), QDateTime::currentDateTime(), QStringLiteral("answer"),
                     QStringLiteral("meta"));
    response.m_baPayload = QByteArray("\x01\x02", 2);
    // Metadata, payload and source must reach the source unchanged, and no receiver sees the
    // response.
    pFilter->receiveResponse(response);
    QCOMPARE(m_fixture.source()->m_lReceived, QStringList({QStringLiteral("response:answer")}));
    const Message back = m_fixture.source()->m_lReceivedMessages.constFirst();
    QCOMPARE(back.m_strMetadata, response.m_strMetadata);
    QCOMPARE(back.m_baPayload, response.m_baPayload);
    QCOMPARE(back.m_strSource, response.m_strSource);
    QVERIFY(m_fixture.deliveries().isEmpty());
}

void TestFilterObject::invalidPatternIsReportedOnceAndNeverSearched()
{
    // Once at reading; none of the messages below adds a line of Qt's own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("readSettings: invalid regular expression \"\\(\"")));
    ConfigItemFilterObject* pFilter = open(filterKeys(false, false, {QStringLiteral("(")}));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("append: invalid regular expression \"\\[\"")));
    pFilter->append(QStringLiteral("["));
    // Named as typed, "%1" and all.
    QTest::ignoreMessage(QtWarningMsg, "ConfigItemFilterObject::append: invalid regular expression \"%1(\" "
                                       "(missing closing parenthesis at offset 3); it never matches");
    pFilter->append(QStringLiteral("%1("));
    // From here any warning at all fails the test, so filtering with the invalid patterns must
    // print nothing.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    for (int i = 0; i < 3; ++i)
        pFilter->receiveMessage(Message(QStringLiteral("Source"), QString(), QDateTime(), QStringLiteral("(["),
                                        QStringLiteral("[")));
    QCOMPARE(m_fixture.deliveries().size(), 6); // a reject filter: nothing matched, all went on
    // The invalid script patterns stay in the list in their order, two of them, "[" first.
    QCOMPARE(pFilter->length(), 2);
    QCOMPARE(pFilter->get(0), QStringLiteral("["));
}

void TestFilterObject::scriptSlotsByName()
{
    ConfigItemFilterObject* pFilter = open(QVariantMap());
    // Calls a slot by name as a script would; the QVERIFY returns from the lambda only, with the
    // failure recorded.
    auto call = [pFilter](const char* pszSlot, auto... args) {
        QVERIFY(QMetaObject::invokeMethod(pFilter, pszSlot, Qt::DirectConnection, args...));
    };
    int iLength = -1;
    QString strGot;
    call("append", Q_ARG(QString, QStringLiteral("one")));
    call("append", Q_ARG(QString, QStringLiteral("two")));
    call("append", Q_ARG(QString, QStringLiteral("three")));
    call("length", Q_RETURN_ARG(int, iLength));
    QCOMPARE(iLength, 3);
    call("get", Q_RETURN_ARG(QString, strGot), Q_ARG(int, 1));
    QCOMPARE(strGot, QStringLiteral("two"));
    // Out-of-range indices on both sides give a null string; strGot is set first so that the call
    // has to overwrite it.
    for (int iIndex : {-1, 3, 1000}) {
        strGot = QStringLiteral("unset");
        call("get", Q_RETURN_ARG(QString, strGot), Q_ARG(int, iIndex));
        QCOMPARE(strGot, QString());
    }
    call("remove", Q_ARG(int, 3)); // remove(length()): nothing
    call("remove", Q_ARG(int, -1));
    QCOMPARE(pFilter->length(), 3);
    // Removing row 0 shifts the rest down by one.
    call("remove", Q_ARG(int, 0));
    QCOMPARE(pFilter->get(0), QStringLiteral("two"));
    QCOMPARE(pFilter->get(1), QStringLiteral("three"));
    call("clear");
    call("length", Q_RETURN_ARG(int, iLength));
    QCOMPARE(iLength, 0);
    // The file's expressions are out of the slots' reach.
    QVERIFY(pFilter->m_lExpressions.isEmpty());
}

// As a script sees the filter: its slots through a real engine, and what the script appends filters messages.
void TestFilterObject::scriptEngineCallsTheSlots()
{
    // Pass AND, with the file's expression ^a.
    ConfigItemFilterObject* pFilter = open(filterKeys(true, true, {QStringLiteral("^a")}));
    QJSEngine engine;
    // C++ ownership keeps the engine's garbage collector from deleting the filter, which the
    // fixture owns.
    QJSEngine::setObjectOwnership(pFilter, QJSEngine::CppOwnership);
    engine.globalObject().setProperty(QStringLiteral("filter"), engine.newQObject(pFilter));
    // The script appends b$ and x, then removes the last, leaving one script expression; get(-1)
    // and get(5) join as empty fields, hence 1|b$||.
    const QJSValue result = engine.evaluate(QStringLiteral(
        "filter.append('b$'); filter.append('x'); filter.remove(filter.length() - 1);"
        "[filter.length(), filter.get(0), filter.get(-1), filter.get(5)].join('|')"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(result.toString(), QStringLiteral("1|b$||"));
    // With ^a and b$ both required, "ab" and "axb" pass, while "a" and "b" each miss one and are
    // dropped.
    for (const char* pszText : {"ab", "a", "b", "axb"})
        pFilter->receiveMessage(Message(QStringLiteral("S"), QString(), QDateTime(), QLatin1String(pszText), QString()));
    QCOMPARE(m_fixture.deliveries(),
             QStringList({QStringLiteral("Sink=message:ab>"), QStringLiteral("Sink=message:axb>"),
                          QStringLiteral("Other=message:ab>"), QStringLiteral("Other=message:axb>")}));
    engine.evaluate(QStringLiteral("filter.clear()"));
    QCOMPARE(pFilter->length(), 0);
}

void TestFilterObject::stopEmptiesTheScriptListReadKeepsIt()
{
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral("file")}));
    pFilter->append(QStringLiteral("script"));
    // Reading the settings again keeps what the script appended.
    pFilter->readSettings();
    QCOMPARE(pFilter->length(), 1);
    QCOMPARE(pFilter->m_lExpressions.size(), 1);
    // The project's stop reaches the filter as it reaches every object.
    m_fixture.m_scene.m_pProject->stopDevice();
    // Stop empties the script list while the file's single expression stays.
    QCOMPARE(pFilter->length(), 0);
    QCOMPARE(pFilter->m_lExpressions.size(), 1);
}

// The script of a simulation changes the list in its own thread while messages pass in the GUI thread.
void TestFilterObject::workerThreadChangesTheListWhileMessagesPass()
{
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral("^keep")}));
    // Each append writes a debug line; the worker appends as fast as it can.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    int iPassed = 0;
    // Counts the filter's signal per passing message; sender and receiver live in this thread, so
    // each emission is counted before the loop moves on.
    connect(pFilter, &ConfigItem::signalHMessage, this, [&iPassed](const Message&) { ++iPassed; });
    std::atomic<bool> bStop{false};
    std::atomic<int> iRounds{0};
    // The worker changes only the script list; bStop ends it and iRounds counts its rounds.
    std::thread worker([pFilter, &bStop, &iRounds]() {
        while (!bStop.load()) {
            // Never matches the messages below: the outcome stays fixed whatever the list holds.
            pFilter->append(QStringLiteral("^never %1$").arg(iRounds.load()));
            // Dropping the oldest entry keeps the list short.
            if (pFilter->length() > 8)
                pFilter->remove(0);
            (void)pFilter->get(pFilter->length() - 1);
            // Every 64th round empties the list: rounds 63, 127 and so on.
            if (iRounds.fetch_add(1) % 64 == 63)
                pFilter->clear();
        }
    });
    constexpr int iMessages = 100000;
    Message keep(QStringLiteral("Source"), QString(), QDateTime(), QStringLiteral("keep this"), QString());
    Message drop(QStringLiteral("Source"), QString(), QDateTime(), QStringLiteral("drop this"), QString());
    // Even indices send "keep this", which matches ^keep and passes in pass OR; odd ones send
    // "drop this".
    for (int i = 0; i < iMessages; ++i)
        pFilter->receiveMessage(i % 2 ? drop : keep);
    bStop = true;
    worker.join();
    // Restores the default logging rules for the tests that follow.
    QLoggingCategory::setFilterRules(QString());
    // At least one round ran before the stop.
    QVERIFY(iRounds.load() > 0);
    // Emitted once per passing message to the connected receivers as well.
    QCOMPARE(iPassed, iMessages / 2);
    QCOMPARE(m_fixture.deliveries().size(), iMessages); // Sink and Other, each half of them
}

void TestFilterObject::objectValues()
{
    ConfigItemFilterObject* pFilter = open(QVariantMap());
    QCOMPARE(pFilter->m_eItemType, IT_FILTEROBJECT);
    QCOMPARE(pFilter->scale(), 1.0);
    QCOMPARE(pFilter->m_strDefaultPicture, QStringLiteral("./images/filter.png"));
    QVERIFY(pFilter->m_bModePassThrough);
    QVERIFY(!pFilter->m_bModeWireAnd);
    QStringList lTexts;
    // Separators are written as "-" so the toolbar's layout compares as one list.
    for (QAction* pAction : pFilter->m_pToolBar->actions())
        lTexts.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
    QCOMPARE(lTexts, QStringList({QStringLiteral("Configure FilterObject"), QStringLiteral("-"),
                                  QStringLiteral("FilterObject Help")}));
    // Its own meta-object carries the slots scripts call.
    QCOMPARE(QLatin1String(pFilter->metaObject()->className()), QLatin1String("ConfigItemFilterObject"));
    // indexOfSlot takes normalised signatures, so each name carries its argument types.
    for (const char* pszSlot : {"append(QString)", "clear()", "get(int)", "remove(int)", "length()"})
        QVERIFY2(pFilter->metaObject()->indexOfSlot(pszSlot) >= 0, pszSlot);
}

void TestFilterObject::pictureSetOnTheSceneSurvives()
{
    open(QVariantMap());
    m_fixture.checkPictureSurvives();
}

void TestFilterObject::dialogReadsTheFile()
{
    open(filterKeys(false, true, {QStringLiteral("a"), QStringLiteral("b")}));
    ConfigureFilterObject* pDialog = openDialog();
    QVERIFY(pDialog);
    QVERIFY(pDialog->isVisible());
    // The title Middle shows both as window title and in the alias field.
    QCOMPARE(pDialog->windowTitle(), QStringLiteral("Middle"));
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Middle"));
    QVERIFY(!w<QPushButton>(pDialog, QStringLiteral("pushButtonChooseFilter"))->isVisible());
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonRejectFilter"))->isChecked());
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonAndWired"))->isChecked());
    QCOMPARE(listTexts(w<QListWidget>(pDialog, QStringLiteral("listWidgetExpressions"))),
             QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    // Defaults when the keys are gone; each pair stays exclusive.
    Settings(m_fixture.file()).remove(QStringLiteral("Filter1/ModePassThrough"));
    Settings(m_fixture.file()).remove(QStringLiteral("Filter1/ModeWireAnd"));
    // Without the keys the dialog falls back to pass-through and OR, and the other button of each
    // pair is off.
    pDialog->readSettings();
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonPassThroughFilter"))->isChecked());
    QVERIFY(!w<QRadioButton>(pDialog, QStringLiteral("radioButtonRejectFilter"))->isChecked());
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonOrWired"))->isChecked());
    QVERIFY(!w<QRadioButton>(pDialog, QStringLiteral("radioButtonAndWired"))->isChecked());
}

void TestFilterObject::dialogOkRoundTrip()
{
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral("a")}));
    ConfigureFilterObject* pDialog = openDialog();
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Renamed"));
    w<QRadioButton>(pDialog, QStringLiteral("radioButtonRejectFilter"))->setChecked(true);
    w<QRadioButton>(pDialog, QStringLiteral("radioButtonAndWired"))->setChecked(true);
    pDialog->slotAppend(QStringLiteral("b"));
    // OK writes the file and applies it to the object; result 1 is QDialog::Accepted.
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    QCOMPARE(pDialog->result(), 1);
    QVERIFY(!pDialog->isVisible());

    Settings settings(m_fixture.file());
    // The title goes to the item's own group, ConfigItem2, while modes and expressions go to
    // Filter1, the flags stored as text.
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Title")).toString(), QStringLiteral("Renamed"));
    QCOMPARE(settings.value(QStringLiteral("Filter1/ModePassThrough")).toString(), QStringLiteral("false"));
    QCOMPARE(settings.value(QStringLiteral("Filter1/ModeWireAnd")).toString(), QStringLiteral("true"));
    QCOMPARE(settings.value(QStringLiteral("Filter1/Expression2")).toString(), QStringLiteral("b"));
    // The object took it all at once.
    QCOMPARE(pFilter->m_strTitle, QStringLiteral("Renamed"));
    QVERIFY(!pFilter->m_bModePassThrough);
    QVERIFY(pFilter->m_bModeWireAnd);
    QCOMPARE(pFilter->m_lExpressions.size(), 2);
    // Reject AND: only a message holding both is dropped.
    pFilter->receiveMessage(Message(QStringLiteral("S"), QString(), QDateTime(), QStringLiteral("ab"), QString()));
    pFilter->receiveMessage(Message(QStringLiteral("S"), QString(), QDateTime(), QStringLiteral("a"), QString()));
    QCOMPARE(m_fixture.deliveries(),
             QStringList({QStringLiteral("Sink=message:a>"), QStringLiteral("Other=message:a>")}));
}

void TestFilterObject::dialogWritesOnlyItsOwnKeys()
{
    QVariantMap keys = filterKeys(true, false, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    keys.insert(QStringLiteral("Foreign"), QStringLiteral("stays"));
    open(keys);
    ConfigureFilterObject* pDialog = openDialog();
    // Row 1 removes b; row 7 is past the end and changes nothing, as Expression2 = c shows below.
    pDialog->slotDelete(1);
    pDialog->slotDelete(7);
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    // The group keeps its unrelated key Foreign, loses Expression3, and holds nothing else the
    // dialog does not own.
    QCOMPARE(groupKeys(m_fixture.file(), QStringLiteral("Filter1")),
             QStringList({QStringLiteral("Active"), QStringLiteral("Expression1"), QStringLiteral("Expression2"),
                          QStringLiteral("Foreign"), QStringLiteral("ModePassThrough"),
                          QStringLiteral("ModeWireAnd")}));
    QCOMPARE(Settings(m_fixture.file()).value(QStringLiteral("Filter1/Expression2")).toString(), QStringLiteral("c"));

    // A wrong "ItemName" that names the project's own group: that group loses nothing.
    Settings(m_fixture.file()).setValue(QStringLiteral("ConfigItem2/ItemName"), QStringLiteral("Project"));
    const QStringList lProjectKeys = groupKeys(m_fixture.file(), QStringLiteral("Project"));
    QVERIFY(lProjectKeys.contains(QStringLiteral("ProjectName")));
    pDialog->slotDeleteAll();
    pDialog->writeSettings(QString(), QString());
    const QStringList lAfter = groupKeys(m_fixture.file(), QStringLiteral("Project"));
    for (const QString& strKey : lProjectKeys)
        QVERIFY2(lAfter.contains(strKey), qPrintable(strKey));
}

void TestFilterObject::dialogNewObjectWritesFilter1()
{
    // No item name: the object starts without a group of its own.
    m_fixture.init(QStringLiteral("FilterObject"), QString());
    Settings(m_fixture.file()).setValue(QStringLiteral("Filter2/Active"), true); // a free number below it stays free
    m_fixture.openAndConnect();
    ConfigItemFilterObject* pFilter = m_fixture.object();
    QVERIFY(pFilter->m_strItemName.isEmpty());
    ConfigureFilterObject* pDialog = openDialog();
    pDialog->slotAppend(QStringLiteral("new"));
    // OK picks Filter1, the lowest free number, and records it as ItemName both in the item's
    // group and in the object.
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    Settings settings(m_fixture.file());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/ItemName")).toString(), QStringLiteral("Filter1"));
    QCOMPARE(settings.value(QStringLiteral("Filter1/Expression1")).toString(), QStringLiteral("new"));
    QCOMPARE(pFilter->m_strItemName, QStringLiteral("Filter1"));
    QCOMPARE(pFilter->m_lExpressions.size(), 1);
}

void TestFilterObject::dialogKeepsTheOrderOfTwelve()
{
    QStringList lPatterns;
    // Twelve patterns make Expression10 to Expression12 sort before Expression2 as text, so the
    // order p1 to p12 holds only when keys are read by number.
    for (int i = 1; i <= 12; ++i)
        lPatterns.append(QStringLiteral("p%1").arg(i));
    open(filterKeys(true, false, lPatterns));
    QStringList lFilterOrder;
    for (const MessageExpression& expression : m_fixture.object()->m_lExpressions)
        lFilterOrder.append(expression.pattern());
    QCOMPARE(lFilterOrder, lPatterns);
    ConfigureFilterObject* pDialog = openDialog();
    QCOMPARE(listTexts(w<QListWidget>(pDialog, QStringLiteral("listWidgetExpressions"))), lPatterns);
    // OK writes them back under the same numbers.
    w<QPushButton>(pDialog, QStringLiteral("pushButtonOk"))->click();
    Settings settings(m_fixture.file());
    for (int i = 1; i <= 12; ++i)
        QCOMPARE(settings.value(QStringLiteral("Filter1/Expression%1").arg(i)).toString(), lPatterns.at(i - 1));
}

// New appends after the last row whatever row is current; Edit replaces the current row, here b;
// Cancel leaves the list as it was, and OK with an empty field still appends an empty expression.
void TestFilterObject::dialogNewAndEditByPrompt_data()
{
    QTest::addColumn<QString>("strButton");
    QTest::addColumn<bool>("bOk");
    QTest::addColumn<QString>("strTyped");
    QTest::addColumn<QStringList>("lExpected");
    QTest::newRow("New, OK") << "pushButtonNew" << true << "typed" << QStringList({"a", "b", "typed"});
    QTest::newRow("New, OK with nothing typed") << "pushButtonNew" << true << "" << QStringList({"a", "b", ""});
    QTest::newRow("New, Cancel") << "pushButtonNew" << false << "typed" << QStringList({"a", "b"});
    QTest::newRow("Edit, OK") << "pushButtonEdit" << true << "typed" << QStringList({"a", "typed"});
    QTest::newRow("Edit, Cancel") << "pushButtonEdit" << false << "typed" << QStringList({"a", "b"});
}

void TestFilterObject::dialogNewAndEditByPrompt()
{
    QFETCH(QString, strButton);
    QFETCH(bool, bOk);
    QFETCH(QString, strTyped);
    QFETCH(QStringList, lExpected);
    open(filterKeys(true, false, {QStringLiteral("a"), QStringLiteral("b")}));
    ConfigureFilterObject* pDialog = openDialog();
    auto* pList = w<QListWidget>(pDialog, QStringLiteral("listWidgetExpressions"));
    // Row 1 is current, so Edit opens on b.
    pList->setCurrentRow(1);
    const QString strExpectedTitle =
        strButton == QLatin1String("pushButtonNew") ? QStringLiteral("Enter a new expression:") : QStringLiteral("Edit an expression:");
    const QString strExpectedText = strButton == QLatin1String("pushButtonNew") ? QStringLiteral("Empty Filter") : QStringLiteral("b");
    QString strTitle;
    QString strShown;
    // Registered before the click, since the click blocks in the prompt's modal loop; the handler
    // records the title and the preselected text, types strTyped and presses OK or Cancel.
    answerNextModal<DialogRename>([&, bOk, strTyped](DialogRename* pPrompt) {
        strTitle = pPrompt->windowTitle();
        auto* pEdit = w<QLineEdit>(pPrompt, QStringLiteral("lineEditExpression"));
        strShown = pEdit->selectedText();
        pEdit->setText(strTyped);
        w<QPushButton>(pPrompt, bOk ? QStringLiteral("pushButtonOk") : QStringLiteral("pushButtonCancel"))->click();
    });
    w<QPushButton>(pDialog, strButton)->click();
    QCOMPARE(strTitle, strExpectedTitle);
    QCOMPARE(strShown, strExpectedText);
    QCOMPARE(listTexts(pList), lExpected);
}

// The object goes with its configure dialog (its project closes) while the dialog's prompt waits: the prompt goes
// with its parent, and nothing touches either afterwards.
void TestFilterObject::dialogGoesWhileItsPromptWaits_data()
{
    QTest::addColumn<QString>("strButton");
    QTest::newRow("New") << "pushButtonNew";
    QTest::newRow("Edit") << "pushButtonEdit";
}

void TestFilterObject::dialogGoesWhileItsPromptWaits()
{
    QFETCH(QString, strButton);
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral("a"), QStringLiteral("b")}));
    // QPointer turns null when the dialog is deleted, which the checks after the click rely on.
    const QPointer<ConfigureFilterObject> pDialog = openDialog();
    w<QListWidget>(pDialog, QStringLiteral("listWidgetExpressions"))->setCurrentRow(1);
    QPointer<DialogRename> pPromptSeen;
    answerNextModal<DialogRename>([&](DialogRename* pPrompt) {
        pPromptSeen = pPrompt;
        // As the object's destructor does.
        delete std::exchange(pFilter->m_pConfigureDialog, nullptr);
    });
    // The click returns once the prompt's modal loop has ended with its deletion.
    w<QPushButton>(pDialog, strButton)->click();
    QVERIFY(!pDialog);
    QVERIFY(!pPromptSeen);
    // The file keeps Expression2 = b: neither New nor Edit reached it.
    QCOMPARE(Settings(m_fixture.file()).value(QStringLiteral("Filter1/Expression2")).toString(),
             QStringLiteral("b"));
}

void TestFilterObject::dialogCancelDiscards_data()
{
    QTest::addColumn<QString>("strWay");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Escape") << "Escape";
    QTest::newRow("close") << "close";
}

void TestFilterObject::dialogCancelDiscards()
{
    QFETCH(QString, strWay);
    ConfigItemFilterObject* pFilter = open(filterKeys(true, false, {QStringLiteral("a")}));
    const QByteArray baBefore = readAll(m_fixture.file());
    ConfigureFilterObject* pDialog = openDialog();
    // The window must be exposed for the Escape key to reach it.
    QVERIFY(QTest::qWaitForWindowExposed(pDialog));
    w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->setText(QStringLiteral("Edited"));
    w<QRadioButton>(pDialog, QStringLiteral("radioButtonRejectFilter"))->setChecked(true);
    pDialog->slotAppend(QStringLiteral("edited"));
    // Three ways out: the Cancel button, the Escape key, and closing the window.
    if (strWay == QLatin1String("Cancel"))
        w<QPushButton>(pDialog, QStringLiteral("pushButtonCancel"))->click();
    else if (strWay == QLatin1String("Escape"))
        QTest::keyClick(pDialog, Qt::Key_Escape);
    else
        pDialog->close();
    // Result 0 is QDialog::Rejected, and the file is byte for byte as before.
    QCOMPARE(pDialog->result(), 0);
    QCOMPARE(readAll(m_fixture.file()), baBefore);
    // The dialog shows the file again; the object's next write stores nothing of the edits.
    QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditAliasName"))->text(), QStringLiteral("Middle"));
    QVERIFY(w<QRadioButton>(pDialog, QStringLiteral("radioButtonPassThroughFilter"))->isChecked());
    QCOMPARE(listTexts(w<QListWidget>(pDialog, QStringLiteral("listWidgetExpressions"))), QStringList({"a"}));
    // A write by the object itself must carry none of the dialog's edits: title Middle,
    // pass-through, Expression1 alone.
    pFilter->writeSettings();
    Settings settings(m_fixture.file());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Title")).toString(), QStringLiteral("Middle"));
    QCOMPARE(settings.value(QStringLiteral("Filter1/ModePassThrough")).toString(), QStringLiteral("true"));
    QVERIFY(!settings.contains(QStringLiteral("Filter1/Expression2")));
}

// Runs with a full QApplication, which the dialogs and widgets need.
QTEST_MAIN(TestFilterObject)
#include "tst_filterobject.moc"
