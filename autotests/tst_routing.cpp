// Routing on one scene: what an object sends reaches its receivers along the lines (untargeted through the
// wiring made when the project connects, targeted directly by title and line state), responses go back to the
// senders, commands never leave the project, and the operations scripts call inspect the connections.

#include "scenefixture.h"
#include "testchildwindow.h"

#include "scene/callbackhost.h"
#include "scene/configline.h"
#include "scene/scriptvalues.h"

#include <QJSEngine>

namespace {

// A panel or test window: runs callbacks while connected.
class CallbackWindow : public TestChildWindow, public CallbackHost
{
public:
    using TestChildWindow::TestChildWindow;

    // Ready only while the test sets the window's connected flag, so a window left unconnected
    // records nothing. callbacksReachConnectedHostsOnly depends on that.
    bool isCallbackReady() const override { return m_bConnected; }
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override
    {
        // Each call becomes one "caller:callback:argument count:names joined by commas:trace"
        // entry, with the trace flag printed as 0 or 1. For example, caller "Sender", callback
        // "onData", two arguments, names a and b and no trace give "Sender:onData:2:a,b:0".
        m_lCalls.append(QStringLiteral("%1:%2:%3:%4:%5")
                            .arg(strCaller, strCallback)
                            .arg(args.size())
                            .arg(argNames.join(QLatin1Char(',')))
                            .arg(bTrace));
    }

    // One entry per callCallback, in call order; an empty list means no callback reached this
    // window.
    QStringList m_lCalls;
};

// An empty project name keeps the message on the scene. The rows that name a project, even the own
// one, show that naming one is not the same as leaving it empty.
Message message(const QString& strTarget, const QString& strTargetProject = QString())
{
    // Source "Sender", payload "hello" and empty metadata; deliveries() shows the payload after
    // the kind, as in "Term=message:hello".
    Message msg(QStringLiteral("Sender"), strTarget, QDateTime::currentDateTime(), QStringLiteral("hello"), QString());
    msg.m_strTargetProject = strTargetProject;
    return msg;
}

} // namespace

// Each test starts from the scene init() writes and opens, so no test depends on what an earlier
// one changed.
class TestRouting : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }
    void init();
    void cleanup() { m_fixture.cleanup(); }

    void sendingAlongTheLines_data();
    void sendingAlongTheLines();
    void lineSwitchedOffWhileConnected();
    void inactiveSenderSendsNothing();
    void disconnectedProjectDeliversOnlyTargetedMessages();
    void responsesGoBackToTheSenders();
    void traceIsACommandToEveryReceiver();
    void countsAndLookups();
    void checkConfigLineKeepsItsExpression();
    void callbacksReachConnectedHostsOnly();
    void scriptsReachObjectsThroughTheConversions();

private:
    // Everything each receiver got, as "title=kind:payload", in receiver order.
    QStringList deliveries() const;
    // Clears every log viewer in the scene, not just the sender's targets, so a later check counts
    // only new sends.
    void clearDeliveries();
    ConfigItem* sender() const { return m_fixture.item(QStringLiteral("ConfigItem2")); }
    // Connects without an explorer: it builds the untargeted wiring, then marks the project
    // connected. sendingAlongTheLines undoes the two steps in the opposite order.
    void connectProject()
    {
        m_fixture.m_pProject->connectConfigItems();
        m_fixture.m_pProject->m_bConnected = true;
    }

    // Owns the project file, the open project and its items for the current test.
    SceneFixture m_fixture;
};

