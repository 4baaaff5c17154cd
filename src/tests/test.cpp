// A test's states and tree row, its runs and the walk over its children, the verdicts of its conditions and
// children, pause and stop, and the slots scripts call.
#include "tests/test.h"

#include "tests/configitemtestobject.h"
#include "tests/detailedevent.h"
#include "tests/rowcolour.h"
#include "tests/runclock.h"
#include "tests/testcondition.h"
#include "tests/treewidgetitemcondition.h"
#include "tests/treewidgetitemtest.h"

#include <QBrush>
#include <QDateTime>
#include <QDebug>
#include <QFont>
#include <QJSEngine>
#include <QTreeWidget>

Test::Test(ConfigItemTestObject* pTestObject, Test* pParent, bool bVisible, const QString& strTestName,
           const QString& strTestInfo, const QString& strTestFunction, uint uTimeout, uint uRepeatCount,
           uint uRepeatDelay)
    : m_strTestInfo(strTestInfo)
    , m_strTestFunction(strTestFunction)
    , m_uTimeout(uTimeout)
    , m_uRepeatCount(uRepeatCount)
    , m_uRepeatDelay(uRepeatDelay)
    , m_bVisible(bVisible)
{
    init(pTestObject, pParent, strTestName);
}

// A link copy takes the source's info, function, timing, repeat settings and state, but not its
// visibility, flags, callback, children or conditions. buildLink adds the callback, children and
// conditions.
Test::Test(Test* pSource, Test* pParent, const QString& strTestName)
    : m_strTestInfo(pSource->m_strTestInfo)
    , m_strTestFunction(pSource->m_strTestFunction)
    , m_uTimeout(pSource->m_uTimeout)
    , m_uRepeatCount(pSource->m_uRepeatCount)
    , m_uRepeatDelay(pSource->m_uRepeatDelay)
    , m_iState(pSource->m_iState)
{
    init(pSource->m_pTestObject, pParent, strTestName);
}

void Test::init(ConfigItemTestObject* pTestObject, Test* pParent, const QString& strTestName)
{
    // A Test handed to scripts is never deleted by the JS engine; parents and the test object
    // delete it.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_pTestObject = pTestObject;
    m_pParent = pParent;
    m_strTestName = strTestName;
    setObjectName(strTestName);
    // Listing the test in the parent's children makes the parent's destructor delete it.
    if (pParent)
        pParent->m_lChildren.append(this);
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    m_timerRepeat.setParent(this);
    m_timerRepeat.setSingleShot(true);
    // The times a script gives are lower bounds: a coarse timer may fire up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timerRepeat.setTimerType(Qt::PreciseTimer);
    // Queued, so a time-out ends the run from the event loop. If the run ended meanwhile, endRun
    // finds the state no longer running and does nothing.
    connect(&m_timer, &QTimer::timeout, this, &Test::slotTimeout, Qt::QueuedConnection);
    connect(&m_timerRepeat, &QTimer::timeout, this, &Test::slotRepeatTimer);
    // Queued, so a repeat never starts inside the call stack of the run that just ended.
    connect(this, &Test::runAgain, this, &Test::slotRunAgain, Qt::QueuedConnection);
}

Test::~Test()
{
    // The list is taken before any deletion, so the loop walks a copy that the deletions cannot
    // change.
    const QList<Test*> lChildren = std::exchange(m_lChildren, {});
    for (Test* pChild : lChildren) {
        pChild->m_pParent = nullptr;
        delete pChild;
    }
    qDeleteAll(std::exchange(m_lConditions, {}));
    delete std::exchange(m_pTreeWidgetItem, nullptr);
}

// ---- helpers ---------------------------------------------------------------------------------------------------

int Test::index() const
{
    // The position in the test object's flat list of all tests. It is -1 without an object or when
    // the test is not listed.
    return m_pTestObject ? m_pTestObject->m_lTests.indexOf(const_cast<Test*>(this)) : -1;
}

// For C under B under A, the path is "A.B.C".
QString Test::path() const
{
    QStringList lNames;
    for (const Test* pTest = this; pTest; pTest = pTest->m_pParent)
        lNames.prepend(pTest->m_strTestName);
    return lNames.join(QLatin1Char('.'));
}

// The walk starts at pTest's parent, so a test is not its own ancestor. A null pTest gives false.
bool Test::isAncestorOf(const Test* pTest) const
{
    for (const Test* p = pTest ? pTest->m_pParent : nullptr; p; p = p->m_pParent) {
        if (p == this)
            return true;
    }
    return false;
}

// Busy means running, paused, or having a repeat or a final report waiting on m_timerRepeat.
bool Test::isBusy() const
{
    return m_iState == 2 || m_iState == 3 || m_bRunAgainPending || m_bReportPending;
}

