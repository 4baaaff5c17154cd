// Compiles a condition's expressions, searches each message, decides on a match or a time-out, and the
// slots scripts call.
#include "tests/testcondition.h"

#include "tests/configitemtestobject.h"
#include "tests/detailedevent.h"
#include "tests/rowcolour.h"
#include "tests/runclock.h"
#include "tests/test.h"
#include "tests/treewidgetitemcondition.h"

#include <QBrush>
#include <QDebug>
#include <QJSEngine>

namespace {

// Maps a condition state to its row colour: running is transparent, paused light grey, passes (4,
// 6) green, failures (5, 7) red, stopped dark grey, and any other state (idle 1, canceled 9)
// yellow.
QColor conditionColour(int iState)
{
    switch (iState) {
    case 2:
        return Qt::transparent;
    case 3:
        return Qt::lightGray;
    case 4:
    case 6:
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

} // namespace

TestCondition::TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName)
{
    init(pTest, uTimeout, strConditionName);
}

TestCondition::TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName,
                             const QString& strRegExpPassed, const QString& strRegExpFailed)
{
    init(pTest, uTimeout, strConditionName);
    setExpression(strRegExpPassed, strRegExpFailed);
}

// The delay overload takes the name before the expression and the timeout last, which keeps its
// signature apart from the watchdog constructor's. A delay keeps its expression in m_reWatchDog as
// well.
TestCondition::TestCondition(Test* pTest, const QString& strConditionName, const QString& strRegExpDelay,
                             uint uTimeout)
{
    init(pTest, uTimeout, strConditionName);
    m_bDelay = true;
    m_reWatchDog = compile(strRegExpDelay);
}

TestCondition::TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName,
                             const QString& strRegExpWatchDog)
{
    init(pTest, uTimeout, strConditionName);
    m_bWatchDog = true;
    m_reWatchDog = compile(strRegExpWatchDog);
}

TestCondition::~TestCondition()
{
    delete m_pTreeWidgetItem;
}

void TestCondition::init(Test* pTest, uint uTimeout, const QString& strConditionName)
{
    // Keeps the script engine's garbage collector from deleting a condition that scripts got from
    // a slot.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    m_pTest = pTest;
    m_uTimeout = uTimeout;
    m_strConditionName = strConditionName;
    setObjectName(strConditionName);
    m_timer.setParent(this);
    m_timer.setSingleShot(true);
    // A delay or watchdog must not decide before its time: a coarse timer may fire up to 5 % early.
    m_timer.setTimerType(Qt::PreciseTimer);
    // Queued, so a time-out is handled only after the current event finishes; slotConditionTimeout
    // rechecks the state for that reason.
    connect(&m_timer, &QTimer::timeout, this, &TestCondition::slotConditionTimeout, Qt::QueuedConnection);
    if (pTest)
        connect(this, &TestCondition::signalConditionState, pTest, &Test::slotConditionState, Qt::DirectConnection);
}

QRegularExpression TestCondition::compile(const QString& strPattern) const
{
    QRegularExpression re(strPattern);
    // An invalid pattern is only logged and returned as is; setExpression then marks that side
    // unusable, and a delay or watchdog ignores all messages.
    if (!re.isValid()) {
        qDebug().noquote() << QStringLiteral("TestCondition: %1: invalid expression \"%2\": %3")
                                  .arg(m_strConditionName, strPattern, re.errorString());
    } else {
        re.optimize();
    }
    return re;
}

void TestCondition::addElapsed()
{
    ::addElapsed(m_elapsedTimer, m_uTime);
}

void TestCondition::startTimer(uint uMs)
{
    // A timeout of 0 means no time limit: the timer never starts and only a match or a script can
    // decide.
    if (m_uTimeout != 0)
        m_timer.start(timerInterval(uMs));
}

QString TestCondition::stateText(int iState, bool bDelay, bool bWatchDog, uint uTimeout, uint uTime)
{
    switch (iState) {
    case 2:
        return QStringLiteral("Condition running");
    case 3:
        return QStringLiteral("Condition paused");
    case 4:
        // A delay never fails, so a delay in state 4 is shown like state 6.
        return bDelay ? QStringLiteral("Delay passed due to timeout after %1 ms").arg(uTimeout)
                      : QStringLiteral("Condition passed");
    case 5:
        return QStringLiteral("Condition failed");
    case 6:
        return QStringLiteral("Delay passed due to timeout after %1 ms").arg(uTimeout);
    case 7:
        return bWatchDog ? QStringLiteral("WatchDog failed due to timeout after %1 ms").arg(uTimeout)
                         : QStringLiteral("Condition failed due to timeout after %1 ms").arg(uTimeout);
    case 8:
        return QStringLiteral("Condition stopped");
    case 9:
        // A cancel reports the time run so far, not the timeout.
        return QStringLiteral("Canceled by parent after %1 ms").arg(uTime);
    default:
        return QStringLiteral("Condition result unknown");
    }
}