// The sender "Sender" (ConfigItem2) sends to, in this order: an inactive object "Log", "Terminal1" (ConfigItem10)
// over a line that is off, "Term" (ConfigItem1), "Terminal2" and an object titled like the sender itself.
// ConfigItem10's entry comes before ConfigItem1's: a key compared as a pattern would take the wrong entry.
void TestRouting::init()
{
    m_fixture.init();
    const QString strFile = m_fixture.projectFile();
    // A ".inactive" suffix on a target key writes that line switched off. The list order here is
    // the order of m_lTargets and so of deliveries().
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("Sender"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem5"), QStringLiteral("ConfigItem10.inactive"), QStringLiteral("ConfigItem1"),
               QStringLiteral("ConfigItem3"), QStringLiteral("ConfigItem4")});
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Term"), QStringLiteral("LogViewerObject"));
    writeItem(strFile, QStringLiteral("ConfigItem10"), QStringLiteral("Terminal1"), QStringLiteral("LogViewerObject"));
    writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("Terminal2"), QStringLiteral("LogViewerObject"));
    writeItem(strFile, QStringLiteral("ConfigItem4"), QStringLiteral("Sender"), QStringLiteral("LogViewerObject"));
    // The final false writes "Log" as an inactive object, while its line from the sender stays on.
    writeItem(strFile, QStringLiteral("ConfigItem5"), QStringLiteral("Log"), QStringLiteral("LogViewerObject"), {},
              QPointF(), false);
    m_fixture.openProject();
    // All five entries are present whatever the line or object state, so lookups and counts see
    // them all.
    QCOMPARE(sender()->m_lTargets.size(), 5);
}

// Walks the sender's targets in list order (Log, Terminal1, Term, Terminal2, then ConfigItem4
// titled "Sender"). Every target must be a log viewer, since the cast result is dereferenced.
QStringList TestRouting::deliveries() const
{
    QStringList lAll;
    for (ConfigItem* pTarget : sender()->m_lTargets) {
        for (const QString& strReceived : asTestItem<IT_LOGVIEWER>(pTarget)->m_lReceived)
            lAll.append(pTarget->m_strTitle + QLatin1Char('=') + strReceived);
    }
    return lAll;
}

void TestRouting::clearDeliveries()
{
    for (ConfigItem* pItem : m_fixture.items()) {
        if (auto* pLog = asTestItem<IT_LOGVIEWER>(pItem))
            pLog->m_lReceived.clear();
    }
}

void TestRouting::sendingAlongTheLines_data()
{
    QTest::addColumn<bool>("bCommand");
    QTest::addColumn<QString>("strTarget");
    QTest::addColumn<QString>("strTargetProject");
    QTest::addColumn<QStringList>("lExpected");

    // Untargeted sends reach these three only: Log is inactive and Terminal1's line is off.
    // ConfigItem4 receives even though its title equals the sender's, because the own-title rule
    // applies only to targeted sends.
    const QStringList lWired = {QStringLiteral("Term=%1:hello"), QStringLiteral("Terminal2=%1:hello"),
                                QStringLiteral("Sender=%1:hello")};
    // Fills the kind into each template, for example "Term=%1:hello" with "command" gives
    // "Term=command:hello".
    const auto as = [](const QStringList& l, const char* pszKind) {
        QStringList lOut;
        for (const QString& str : l)
            lOut.append(str.arg(QLatin1String(pszKind)));
        return lOut;
    };
    QTest::newRow("untargeted: the wired receivers") << false << QString() << QString() << as(lWired, "message");
    // "Term" matches Term, Terminal1 and Terminal2 anywhere in the title. Terminal1 drops out
    // because its line is off, which leaves two.
    QTest::newRow("pattern anywhere in the title, line on, object active")
        << false << QStringLiteral("Term") << QString()
        << QStringList({QStringLiteral("Term=message:hello"), QStringLiteral("Terminal2=message:hello")});
    QTest::newRow("anchored pattern") << false << QStringLiteral("^Term$") << QString()
                                      << QStringList({QStringLiteral("Term=message:hello")});
    QTest::newRow("receiver behind a line that is off") << false << QStringLiteral("Terminal1") << QString()
                                                        << QStringList();
    QTest::newRow("inactive receiver") << false << QStringLiteral("Log") << QString() << QStringList();
    // ConfigItem4's title matches, but a targeted send skips any receiver titled like the sender,
    // so nothing arrives.
    QTest::newRow("the sender's own title") << false << QStringLiteral("Sender") << QString() << QStringList();
    QTest::newRow("the own project by name") << false << QStringLiteral("Term") << QStringLiteral("bench")
                                             << QStringList();
    // A message for another project leaves this scene, so none of these logs receives it.
    QTest::newRow("another project leaves the scene") << false << QStringLiteral("Term") << QStringLiteral("other")
                                                      << QStringList();
    QTest::newRow("untargeted command") << true << QString() << QString() << as(lWired, "command");
    QTest::newRow("targeted command")
        << true << QStringLiteral("Term") << QString()
        << QStringList({QStringLiteral("Term=command:hello"), QStringLiteral("Terminal2=command:hello")});
    // The project name is ignored for commands, so only the anchored pattern decides and Term
    // still receives.
    QTest::newRow("a command never leaves the project")
        << true << QStringLiteral("^Term$") << QStringLiteral("other") << QStringList({QStringLiteral("Term=command:hello")});
    // The own-title rule holds for commands as well.
    QTest::newRow("a command to the own title") << true << QStringLiteral("Sender") << QString() << QStringList();
}