// A test with a parent leaves only the parent's lists. Only a test without a parent leaves the
// test object's top-level and active lists.
void Test::detachFromOwner()
{
    if (m_pParent) {
        m_pParent->m_lChildren.removeAll(this);
        m_pParent->m_lActiveChildren.removeAll(this);
    } else if (m_pTestObject) {
        m_pTestObject->m_lTopLevelTests.removeAll(this);
        m_pTestObject->m_lActiveTests.removeAll(this);
    }
}

// Only state 7 uses uTimeout and only state 9 uses uTime. For example, stateText(7, 500, 0) gives
// "Test failed due to timeout after 500 ms". State 6 and any state not listed give "Test result
// unknown".
QString Test::stateText(int iState, uint uTimeout, uint uTime)
{
    switch (iState) {
    case 0:
    case 1:
        return QString();
    case 2:
        return QStringLiteral("Test running");
    case 3:
        return QStringLiteral("Test paused");
    case 4:
        return QStringLiteral("Test passed");
    case 5:
        return QStringLiteral("Test failed");
    case 7:
        return QStringLiteral("Test failed due to timeout after %1 ms").arg(uTimeout);
    case 8:
        return QStringLiteral("Test stopped");
    case 9:
        return QStringLiteral("Canceled by parent after %1 ms").arg(uTime);
    default:
        return QStringLiteral("Test result unknown");
    }
}

// Green and red are the colours that reportRowClass maps to Passed and Failed. State 6 and any
// state not listed are yellow.
QColor Test::stateColour(int iState)
{
    switch (iState) {
    case 0:
    case 1:
        return QColor();
    case 2:
        return Qt::transparent;
    case 3:
        return Qt::lightGray;
    case 4:
        return Qt::green;
    case 5:
    case 7:
        return Qt::red;
    case 8:
        return Qt::darkGray;
    default:
        return Qt::yellow;
    }
}

void Test::addElapsed()
{
    ::addElapsed(m_elapsedTimer, m_uTime);
}

// Returns the event's index from the test object, or -1 without one. Each event carries the
// current run number.
int Test::appendEvent(const QString& strEvent, const QString& strMessage, const QString& strAttachment, int iState)
{
    if (!m_pTestObject)
        return -1;
    return m_pTestObject->appendEvent(
        runEvent(this, m_uRunCount, m_strTestName, strEvent, strMessage, iState, strAttachment));
}

// The row is checkable and starts checked. buildLink passes bItalic for link copies. The row goes
// under the parent's row if that exists, or at the top of the host's tree. Otherwise it stays
// unattached.
void Test::makeRow(const QStringList& lTexts, bool bItalic)
{
    m_pTreeWidgetItem = new TreeWidgetItemTest(lTexts, m_pTestObject, this, QStringLiteral("./images/testobject.png"));
    m_pTreeWidgetItem->setFlags(m_pTreeWidgetItem->flags() | Qt::ItemIsUserCheckable);
    m_pTreeWidgetItem->setCheckState(0, Qt::Checked);
    if (bItalic) {
        for (int i = 0; i < m_pTreeWidgetItem->columnCount(); ++i) {
            QFont font = m_pTreeWidgetItem->font(i);
            font.setItalic(true);
            m_pTreeWidgetItem->setFont(i, font);
        }
    }
    if (m_pParent) {
        if (m_pParent->m_pTreeWidgetItem)
            m_pParent->m_pTreeWidgetItem->addChild(m_pTreeWidgetItem);
    } else if (TestRunHost* pHost = m_pTestObject ? m_pTestObject->host() : nullptr) {
        if (QTreeWidget* pTree = pHost->testTree())
            pTree->addTopLevelItem(m_pTreeWidgetItem);
    }
}

// ---- state -----------------------------------------------------------------------------------------------------

void Test::setState(int iState, const QString& strMessage)
{
    // The state is stored first, so that updateTreeItem and appendEvent record the new state.
    m_iState = iState;
    const QString strStateText = stateText(iState, m_uTimeout, m_uTime);
    const QColor colour = stateColour(iState);
    // Failures and time-outs are counted over the test's whole life; reset does not clear this
    // count.
    if (iState == 5 || iState == 7)
        ++m_uFailed;
    if (m_pTestObject) {
        // State 2 makes this the running test. A final state other than 6 clears it, but only if
        // this test is the one recorded. Pausing (3) keeps it.
        if (iState == 2)
            m_pTestObject->m_pRunningTest = this;
        else if (iState >= 4 && iState != 6 && iState <= 9 && m_pTestObject->m_pRunningTest == this)
            m_pTestObject->m_pRunningTest = nullptr;
        m_pTestObject->sendCommand(Message(m_pTestObject->m_strTitle, QString(), QDateTime::currentDateTime(),
                                           path() + QStringLiteral(": ") + strStateText,
                                           QStringLiteral("trace, donotcut")));
    }
    const int iEvent = updateTreeItem(colour, strStateText, strMessage);
    // A state that is no verdict only updates the row and the event log.
    if (!isVerdict(iState))
        return;
    // The test keeps its own record of each verdict except 6. updateTreeItem has already recorded
    // the verdict, 6 included, with the parent or the object.
    const TestRun record{index(), iEvent, iState};
    if (iState == 5)
        m_lFailedEvents.append(iEvent);
    else if (iState == 7)
        m_lTimeoutEvents.append(iEvent);
    else if (iState == 4)
        m_lPassedEvents.append(iEvent);
    if (iState != 6)
        m_lTestRuns.append(record);
    // The callback runs before repeatOrReport, so a script sees the verdict and may stop or reset
    // the test first.
    callCallback(m_strTestCallback, QString(), QString());
    repeatOrReport();
}