void TestCondition::setState(int iState, const QString& strMessage)
{
    ConfigItemTestObject* pObject = m_pTest ? m_pTest->m_pTestObject : nullptr;
    // While the test object is disconnected the call is dropped whole: the state, row, events and
    // signal all stay unchanged.
    if (pObject && !pObject->m_bConnected)
        return;
    m_iState = iState;
    const QString strStateText = stateText(iState, m_bDelay, m_bWatchDog, m_uTimeout, m_uTime);
    if (m_pTreeWidgetItem) {
        m_pTreeWidgetItem->setText(1, strStateText);
        m_pTreeWidgetItem->setText(2, strMessage);
        colourRow(m_pTreeWidgetItem, conditionColour(iState));
    }
    if (!pObject)
        return;
    if (isVerdict(iState))
        pObject->trace(QStringLiteral("TestCondition: %1: %2: %3").arg(m_strConditionName, strStateText, strMessage));
    pObject->appendEvent(runEvent(m_pTest, m_pTest->m_uRunCount, m_strConditionName, strStateText, strMessage, iState));
    if (!isVerdict(iState))
        return;
    // The callback gets the condition's position in its test's list as "ConditionIndex" (-1 if
    // absent), and runs before the test hears of the verdict.
    if (!m_strCallback.isEmpty())
        m_pTest->callCallback(m_strCallback, QStringLiteral("ConditionIndex"),
                              QString::number(m_pTest->m_lConditions.indexOf(this)));
    Q_EMIT signalConditionState(m_iState);
}

void TestCondition::start()
{
    // The state is set before the timer starts and the clock resets, so the "running" event and
    // row carry the previous run's time.
    setState(2, QString());
    startTimer(m_uTimeout);
    m_uTime = 0;
    m_elapsedTimer.start();
}

void TestCondition::pause()
{
    if (m_iState != 2)
        return;
    m_timer.stop();
    addElapsed();
    setState(3, QString());
}

void TestCondition::resume()
{
    if (m_iState != 3)
        return;
    setState(2, QString());
    // Restarts with only the time left, so a 1000 ms condition paused after 300 ms waits about 700
    // ms more.
    startTimer(remainingTime(m_uTimeout, m_uTime));
    m_elapsedTimer.start();
}

void TestCondition::stop()
{
    m_timer.stop();
    addElapsed();
    setState(8, QString());
}

void TestCondition::cancel()
{
    // Only a running condition is canceled; the timer keeps going, but a later time-out is ignored
    // because the state is no longer 2.
    if (m_iState != 2)
        return;
    addElapsed();
    setState(9, QString());
}

// Sets the state directly instead of through setState, so a reset adds no event, no row update and
// no signal.
void TestCondition::reset()
{
    m_uTime = 0;
    m_iState = 1;
    m_timer.stop();
    m_elapsedTimer.invalidate();
}

// Copies state, flags, callback and expressions; the name, timeout and test come from the
// constructor that was already run.
void TestCondition::copyFrom(const TestCondition* pSource)
{
    m_iState = pSource->m_iState;
    m_bWatchDog = pSource->m_bWatchDog;
    m_strCallback = pSource->m_strCallback;
    m_strPassed = pSource->m_strPassed;
    m_strFailed = pSource->m_strFailed;
    m_rePassed = pSource->m_rePassed;
    m_reFailed = pSource->m_reFailed;
    m_reWatchDog = pSource->m_reWatchDog;
    m_bPassedUsable = pSource->m_bPassedUsable;
    m_bFailedUsable = pSource->m_bFailedUsable;
}

// Without capture groups the whole match is returned; with groups, groups 1 up to the last
// captured one are joined, so "v(\d)\.(\d)" on "v1.2" gives "12", and a group that did not take
// part adds nothing.
bool TestCondition::search(const QRegularExpression& re, const QString& strText, QString* pstrCaptured)
{
    const QRegularExpressionMatch match = re.match(strText);
    if (!match.hasMatch())
        return false;
    const int iGroups = match.lastCapturedIndex();
    if (re.captureCount() == 0) {
        *pstrCaptured = match.captured(0);
        return true;
    }
    pstrCaptured->clear();
    for (int i = 1; i <= iGroups; ++i)
        *pstrCaptured += match.captured(i);
    return true;
}