void TestRouting::sendingAlongTheLines()
{
    QFETCH(bool, bCommand);
    QFETCH(QString, strTarget);
    QFETCH(QString, strTargetProject);
    QFETCH(QStringList, lExpected);
    // Connects for every row, including targeted rows that would also deliver without wiring.
    connectProject();
    const Message msg = message(strTarget, strTargetProject);
    if (bCommand)
        sender()->sendCommand(msg);
    else
        sender()->sendMessage(msg);
    QCOMPARE(deliveries(), lExpected);

    // Disconnecting removes the untargeted wiring; a second disconnect changes nothing.
    m_fixture.m_pProject->disconnectConfigItems();
    // The flag is cleared between the two disconnects so that the second one runs on a project
    // already disconnected.
    m_fixture.m_pProject->m_bConnected = false;
    m_fixture.m_pProject->disconnectConfigItems();
    // Clears the logs first so the check below sees only what was sent after disconnecting.
    clearDeliveries();
    sender()->sendMessage(message(QString()));
    sender()->sendCommand(message(QString()));
    QCOMPARE(deliveries(), QStringList());
}

// Targeted sends look at the line every time; the untargeted wiring stays as it was made at connect.
void TestRouting::lineSwitchedOffWhileConnected()
{
    connectProject();
    ConfigItem* pTerm = m_fixture.item(QStringLiteral("ConfigItem1"));
    // Term's only source line in this scene is the one from the sender.
    ConfigLine* pLine = pTerm->m_lSourceLines.constFirst();
    // The line is switched off after connect, so the wiring already made still includes Term.
    pLine->setActive(false);
    sender()->sendMessage(message(QStringLiteral("^Term$")));
    // A targeted send checks the line state at send time and finds it off.
    QCOMPARE(deliveries(), QStringList());
    sender()->sendMessage(message(QString()));
    // The untargeted send uses the connect-time wiring, so Term still receives despite the line
    // being off.
    QVERIFY(deliveries().contains(QStringLiteral("Term=message:hello")));
}