// Returns the index of the appended event, or -1 without a test object. The message is stored even
// when there is no row.
int Test::updateTreeItem(const QColor& colour, const QString& strStateText, const QString& strMessage)
{
    m_strMessage = strMessage;
    if (m_pTreeWidgetItem) {
        m_pTreeWidgetItem->setText(2, strMessage);
        colourRow(m_pTreeWidgetItem, colour);
    }
    if (!m_pTestObject)
        return -1;
    const int iEvent = appendEvent(strStateText, strMessage, QString(), m_iState);
    if (isVerdict(m_iState)) {
        const TestRun record{index(), iEvent, m_iState};
        if (m_pParent)
            m_pParent->m_lTestRuns.append(record);
        else
            m_pTestObject->m_lTestRuns.append(record);
    }
    return iEvent;
}

void Test::repeatOrReport()
{
    // The callback may have stopped or reset the test: only a verdict goes on.
    if (!isVerdict(m_iState))
        return;
    // With setRetryCount(2) the repeat count is 3, and the run ends at the first pass or after the
    // third run. With setRepeatCount(3) there are always three runs, whatever their verdicts.
    const bool bEnd = m_bRetry ? (m_iState == 4 || m_uRunCount >= m_uRepeatCount) : m_uRunCount >= m_uRepeatCount;
    if (!bEnd) {
        // reset(this) keeps the run count and the event lists, so counting goes on across repeats.
        reset(this);
        // The flag is set before the signal, because slotRunAgain clears and checks it.
        // cancelPending clearing it turns a queued runAgain into a no-op.
        m_bRunAgainPending = true;
        if (m_uRepeatDelay == 0)
            Q_EMIT runAgain();
        else
            m_timerRepeat.start(timerInterval(m_uRepeatDelay));
        return;
    }
    // With no delay, the verdict is reported at once.
    if (m_uRepeatDelay == 0) {
        report();
        return;
    }
    // The final delay waits in the event loop, owned by the test: stop, reset, deletion and the parent's end
    // take it back.
    m_bReportPending = true;
    m_timerRepeat.start(timerInterval(m_uRepeatDelay));
}

void Test::report()
{
    if (isVerdict(m_iState))
        Q_EMIT signalTestState(this, m_iState);
}

void Test::slotRepeatTimer()
{
    // One timer serves both waits, and a pending report is checked first.
    if (m_bReportPending) {
        m_bReportPending = false;
        report();
    } else if (m_bRunAgainPending) {
        Q_EMIT runAgain();
    }
}

void Test::slotRunAgain()
{
    // A request that was cancelled, or already handled, does nothing.
    if (!std::exchange(m_bRunAgainPending, false))
        return;
    // run needs state 1, which reset(this) in repeatOrReport set.
    run();
}

void Test::cancelPending()
{
    m_timerRepeat.stop();
    m_bRunAgainPending = false;
    m_bReportPending = false;
}

// reset(this) comes from repeatOrReport and keeps the counts, event lists and pending waits. Any
// other initiator, such as a parent resetting its children, clears them.
void Test::reset(Test* pInitiator)
{
    m_iState = 1;
    if (pInitiator != this) {
        m_lPassedEvents.clear();
        m_lFailedEvents.clear();
        m_lTimeoutEvents.clear();
        m_uRunCount = 0;
        cancelPending();
    }
    m_uTime = 0;
    m_elapsedTimer.invalidate();
    m_bTestsPassed = false;
    m_bConditionsPassed = false;
    m_timer.stop();
    // Unchecked (0) children are left as they are. Each other child gets a full reset, because its
    // initiator is this parent.
    for (Test* pChild : std::as_const(m_lChildren)) {
        if (pChild->m_iState != 0)
            pChild->reset(this);
    }
    for (TestCondition* pCondition : std::as_const(m_lConditions))
        pCondition->reset();
}

void Test::readCheckState()
{
    // Only an idle test follows its check box; running, paused or finished tests keep their state.
    // Without a row nothing changes.
    if (m_pTreeWidgetItem && (m_iState == 0 || m_iState == 1))
        m_iState = m_pTreeWidgetItem->checkState(0) == Qt::Checked ? 1 : 0;
}