void TestCondition::processMessage(const Message& mMsg)
{
    if (m_iState != 2)
        return;
    // Each message matching the expression in the payload or metadata restarts the wait from zero.
    // A watchdog thus fails after a gap of the timeout with no match, and a delay passes once that
    // long a gap has gone by.
    if (m_bDelay || m_bWatchDog) {
        if (!m_reWatchDog.isValid())
            return;
        if (m_reWatchDog.match(mMsg.m_strPayload).hasMatch() || m_reWatchDog.match(mMsg.m_strMetadata).hasMatch()) {
            startTimer(m_uTimeout);
            m_uTime = 0;
            m_elapsedTimer.start();
        }
        return;
    }
    QString strCaptured;
    // A failure wins over a pass in the same message, the text payload over the metadata.
    if (m_bFailedUsable) {
        if (search(m_reFailed, mMsg.m_strPayload, &strCaptured))
            return decide(5, strCaptured, mMsg.m_strPayload);
        if (search(m_reFailed, mMsg.m_strMetadata, &strCaptured))
            return decide(5, strCaptured, mMsg.m_strMetadata);
    }
    if (m_bPassedUsable) {
        if (search(m_rePassed, mMsg.m_strPayload, &strCaptured))
            return decide(4, strCaptured, mMsg.m_strPayload);
        if (search(m_rePassed, mMsg.m_strMetadata, &strCaptured))
            return decide(4, strCaptured, mMsg.m_strMetadata);
    }
}

// Stops the timer and closes the clock before setState, so the verdict's event and the test's
// handler see the final time.
void TestCondition::decide(int iState, const QString& strCaptured, const QString& strSearched)
{
    m_timer.stop();
    addElapsed();
    m_strCapturedText = strCaptured;
    setState(iState, QStringLiteral("Found: \"%1\" in \"%2\"").arg(strCaptured, strSearched));
}

void TestCondition::slotConditionTimeout()
{
    if (m_iState != 2)
        return;
    m_timer.stop();
    addElapsed();
    // A watchdog's time-out fails, a delay's passes, and an ordinary condition fails with both of
    // its patterns as the message.
    if (m_bWatchDog)
        setState(7, m_reWatchDog.pattern());
    else if (m_bDelay)
        setState(6, m_reWatchDog.pattern());
    else
        setState(7, m_rePassed.pattern() + QStringLiteral(" vs. ") + m_reFailed.pattern());
}

QString TestCondition::getCallback()
{
    return m_strCallback;
}

TestCondition* TestCondition::setCallback(QString strTestCallback)
{
    m_strCallback = strTestCallback;
    return this;
}

int TestCondition::getState()
{
    return m_iState;
}

// Lets a script force a pass or fail whatever the current state, even when the condition is not
// running.
TestCondition* TestCondition::setState(bool bPassed, QString strMessage)
{
    m_timer.stop();
    addElapsed();
    setState(bPassed ? 4 : 5, strMessage);
    return this;
}

uint TestCondition::getTime()
{
    return m_uTime;
}

QString TestCondition::getCapturedText()
{
    return m_strCapturedText;
}

TestCondition* TestCondition::setExpression(QString strPassed, QString strFailed)
{
    m_strPassed = strPassed;
    m_strFailed = strFailed;
    // An empty pattern leaves that side as a default expression marked unusable, so it never
    // matches; with both sides unusable, only the timeout or a script can decide.
    m_rePassed = strPassed.isEmpty() ? QRegularExpression() : compile(strPassed);
    m_reFailed = strFailed.isEmpty() ? QRegularExpression() : compile(strFailed);
    m_bPassedUsable = !strPassed.isEmpty() && m_rePassed.isValid();
    m_bFailedUsable = !strFailed.isEmpty() && m_reFailed.isValid();
    return this;
}

TestCondition* TestCondition::setExpression(QString strPassed)
{
    return setExpression(strPassed, QString());
}

TestCondition* TestCondition::setWatchdogExpression(QString strWatchdog)
{
    // Takes effect only for a watchdog; a delay keeps its expression, and an empty string keeps
    // the current one.
    if (m_bWatchDog && !strWatchdog.isEmpty())
        m_reWatchDog = compile(strWatchdog);
    return this;
}

TestCondition* TestCondition::setFaultTolerance(bool bFaultTolerant)
{
    m_bFaultTolerant = bFaultTolerant;
    return this;
}