void TestRouting::inactiveSenderSendsNothing()
{
    connectProject();
    // A connected window on Term would record any callback that got through, so an empty m_lCalls
    // at the end shows none did.
    auto pWindow = std::make_unique<CallbackWindow>(m_fixture.m_pProject.get(), QStringLiteral("Panel"));
    pWindow->m_bConnected = true;
    m_fixture.item(QStringLiteral("ConfigItem1"))->m_pChildWindow = pWindow.get();
    // With the sender inactive, every send kind below, plus trace and callback, must produce
    // nothing.
    sender()->m_bActive = false;
    sender()->sendMessage(message(QString()));
    sender()->sendMessage(message(QStringLiteral("Term")));
    sender()->sendCommand(message(QStringLiteral("Term")));
    sender()->trace(QStringLiteral("abc"));
    QJSValueList args;
    sender()->callTargetCallBack(QStringLiteral("onData"), args);
    // Term is made inactive too, so its responses must not reach the sender either.
    m_fixture.item(QStringLiteral("ConfigItem1"))->m_bActive = false;
    m_fixture.item(QStringLiteral("ConfigItem1"))->sendResponse(message(QString()));
    m_fixture.item(QStringLiteral("ConfigItem1"))->sendResponse(message(QStringLiteral(".*")));
    QCOMPARE(deliveries(), QStringList());
    QVERIFY(asTestItem<IT_FILTEROBJECT>(sender())->m_lReceived.isEmpty());
    QVERIFY(pWindow->m_lCalls.isEmpty());
    // Detached before pWindow is destroyed at the end of the test, so the item does not keep a
    // pointer to a freed window.
    m_fixture.item(QStringLiteral("ConfigItem1"))->m_pChildWindow = nullptr;
}

void TestRouting::disconnectedProjectDeliversOnlyTargetedMessages()
{
    // init() does not connect, so no wiring exists and the untargeted send reaches nobody.
    sender()->sendMessage(message(QString()));
    QCOMPARE(deliveries(), QStringList());
    sender()->sendMessage(message(QStringLiteral("^Term$")));
    // A targeted send needs no wiring and reaches Term on the disconnected project.
    QCOMPARE(deliveries(), QStringList({QStringLiteral("Term=message:hello")}));
}