// ---- run -------------------------------------------------------------------------------------------------------

void Test::run()
{
    // Runs only while the test object is connected and the test is active and idle (state 1).
    if (!m_pTestObject || !m_pTestObject->m_bConnected || m_iState != 1)
        return;
    // With a repeat count of 3, the run count goes 0→1→2→3, and a further call at 3 does nothing.
    // A count above the repeat count, after setRepeatCount lowered it, starts again at 1.
    if (m_uRunCount < m_uRepeatCount)
        ++m_uRunCount;
    else if (m_uRunCount == m_uRepeatCount)
        return;
    else
        m_uRunCount = 1;
    ++m_uRuns;
    // A direct run drops any repeat or report still waiting.
    cancelPending();
    setState(2, QStringLiteral("Test run %1").arg(m_uRunCount));
    // A test without conditions counts its conditions as passed.
    m_bConditionsPassed = m_lConditions.isEmpty();
    // The loop walks a copy, so changes to the list during a start do not disturb it.
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->start();
    // The test function may already end the run. Children are walked only if the run is still
    // going afterwards.
    callFunction();
    if (m_uTimeout != 0)
        m_timer.start(timerInterval(m_uTimeout));
    m_uTime = 0;
    m_elapsedTimer.start();
    if (m_iState == 2)
        startNextChildren();
}

void Test::callFunction()
{
    callCallback(m_strTestFunction, QString(), QString());
}

void Test::callCallback(const QString& strCallback, const QString& strArgName, const QString& strArgValue)
{
    if (strCallback.isEmpty() || !m_pTestObject)
        return;
    TestRunHost* pHost = m_pTestObject->host();
    if (!pHost)
        return;
    // The test index is always the first argument, named testIndex. A second argument is added
    // only when both its name and its value are non-empty.
    QJSValueList args{QJSValue(index())};
    QStringList lNames{QStringLiteral("testIndex")};
    if (!strArgName.isEmpty() && !strArgValue.isEmpty()) {
        args.append(QJSValue(strArgValue));
        lNames.append(strArgName);
    }
    pHost->callCallback(m_pTestObject->m_strTitle, strCallback, args, lNames, true);
}

void Test::startNextChildren()
{
    // A child that reports within its own run asks for the next child from inside that run: nesting those
    // calls would grow the stack by one run per child, so the walk in progress goes on instead.
    if (m_bWalkingChildren) {
        m_bWalkAgain = true;
        return;
    }
    m_bWalkingChildren = true;
    // A walk requested during this walk sets m_bWalkAgain, and the loop walks once more while the
    // test still runs.
    do {
        m_bWalkAgain = false;
        walkChildren();
    } while (m_bWalkAgain && m_iState == 2);
    m_bWalkingChildren = false;
}

void Test::walkChildren()
{
    // The walk goes on after the last child started (m_iChildIndex) and stops as soon as this test
    // leaves state 2.
    for (int i = m_iChildIndex + 1; i < m_lChildren.size() && m_iState == 2; ++i) {
        Test* pChild = m_lChildren.at(i);
        // Children without a row cannot be checked and are skipped.
        if (!pChild || !pChild->m_pTreeWidgetItem)
            continue;
        pChild->readCheckState();
        if (pChild->m_iState != 1)
            continue;
        m_lActiveChildren.append(pChild);
        m_iChildIndex = i;
        // UniqueConnection keeps a child that is started again from being connected twice.
        connect(pChild, &Test::signalTestState, this, &Test::slotTestState, Qt::UniqueConnection);
        pChild->run();
        // It reported at once, and its report went on with the walk.
        if (!m_lActiveChildren.contains(pChild))
            break;
        // A child that did not start (no runs left) is not waited for.
        if (pChild->m_iState == 1 && !pChild->isBusy()) {
            disconnect(pChild, &Test::signalTestState, this, &Test::slotTestState);
            m_lActiveChildren.removeAll(pChild);
            continue;
        }
        // After a blocking child, the walk waits for its verdict. Non-blocking children are
        // started one after another and run side by side.
        if (pChild->m_bBlockingMode)
            break;
    }
}

void Test::endRun(int iState, const QString& strMessage)
{
    // Only a running test ends. A paused or finished test ignores passed, failed and time-outs.
    if (m_iState != 2)
        return;
    addElapsed();
    // Every end but a cancel stops the time-out timer. A time-out that fires later finds the state
    // no longer running.
    if (iState != 9)
        m_timer.stop();
    // The active list is emptied and the children are disconnected before they are cancelled.
    // Their verdicts then find them no longer listed and are ignored.
    const QList<Test*> lChildren = std::exchange(m_lActiveChildren, {});
    // The next run walks the children from the first one again.
    m_iChildIndex = -1;
    for (Test* pChild : lChildren) {
        disconnect(pChild, &Test::signalTestState, this, &Test::slotTestState);
        pChild->cancel();
    }
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->cancel();
    // Children and conditions end before this test's verdict, callback and repeat.
    setState(iState, strMessage);
}

void Test::cancel()
{
    // A child waiting to repeat or to report is taken back as well.
    cancelPending();
    // State 9 reads "Canceled by parent after N ms", with N the time run so far.
    endRun(9, QString());
}

void Test::passed(QString strPassed)
{
    endRun(4, strPassed);
}

void Test::failed(QString strFailed)
{
    endRun(5, strFailed);
}

void Test::slotTimeout()
{
    endRun(7, QString());
}

void Test::processMessage(const Message& mMsg)
{
    // Verdicts inside the walk start, end and repeat tests: whatever left its list meanwhile is skipped.
    const QList<Test*> lChildren = m_lActiveChildren;
    for (Test* pChild : lChildren) {
        if (m_lActiveChildren.contains(pChild))
            pChild->processMessage(mMsg);
    }
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->processMessage(mMsg);
}

// ---- verdicts of conditions and children -----------------------------------------------------------------------

void Test::slotConditionState(int iState)
{
    // States up to 3 carry no verdict.
    if (iState <= 3)
        return;
    // A test without conditions passes its conditions at once.
    if (m_lConditions.isEmpty()) {
        passedConditions(QStringLiteral("All conditions passed"));
        return;
    }
    int iPassed = 0;
    int iFailed = 0;
    int iTolerated = 0;
    for (const TestCondition* pCondition : std::as_const(m_lConditions)) {
        const int iCondition = pCondition->m_iState;
        // A delay that is still running holds back every verdict.
        if (pCondition->m_bDelay && iCondition == 2)
            return;
        // A delay that ran out has passed, fault tolerant or not.
        if (iCondition == 4 || iCondition == 6)
            ++iPassed;
        else if (pCondition->m_bFaultTolerant && (iCondition == 5 || iCondition == 7))
            ++iTolerated;
        else if (!pCondition->m_bFaultTolerant && (iCondition == 5 || iCondition == 7))
            ++iFailed;
    }
    const auto failedText = [](int n) {
        return n == 1 ? QStringLiteral("1 condition failed") : QStringLiteral("%1 conditions failed").arg(n);
    };
    // If one failure is not tolerated, the test fails at once and the tolerated failures are
    // counted too. For example, one plain failure and one tolerated failure give "2 conditions
    // failed" even while a third condition is still open.
    if (iFailed > 0) {
        failed(failedText(iFailed + iTolerated));
        return;
    }
    // While any condition is still open, the test waits.
    if (iPassed + iTolerated < m_lConditions.size())
        return;
    // A tolerated failure still fails the test once all conditions are done. For example, 2 passed
    // and 1 tolerated give "1 condition failed".
    if (iTolerated > 0)
        failed(failedText(iTolerated));
    else
        passedConditions(QStringLiteral("All conditions passed"));
}

void Test::passedConditions(QString strPassed)
{
    if (m_iState != 2)
        return;
    m_bConditionsPassed = true;
    appendEvent(QStringLiteral("passedConditions"), strPassed, QString(), m_iState);
    // The test passes now only if no child is running or the children have passed already.
    // Otherwise passedTests will pass it later.
    bool bChildRunning = false;
    for (const Test* pChild : std::as_const(m_lChildren))
        bChildRunning = bChildRunning || pChild->m_iState == 2;
    if (!bChildRunning || m_bTestsPassed)
        passed(strPassed);
}

void Test::slotTestState(Test* pTest, int iState)
{
    // Only verdicts of a child still waited for: a queued report may arrive after the child left the list.
    if (!pTest || !isVerdict(iState) || !m_lActiveChildren.contains(pTest))
        return;
    disconnect(pTest, &Test::signalTestState, this, &Test::slotTestState);
    m_lActiveChildren.removeAll(pTest);
    int iInactive = 0;
    int iPassed = 0;
    int iFailed = 0;
    int iTolerated = 0;
    // All children are counted, not only the active ones. An unchecked child counts as finished,
    // while idle or running children do not.
    for (Test* pChild : std::as_const(m_lChildren)) {
        pChild->readCheckState();
        const int iChild = pChild->m_iState;
        if (iChild == 0)
            ++iInactive;
        else if (iChild == 4)
            ++iPassed;
        else if ((iChild == 5 || iChild == 7) && pChild->m_bFaultTolerant)
            ++iTolerated;
        else if (iChild == 5 || iChild == 7)
            ++iFailed;
    }
    // With 4 children of which 1 is unchecked, 2 passed and 1 is running, the total is 3 < 4, so
    // not all are finished.
    const bool bAllFinished = iInactive + iPassed + iFailed + iTolerated >= m_lChildren.size();
    // Without child fault tolerance, the first failure that is not tolerated fails the parent. The
    // failed call below then finds the state no longer running and does nothing.
    if (!m_bChildFaultTolerant && iFailed > 0)
        failed(QStringLiteral("1 sub test failed"));
    if (bAllFinished) {
        if (iFailed > 0) {
            failed(QStringLiteral("%1 sub test failed").arg(iFailed));
        } else if (m_bChildFaultTolerant) {
            passedTests(QStringLiteral("%1 sub tests passed").arg(iPassed));
        } else if (iTolerated > 0) {
            // A tolerated failure counts as finished; the parent passes once every child has, through its
            // conditions like any other pass.
            passedTests(iTolerated == 1 ? QStringLiteral("1 sub test failed, but accepted")
                                        : QStringLiteral("%1 sub tests failed, but accepted").arg(iTolerated));
        } else {
            passedTests(QStringLiteral("All sub tests passed"));
        }
    }
    // The walk goes on unless a failure that is not tolerated ended it.
    if (m_iState == 2 && (m_bChildFaultTolerant || iFailed == 0))
        startNextChildren();
}