// "Term" has three senders: "Sender" (line on), "Other" (line off) and "Idle" (inactive, line on).
void TestRouting::responsesGoBackToTheSenders()
{
    // The open project is dropped so that the file can be extended and then read again.
    m_fixture.m_pProject.reset();
    const QString strFile = m_fixture.projectFile();
    writeItem(strFile, QStringLiteral("ConfigItem6"), QStringLiteral("Other"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem1.inactive")});
    writeItem(strFile, QStringLiteral("ConfigItem7"), QStringLiteral("Idle"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem1")}, QPointF(), false);
    m_fixture.openProject();
    connectProject();
    ConfigItem* pTerm = m_fixture.item(QStringLiteral("ConfigItem1"));
    // Term's sources include the line that is off and the inactive object.
    QCOMPARE(pTerm->m_lSources.size(), 3);
    const auto responses = [this]() {
        QStringList l;
        for (const char* pszKey : {"ConfigItem2", "ConfigItem6", "ConfigItem7"}) {
            for (const QString& str : asTestItem<IT_FILTEROBJECT>(m_fixture.item(QLatin1String(pszKey)))->m_lReceived)
                l.append(QLatin1String(pszKey) + QLatin1Char('=') + str);
        }
        return l;
    };

    // Only ConfigItem2 answers both tests: the line from "Other" is off and "Idle" is inactive.
    pTerm->sendResponse(message(QStringLiteral(".*")));
    QCOMPARE(responses(), QStringList({QStringLiteral("ConfigItem2=response:hello")}));
    // An empty target reaches the same senders as ".*".
    pTerm->sendResponse(message(QString()));
    QCOMPARE(responses(), QStringList({QStringLiteral("ConfigItem2=response:hello"),
                                       QStringLiteral("ConfigItem2=response:hello")}));
    // No own-title test and no project step for responses.
    Message toOther = message(QStringLiteral("Other|Sender"), QStringLiteral("elsewhere"));
    pTerm->sendResponse(toOther);
    // The foreign project name is ignored and "Other" stays behind its off line, so only one more
    // response reaches ConfigItem2, giving three in all.
    QCOMPARE(responses().size(), 3);
}

void TestRouting::traceIsACommandToEveryReceiver()
{
    connectProject();
    // The trace text becomes the payload of a command; the other checks show metadata "trace", the
    // sender's title as source and no target.
    sender()->trace(QStringLiteral("abc"));
    auto* pTerm = m_fixture.testItem<IT_LOGVIEWER>(QStringLiteral("ConfigItem1"));
    QCOMPARE(pTerm->m_lReceived, QStringList({QStringLiteral("command:abc")}));
    const Message traced = pTerm->m_lReceivedMessages.constFirst();
    QCOMPARE(traced.m_strMetadata, QStringLiteral("trace"));
    QCOMPARE(traced.m_strSource, QStringLiteral("Sender"));
    QVERIFY(traced.m_strTarget.isEmpty());
    // Only checks that the timestamp is within a minute of now, which allows for a slow test run.
    QVERIFY(qAbs(traced.m_tTimestamp.msecsTo(QDateTime::currentDateTime())) < 60000);
}

void TestRouting::countsAndLookups()
{
    ConfigItem* pLog = m_fixture.item(QStringLiteral("ConfigItem5"));
    ConfigItem* pTerm = m_fixture.item(QStringLiteral("ConfigItem1"));
    // Counts take active objects whatever their lines; lookups take the first in list order, active or not.
    QCOMPARE(sender()->countTargets(QStringLiteral(".*")), 4u);
    // Matches Term, Terminal1 and Terminal2, giving 3.
    QCOMPARE(sender()->countTargets(QStringLiteral("Term")), 3u);
    QCOMPARE(sender()->countTargets(QStringLiteral("^Log$")), 0u);
    // Log is first in the list, so findTarget returns it even though it is inactive.
    QCOMPARE(sender()->findTarget(QStringLiteral(".*")), pLog);
    QCOMPARE(sender()->findTarget(QStringLiteral("^Term$")), pTerm);
    QCOMPARE(sender()->findTarget(QStringLiteral("nothing")), nullptr);
    // Term's only source is the sender, whose title contains "Send".
    QCOMPARE(pTerm->countSources(QStringLiteral("Send")), 1u);
    QCOMPARE(pTerm->findSource(QStringLiteral("Send")), sender());
    QCOMPARE(pTerm->findSource(QStringLiteral("Term")), nullptr);
    // The sender itself is made inactive: counts then drop it, but the lookup on the next lines
    // still returns it.
    pTerm->m_lSources.constFirst()->m_bActive = false;
    QCOMPARE(pTerm->countSources(QStringLiteral(".*")), 0u);
    QCOMPARE(pTerm->findSource(QStringLiteral(".*")), sender());
}

// The script-facing check takes the first entry whose key contains a match of the expression.
void TestRouting::checkConfigLineKeepsItsExpression()
{
    // "ConfigItem1" also matches the key "ConfigItem10", which comes first in the list and whose
    // line is off, so the result is false.
    QVERIFY(!sender()->checkConfigLine(QStringLiteral("ConfigItem1")));   // ConfigItem10's line, which is off
    // The anchor excludes "ConfigItem10", so the entry for ConfigItem1 is found and its line is
    // on.
    QVERIFY(sender()->checkConfigLine(QStringLiteral("ConfigItem1$")));
    QVERIFY(sender()->checkConfigLine(QStringLiteral("ConfigItem3")));
    QVERIFY(!sender()->checkConfigLine(QStringLiteral("ConfigItem9")));
    // QTest fails the test if this warning does not appear when the invalid expression "[" is
    // checked.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("target expression \\[ is invalid")));
    QVERIFY(!sender()->checkConfigLine(QStringLiteral("[")));
    // An invalid expression counts no targets.
    QCOMPARE(sender()->countTargets(QStringLiteral("[")), 0u);
}

// One host per receiver: a connected panel or test window; a window that is not connected, or none, is passed.
void TestRouting::callbacksReachConnectedHostsOnly()
{
    // Three kinds of host: a connected callback window on Term, an unconnected one on ConfigItem4,
    // and a plain window on Terminal2 that runs no callbacks.
    auto pConnected = std::make_unique<CallbackWindow>(m_fixture.m_pProject.get(), QStringLiteral("Panel1"));
    auto pIdle = std::make_unique<CallbackWindow>(m_fixture.m_pProject.get(), QStringLiteral("Panel2"));
    auto pPlain = std::make_unique<TestChildWindow>(m_fixture.m_pProject.get(), QStringLiteral("Viewer"));
    pConnected->m_bConnected = true;
    ConfigItem* pTerm = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigItem* pTerminal2 = m_fixture.item(QStringLiteral("ConfigItem3"));
    ConfigItem* pEcho = m_fixture.item(QStringLiteral("ConfigItem4"));
    pTerm->m_pChildWindow = pConnected.get();
    pTerminal2->m_pChildWindow = pPlain.get();
    pEcho->m_pChildWindow = pIdle.get();

    QJSValueList args = {QJSValue(1), QJSValue(QStringLiteral("two"))};
    // Explicit names a,b and no trace give "Sender:onData:2:a,b:0".
    sender()->callTargetCallBack(QStringLiteral("onData"), args, {QStringLiteral("a"), QStringLiteral("b")}, false);
    // Leaving names and trace at their defaults records an empty name list and a trace flag of 1.
    sender()->callTargetCallBack(QStringLiteral("onTick"), args);
    QCOMPARE(pConnected->m_lCalls,
             QStringList({QStringLiteral("Sender:onData:2:a,b:0"), QStringLiteral("Sender:onTick:2::1")}));
    QVERIFY(pIdle->m_lCalls.isEmpty());

    // Detaches all three windows before they are destroyed at the end of the test.
    for (ConfigItem* pItem : {pTerm, pTerminal2, pEcho})
        pItem->m_pChildWindow = nullptr;
}

// A script gets objects as wrappers it can call, and the wrappers it hands back are the program's objects.
void TestRouting::scriptsReachObjectsThroughTheConversions()
{
    QJSEngine engine;
    // The script sees the sender through the wrapper toScriptValue makes.
    engine.globalObject().setProperty(QStringLiteral("item"), toScriptValue(&engine, sender()));
    // Same count as the C++ call: Term, Terminal1 and Terminal2.
    QCOMPARE(engine.evaluate(QStringLiteral("item.countTargets('Term')")).toInt(), 3);
    const QJSValue found = engine.evaluate(QStringLiteral("item.findTarget('^Term$')"));
    QVERIFY2(!found.isError(), qPrintable(found.toString()));
    // The wrapper returned to C++ converts back to the very ConfigItem for ConfigItem1.
    QCOMPARE(qobject_cast<ConfigItem*>(found.toQObject()), m_fixture.item(QStringLiteral("ConfigItem1")));
    // A lookup that finds nothing returns null to the script.
    QCOMPARE(engine.evaluate(QStringLiteral("item.findTarget('nothing')")).isNull(), true);
    // A plain QObject wrapper and a number both convert to no ConfigItem.
    QCOMPARE(qobject_cast<ConfigItem*>(engine.newQObject(new QObject(&engine)).toQObject()), nullptr);
    QCOMPARE(qobject_cast<ConfigItem*>(QJSValue(42).toQObject()), nullptr);
    // A null pointer becomes a null script value.
    QVERIFY(toScriptValue<ConfigItem>(&engine, nullptr).isNull());

    // The engine owns none of them.
    engine.globalObject().deleteProperty(QStringLiteral("item"));
    // Collects garbage after dropping the property, so an engine-owned wrapper would have deleted
    // the sender here.
    engine.collectGarbage();
    // The sender stays under C++ ownership and is still usable after the collection.
    QCOMPARE(QJSEngine::objectOwnership(sender()), QJSEngine::CppOwnership);
    QCOMPARE(sender()->countTargets(QStringLiteral(".*")), 4u);
}

QTEST_MAIN(TestRouting)
#include "tst_routing.moc"