void Test::passedTests(QString strPassed)
{
    if (m_iState != 2)
        return;
    m_bTestsPassed = true;
    // With conditions still open, only an event is recorded. passedConditions gives the verdict
    // later.
    if (m_lConditions.isEmpty() || m_bConditionsPassed) {
        passed(strPassed);
        return;
    }
    appendEvent(strPassed, QStringLiteral("All sub tests passed but still conditions open"), QString(), m_iState);
}

// ---- pause, resume, stop ---------------------------------------------------------------------------------------

void Test::pause()
{
    // The time-out timer stops and the time run so far is added, so that resume can restart the
    // timer with what is left.
    if (m_iState != 2)
        return;
    m_timer.stop();
    addElapsed();
    setState(3, QString());
    const QList<Test*> lChildren = m_lActiveChildren;
    for (Test* pChild : lChildren)
        pChild->pause();
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->pause();
}

void Test::resume()
{
    if (m_iState != 3)
        return;
    setState(2, QString());
    // With a time-out of 1000 ms after 300 ms run, the timer restarts with 700 ms.
    if (m_uTimeout != 0)
        m_timer.start(timerInterval(remainingTime(m_uTimeout, m_uTime)));
    m_elapsedTimer.start();
    const QList<Test*> lChildren = m_lActiveChildren;
    for (Test* pChild : lChildren)
        pChild->resume();
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->resume();
}

void Test::stop()
{
    // Stop works from any state, idle included, and always sets state 8. Time is added only from a
    // running clock, because a pause already added its share.
    m_timer.stop();
    cancelPending();
    if (m_iState == 2)
        addElapsed();
    m_elapsedTimer.invalidate();
    setState(8, QString());
    // The children are disconnected and stopped recursively. m_iChildIndex goes back to -1 for the
    // next run.
    const QList<Test*> lChildren = std::exchange(m_lActiveChildren, {});
    m_iChildIndex = -1;
    for (Test* pChild : lChildren) {
        disconnect(pChild, &Test::signalTestState, this, &Test::slotTestState);
        pChild->stop();
    }
    const QList<TestCondition*> lConditions = m_lConditions;
    for (TestCondition* pCondition : lConditions)
        pCondition->stop();
}

// ---- script interface ------------------------------------------------------------------------------------------

Test* Test::setActive(bool bActive)
{
    qDebug().noquote() << QStringLiteral("Test::setActive:") << (bActive ? "true" : "false") << "on test"
                       << m_strTestName;
    // Refused once the test runs, is paused or has ended. The script then receives null.
    if (m_iState >= 2)
        return nullptr;
    m_iState = bActive ? 1 : 0;
    if (m_pTreeWidgetItem)
        m_pTreeWidgetItem->setCheckState(0, bActive ? Qt::Checked : Qt::Unchecked);
    return this;
}

Test* Test::setBlockingMode(bool bBlockingMode)
{
    m_bBlockingMode = bBlockingMode;
    return this;
}

Test* Test::setFaultTolerance(bool bFaultTolerant)
{
    m_bFaultTolerant = bFaultTolerant;
    return this;
}

Test* Test::setChildFaultTolerance(bool bFaultTolerant)
{
    m_bChildFaultTolerant = bFaultTolerant;
    return this;
}

QString Test::linkRefusal(const Test* pLinkTarget) const
{
    if (!pLinkTarget)
        return QStringLiteral("no test to link");
    // Refused when the target is this test or one of its ancestors, since the copy would then
    // contain this test.
    if (pLinkTarget == this || pLinkTarget->isAncestorOf(this))
        return QStringLiteral("a test cannot be linked under itself");
    if (!m_pTestObject || pLinkTarget->m_pTestObject != m_pTestObject || !m_pTestObject->ownsTest(pLinkTarget))
        return QStringLiteral("the test belongs to another test object");
    return QString();
}

Test* Test::addLink(Test* pLinkTarget, QString strTestName)
{
    const QString strRefusal = linkRefusal(pLinkTarget);
    if (!strRefusal.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Test::addLink: refused on test %1: %2").arg(m_strTestName, strRefusal);
        return nullptr;
    }
    return buildLink(pLinkTarget, strTestName);
}

// Recursive: the copy gets its own links to the target's children and its own copies of the
// target's conditions.
Test* Test::buildLink(Test* pLinkTarget, const QString& strTestName)
{
    // Snapshots first: linking a test under one of its own descendants' copies must not walk the new rows.
    const QList<Test*> lChildren = pLinkTarget->m_lChildren;
    const QList<TestCondition*> lConditions = pLinkTarget->m_lConditions;
    auto* pLink = new Test(pLinkTarget, this, strTestName);
    pLink->m_strTestCallback = pLinkTarget->m_strTestCallback;
    // Listing the copy in the object's flat list lets index() find it.
    m_pTestObject->m_lTests.append(pLink);
    pLink->makeRow({strTestName, pLink->m_strTestFunction, QString()}, true);
    for (Test* pChild : lChildren)
        pLink->buildLink(pChild, pChild->m_strTestName);
    for (TestCondition* pCondition : lConditions)
        pLink->addCondition(pCondition, pCondition->m_strConditionName);
    return pLink;
}

Test* Test::getParent()
{
    return m_pParent;
}

Test* Test::getChild(int testIndex)
{
    return testIndex >= 0 && testIndex < m_lChildren.size() ? m_lChildren.at(testIndex) : nullptr;
}

uint Test::getChildCount()
{
    return static_cast<uint>(m_lChildren.size());
}

uint Test::getRepeatCount()
{
    return m_uRepeatCount;
}

uint Test::getRemainingCount()
{
    // For a repeat count of 3 after one run, this gives 2.
    return m_uRepeatCount - m_uRunCount;
}

Test* Test::setRepeatCount(uint uRepeatCount)
{
    return setRepeatCount(uRepeatCount, 0);
}

Test* Test::setRepeatCount(uint uRepeatCount, uint uRepeatDelay)
{
    // A count of zero is refused with null. Setting a repeat count turns retrying off.
    if (uRepeatCount == 0)
        return nullptr;
    m_bRetry = false;
    m_uRepeatCount = uRepeatCount;
    m_uRepeatDelay = uRepeatDelay;
    return this;
}

Test* Test::setRetryCount(uint uRetryCount)
{
    return setRetryCount(uRetryCount, 0);
}

Test* Test::setRetryCount(uint uRetryCount, uint uRetryDelay)
{
    if (uRetryCount == 0)
        return nullptr;
    m_bRetry = true;
    // The retries come on top of the first run, so setRetryCount(2) allows 3 runs.
    m_uRepeatCount = uRetryCount + 1;
    m_uRepeatDelay = uRetryDelay;
    return this;
}

uint Test::getTimeout()
{
    return m_uTimeout;
}

uint Test::getRemainingTime()
{
    // Without an active time-out (none set, paused or ended), the largest uint is returned.
    if (!m_timer.isActive())
        return 4294967295U;
    return static_cast<uint>(qMax(0, m_timer.remainingTime()));
}

Test* Test::setTimeout(uint uTimeout)
{
    m_uTimeout = uTimeout;
    return this;
}

int Test::getState()
{
    return m_iState;
}

QString Test::getTestName()
{
    return m_strTestName;
}

QString Test::getTestInfo()
{
    return m_strTestInfo;
}

Test* Test::setTestInfo(QString strTestInfo)
{
    m_strTestInfo = strTestInfo;
    return this;
}

QString Test::getCallback()
{
    return m_strTestCallback;
}

Test* Test::setCallback(QString strTestCallback)
{
    m_strTestCallback = strTestCallback;
    return this;
}

QString Test::getFunction()
{
    return m_strTestFunction;
}

Test* Test::setFunction(QString strTestFunction)
{
    m_strTestFunction = strTestFunction;
    return this;
}

TestCondition* Test::addConditionWithRow(TestCondition* pCondition, const QString& strImage)
{
    // The row is made before the condition joins the list.
    appendConditionItem(pCondition, strImage);
    m_lConditions.append(pCondition);
    return pCondition;
}

TestCondition* Test::createCondition(uint uTimeout, QString strConditionName)
{
    return addConditionWithRow(new TestCondition(this, uTimeout, strConditionName),
                               QStringLiteral("./images/condition.png"));
}

TestCondition* Test::createCondition(uint uTimeout, QString strConditionName, QString strRegExpPassed,
                                     QString strRegExpFailed)
{
    return addConditionWithRow(new TestCondition(this, uTimeout, strConditionName, strRegExpPassed, strRegExpFailed),
                               QStringLiteral("./images/recondition.png"));
}

TestCondition* Test::createCondition(uint uTimeout, QString strConditionName, QString strRegExpPassed)
{
    return createCondition(uTimeout, strConditionName, strRegExpPassed, QString());
}

TestCondition* Test::createDelay(uint uTimeout, QString strConditionName, QString strRegExpDelay)
{
    return addConditionWithRow(new TestCondition(this, strConditionName, strRegExpDelay, uTimeout),
                               QStringLiteral("./images/clock.png"));
}

TestCondition* Test::createWatchDog(uint uTimeout, QString strConditionName, QString strRegExpWatchDog)
{
    return addConditionWithRow(new TestCondition(this, uTimeout, strConditionName, strRegExpWatchDog),
                               QStringLiteral("./images/clock.png"));
}

TestCondition* Test::getCondition(QString strConditionName)
{
    for (TestCondition* pCondition : std::as_const(m_lConditions)) {
        if (pCondition->m_strConditionName == strConditionName)
            return pCondition;
    }
    return nullptr;
}

TestCondition* Test::getCondition(int iConditionIndex)
{
    return iConditionIndex >= 0 && iConditionIndex < m_lConditions.size() ? m_lConditions.at(iConditionIndex)
                                                                          : nullptr;
}

QVariant Test::getParameter(QString strParameter)
{
    return m_mapParameters.value(strParameter);
}

Test* Test::setParameter(QString strParameter, QVariant vValue)
{
    m_mapParameters.insert(strParameter, vValue);
    return this;
}

uint Test::getTime()
{
    return m_uTime;
}

void Test::storeMarker(QString strText)
{
    // State 11 is a marker and 12 a file marker, the states reportDetailClass shows as markers.
    appendEvent(QStringLiteral("Marker"), strText, QString(), 11);
}

void Test::storeFileMarker(QString strText, QString strFile)
{
    appendEvent(QStringLiteral("FileMarker"), strText, strFile, 12);
}

void Test::addChild(Test* pChild)
{
    QString strRefusal;
    // The checks run in order, and only the first refusal is logged.
    if (!pChild)
        strRefusal = QStringLiteral("no test");
    else if (pChild == this || pChild->isAncestorOf(this))
        strRefusal = QStringLiteral("a test cannot be its own child");
    else if (pChild->m_pParent == this)
        strRefusal = QStringLiteral("already a child");
    else if (!m_pTestObject || pChild->m_pTestObject != m_pTestObject || !m_pTestObject->ownsTest(pChild))
        strRefusal = QStringLiteral("the test belongs to another test object");
    else if (pChild->isBusy())
        strRefusal = QStringLiteral("the test is running");
    if (!strRefusal.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Test::addChild: refused on test %1: %2").arg(m_strTestName, strRefusal);
        return;
    }
    // One owner: the test moves here from its former parent or from the object's top-level list.
    pChild->detachFromOwner();
    pChild->m_pParent = this;
    m_lChildren.append(pChild);
    // The row moves along with the test: out of its old parent row or tree, and under this test's
    // row when that exists.
    if (TreeWidgetItemTest* pRow = pChild->m_pTreeWidgetItem) {
        if (QTreeWidgetItem* pOldParent = pRow->parent())
            pOldParent->removeChild(pRow);
        else if (QTreeWidget* pTree = pRow->treeWidget())
            pTree->takeTopLevelItem(pTree->indexOfTopLevelItem(pRow));
        if (m_pTreeWidgetItem)
            m_pTreeWidgetItem->addChild(pRow);
    }
}

void Test::slotDialogClosed(QStringList lAnswers)
{
    qDebug().noquote() << QStringLiteral("Test::slotDialogClosed: lAnswers =") << lAnswers;
    // Each answer goes through processMessage as a message from this test's name, reaching active
    // children and conditions.
    for (const QString& strAnswer : std::as_const(lAnswers))
        processMessage(Message(m_strTestName, QString(), QDateTime::currentDateTime(), strAnswer, QString()));
}

TestCondition* Test::addCondition(TestCondition* pCondition, QString strConditionName)
{
    if (!pCondition)
        return nullptr;
    // The copy belongs to this test and keeps the source's image.
    auto* pCopy = new TestCondition(this, pCondition->m_uTimeout, strConditionName);
    pCopy->copyFrom(pCondition);
    appendConditionItem(pCopy, pCondition->m_strImage);
    m_lConditions.append(pCopy);
    return pCopy;
}

void Test::appendConditionItem(TestCondition* pCondition, QString strImage)
{
    // A condition gets at most one row, and none while this test has no row.
    if (!pCondition || !m_pTreeWidgetItem || pCondition->m_pTreeWidgetItem)
        return;
    auto* pRow = new TreeWidgetItemCondition(
        {pCondition->m_strConditionName, pCondition->m_strPassed, pCondition->m_strFailed}, m_pTestObject, this,
        pCondition, strImage);
    pCondition->m_strImage = strImage;
    pCondition->m_pTreeWidgetItem = pRow;
    m_pTreeWidgetItem->addChild(pRow);
}
