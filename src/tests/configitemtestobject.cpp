// Connecting and starting with the project, the event list and run records, the run control of a
// series (start, pause, resume, stop, run again) and the report texts scripts set.
#include "tests/configitemtestobject.h"

#include "app/mainwindow.h"
#include "app/project.h"
#include "scene/childwindow.h"
#include "scene/configuredialog.h"
#include "scripting/script.h"
#include "tests/configuretestobject.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "viewers/viewerobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QGraphicsSceneMouseEvent>
#include <QJSEngine>
#include <QMainWindow>
#include <QToolBar>

namespace {

// The class name given to ViewerObject for the settings file and for the help page.
const QString g_strClass = QStringLiteral("ConfigItemTestObject");

QString timeText(const QDateTime& t)
{
    // Year down to milliseconds with fixed widths; used for every event's real time and for the
    // run's start and stop texts.
    return t.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

void registerTestTypes()
{
    // Lets tests and conditions pass through queued signals and script values. It runs now and is
    // handed to Script::addTypeRegistration as well.
    qRegisterMetaType<Test*>("Test*");
    qRegisterMetaType<TestCondition*>("TestCondition*");
}

// The run actions of the object's tool bar. The object answers them itself: the window's play, pause and stop
// come to the same calls.
QList<ViewerToolBarAction> testActions()
{
    // The same texts and icons as the window's tool bar, but the slots are this object's own.
    return {
        {QStringLiteral(": continue"), QStringLiteral("./images/start.png"), SLOT(resume())},
        {QStringLiteral(": pause"), QStringLiteral("./images/pause.png"), SLOT(pause())},
        {QStringLiteral(": stop"), QStringLiteral("./images/stop.png"), SLOT(stop())},
        {QStringLiteral(": generate HTML report"), QStringLiteral("./images/testobject.png"),
         SLOT(generateHtmlReport())},
    };
}

} // namespace

ConfigItemTestObject::ConfigItemTestObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                           const QString& strSettingsFile, const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    registerTestTypes();
    Script::addTypeRegistration(&registerTestTypes);
    m_eItemType = IT_TESTOBJECT;
    // Queued, so the next run starts only after the verdict handler that emitted runAgain has
    // returned, rather than inside it and ever deeper with each repeat.
    connect(this, &ConfigItemTestObject::runAgain, this, &ConfigItemTestObject::slotRunAgain, Qt::QueuedConnection);
    setScale(0.75);
    setDefaultPicture();
    // Settings are read before ensureTitle, so a title stored in them is kept.
    readSettings();
    ViewerObject::ensureTitle(this, QStringLiteral("TestObject"));
    // The project opens the window; without a project there is no window, and all forwarding below
    // does nothing.
    if (m_pProject)
        m_pWindow = m_pProject->openTestObject(this);
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    QMainWindow* pMainWindow = m_pProject ? m_pProject->m_pMainWindow : nullptr;
    m_pToolBar = ViewerToolBar::create(this, this, pMainWindow, QStringLiteral("TestObject"), m_strTitle, this,
                                       testActions());
}

ConfigItemTestObject::~ConfigItemTestObject()
{
    // The tests go first; the active list and the running test are cleared with them.
    deleteTests();
    deleteCustomDialogs();
    delete std::exchange(m_pConfigureDialog, nullptr);
    // Cleared before the window is deleted, so nothing is forwarded to a window being torn down.
    // The QPointer gives null for a window that is already gone.
    m_pChildWindow = nullptr;
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

TestRunHost* ConfigItemTestObject::host() const
{
    // Null without a window, or when the window is not a TestRunHost; every caller checks.
    return dynamic_cast<TestRunHost*>(m_pChildWindow);
}

void ConfigItemTestObject::setDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/testobject.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemTestObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemTestObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::readSettings");
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
}

void ConfigItemTestObject::writeSettings()
{
    ConfigItem::writeSettings();
    // The dialog's settings are written only while it runs correctly.
    if (m_pConfigureDialog && m_pConfigureDialog->isRunningOk())
        m_pConfigureDialog->writeSettings(QString(), QString());
    if (m_pChildWindow) {
        // Two overloads: the one with the item's name, then the window's own.
        m_pChildWindow->writeSettings(m_strItemName);
        m_pChildWindow->writeSettings();
    }
}

void ConfigItemTestObject::connectSignalFromDevice()
{
    if (m_pChildWindow)
        m_pChildWindow->connectSignalFromDevice();
}

void ConfigItemTestObject::connectSignalToDevice()
{
    if (m_pChildWindow)
        m_pChildWindow->connectSignalToDevice();
}

void ConfigItemTestObject::disconnectSignalFromDevice()
{
    if (m_pChildWindow)
        m_pChildWindow->disconnectSignalFromDevice();
}

void ConfigItemTestObject::disconnectSignalToDevice()
{
    if (m_pChildWindow)
        m_pChildWindow->disconnectSignalToDevice();
}

// ---- project connection and start ------------------------------------------------------------------------------

void ConfigItemTestObject::deleteTests()
{
    // The active list and the running test are cleared first, so that neither points at a deleted
    // test. Only top-level tests are deleted here; m_lTests, which also holds children, is only
    // emptied.
    m_lActiveTests.clear();
    m_pRunningTest = nullptr;
    while (!m_lTopLevelTests.isEmpty())
        delete m_lTopLevelTests.takeFirst();
    m_lTests.clear();
}

void ConfigItemTestObject::startDevice()
{
    // An inactive object ignores start and stop, simulated or not.
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::startDevice");
    m_bConnected = true;
    // A runAgain still queued finds the flag cleared and starts nothing.
    m_bRunAgainPending = false;
    deleteTests();
    m_iCurrentTest = -1;
    m_uRunCount = 0;
    m_lDetailedEvents.clear();
    m_lTestRuns.clear();
    deleteCustomDialogs();
    // The window then deletes its dialogs, rebuilds the tree and opens the script.
    if (m_pChildWindow)
        m_pChildWindow->startDevice();
}

void ConfigItemTestObject::stopDevice()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::stopDevice");
    m_bConnected = false;
    if (m_pChildWindow)
        m_pChildWindow->stopDevice();
    deleteCustomDialogs();
}

void ConfigItemTestObject::startSimulation()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::startSimulation");
    if (m_pChildWindow)
        m_pChildWindow->startSimulation();
    updateDialogStatus();
}

void ConfigItemTestObject::stopSimulation()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::stopSimulation");
    // Active tests are stopped and "Tests stopped" is recorded before the window stops.
    stop();
    if (m_pChildWindow)
        m_pChildWindow->stopSimulation();
}

// ---- traffic ---------------------------------------------------------------------------------------------------

void ConfigItemTestObject::receiveCommand(Message mMsg)
{
    if (m_bActive && m_pChildWindow)
        m_pChildWindow->processCommand(mMsg);
}

void ConfigItemTestObject::receiveMessage(Message mMsg)
{
    if (!m_bActive)
        return;
    // Verdicts inside the walk start and end tests: whatever left the list meanwhile is skipped.
    const QList<Test*> lActive = m_lActiveTests;
    for (Test* pTest : lActive) {
        // A test that left the active list during this walk is skipped.
        if (m_lActiveTests.contains(pTest))
            pTest->processMessage(mMsg);
    }
    if (m_pChildWindow)
        m_pChildWindow->processMessage(mMsg);
}

void ConfigItemTestObject::receiveResponse(Message mMsg)
{
    // Responses go only to the window, and there as messages; tests get none.
    if (m_bActive && m_pChildWindow)
        m_pChildWindow->processMessage(mMsg);
}

// The item's own hooks do nothing: traffic goes through the receive methods to the tests and the
// window.
void ConfigItemTestObject::processCommand(Message) {}

void ConfigItemTestObject::processMessage(Message) {}

void ConfigItemTestObject::processResponse(Message) {}

void ConfigItemTestObject::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::slotConfigure");
    // The lambda makes the configure dialog with this object's settings file and key.
    ViewerObject::configure(this, [this]() -> ConfigureDialog* {
        return new ConfigureTestObject(m_strSettingsFile, m_strSettingsKey, this);
    });
}

void ConfigItemTestObject::updateDialogStatus()
{
    // Only a configure dialog of the test-object kind is updated.
    if (auto* pDialog = qobject_cast<ConfigureTestObject*>(m_pConfigureDialog))
        pDialog->updateStatus();
}

void ConfigItemTestObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageTestObject.html"));
}

void ConfigItemTestObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTestObject::mouseDoubleClickEvent");
    // Accepted, so that the scene does not handle the double click as well.
    pEvent->accept();
    slotConfigure();
}

// ---- events ----------------------------------------------------------------------------------------------------

DetailedEvent ConfigItemTestObject::seriesEvent(const QString& strEvent, const QString& strMessage, int iState) const
{
    // An event with no test, carrying the current run count and the series' test name.
    return runEvent(nullptr, m_uRunCount, m_strTestName, strEvent, strMessage, iState);
}

int ConfigItemTestObject::appendEvent(DetailedEvent event)
{
    event.m_strRealTime = timeText(QDateTime::currentDateTime());
    // Milliseconds since the series started; 0 before any series has started the clock.
    event.m_iTimeStamp = m_elapsedTimer.isValid() ? m_elapsedTimer.elapsed() : 0;
    m_lDetailedEvents.append(event);
    // The index of the new event; the first event of a list gives 0.
    const int iIndex = static_cast<int>(m_lDetailedEvents.size()) - 1;
    if (TestRunHost* pHost = host()) {
        // Series events become the status text; test events go to the test's dialog through
        // eventAppended.
        if (!event.m_pTest)
            pHost->setStatusText(event.m_strTestEvent);
        else
            pHost->eventAppended(iIndex);
    }
    return iIndex;
}

bool ConfigItemTestObject::runRecordsValid() const
{
    const auto valid = [this](const QList<TestRun>& lRuns) {
        for (const TestRun& run : lRuns) {
            // A test index of -1 stands for the series itself, as in the records that
            // slotTestState appends. For example, with 3 tests and 10 events, {2, 9} passes, while
            // {3, 0} and {0, 10} fail.
            if (run.m_iTestIndex < -1 || run.m_iTestIndex >= m_lTests.size() || run.m_iEventIndex < 0
                || run.m_iEventIndex >= m_lDetailedEvents.size())
                return false;
        }
        return true;
    };
    if (!valid(m_lTestRuns))
        return false;
    for (const Test* pTest : m_lTests) {
        if (!valid(pTest->m_lTestRuns))
            return false;
    }
    return true;
}

// ---- run control -----------------------------------------------------------------------------------------------

int ConfigItemTestObject::startTests(int iFirst, Link eLink)
{
    int iStarted = 0;
    // Walks the top-level tests from iFirst, which is held at 0 or above.
    for (int p = qMax(0, iFirst); p < m_lTopLevelTests.size(); ++p) {
        Test* pTest = m_lTopLevelTests.at(p);
        // Invisible tests have no row, since addTest makes rows only for visible tests, so they
        // are never started here.
        if (!pTest || !pTest->m_pTreeWidgetItem)
            continue;
        // The check box decides: only a test whose state reads 1 afterwards is run.
        pTest->readCheckState();
        if (pTest->m_iState != 1)
            continue;
        // Listed before run(), so that a verdict reported during run() finds the test still waited
        // for.
        m_lActiveTests.append(pTest);
        m_iCurrentTest = p;
        // The first walk links directly; walks started from a verdict link queued.
        // UniqueConnection keeps a test that is run again from being connected twice.
        connect(pTest, &Test::signalTestState, this, &ConfigItemTestObject::slotTestState,
                static_cast<Qt::ConnectionType>(
                    (eLink == Link::Direct ? Qt::AutoConnection : Qt::QueuedConnection) | Qt::UniqueConnection));
        pTest->run();
        if (!m_lActiveTests.contains(pTest)) {
            // It reported at once, and its report went on with the walk.
            ++iStarted;
            break;
        }
        // A test that did not start (not connected, no runs left) is not waited for.
        if (pTest->m_iState == 1 && !pTest->isBusy()) {
            disconnect(pTest, &Test::signalTestState, this, &ConfigItemTestObject::slotTestState);
            m_lActiveTests.removeAll(pTest);
            continue;
        }
        ++iStarted;
        // A blocking test holds the walk; the tests after it start when it reports.
        if (pTest->m_bBlockingMode)
            break;
    }
    return iStarted;
}

void ConfigItemTestObject::slotRunAgain()
{
    // Only one start per pending flag; a stop or startDevice that cleared the flag turns a queued
    // signal into nothing.
    if (std::exchange(m_bRunAgainPending, false))
        start();
}

void ConfigItemTestObject::start()
{
    // Read once, so this whole call uses one repeat count.
    const uint uRepeat = m_uRepeatCount;
    m_bRunAgainPending = false;
    // A run count above the repeat count (for example 5 against 3, after the count was lowered)
    // starts a new series.
    if (m_uRunCount > uRepeat)
        m_uRunCount = 0;
    // A new series: the failure count, events and run records are cleared, the clock restarts, and
    // "Tests started" is recorded.
    if (m_uRunCount == 0) {
        m_uFailedRuns = 0;
        m_lDetailedEvents.clear();
        m_lTestRuns.clear();
        for (Test* pTest : std::as_const(m_lTests))
            pTest->m_lTestRuns.clear();
        m_tTestStart = QDateTime::currentDateTime();
        m_elapsedTimer.restart();
        appendEvent(seriesEvent(QStringLiteral("Tests started"), QString()));
    }
    // With a repeat count of 3 and 3 runs done, continuing ends at once with no script callback;
    // prepareRestart sets the count back first.
    if (m_uRunCount >= uRepeat) {
        endSeries(QStringLiteral("max repeat count reached"), QStringLiteral("Tests finished: max repeat count reached"),
                  false);
        return;
    }
    ++m_uRunCount;
    // For example "Test 2 of 3 running"; with no limit the second number is 4294967295.
    appendEvent(seriesEvent(QStringLiteral("Test %1 of %2 running").arg(m_uRunCount).arg(uRepeat),
                            QStringLiteral("Test run %1").arg(m_uRunCount)));
    m_lActiveTests.clear();
    deleteCustomDialogs();
    // If a test reports at once, its verdict may have ended this run or started the next;
    // comparing the count shows whether that happened.
    const uint uRun = m_uRunCount;
    const int iStarted = startTests(0, Link::Direct);
    if (iStarted == 0 && m_lActiveTests.isEmpty() && uRun == m_uRunCount && !m_bRunAgainPending) {
        // Nothing to wait for: the series ends here, and the empty run does not count.
        --m_uRunCount;
        m_iCurrentTest = -1;
        endSeries(QStringLiteral("no test to run"), QStringLiteral("Tests finished: no test to run"), true);
    }
}

void ConfigItemTestObject::slotTestState(Test* pTest, int iState)
{
    // Only verdicts of a test still waited for: a queued report may come after a stop or a reconnection.
    if (!pTest || iState < 4 || iState > 7 || !m_lActiveTests.contains(pTest))
        return;
    // Each verdict is handled once: the test is disconnected and leaves the list before the walk
    // goes on.
    disconnect(pTest, &Test::signalTestState, this, &ConfigItemTestObject::slotTestState);
    m_lActiveTests.removeAll(pTest);
    // Queued, so the next tests' verdicts come after this handler has returned.
    startTests(m_iCurrentTest + 1, Link::Queued);
    if (!m_lActiveTests.isEmpty())
        return;
    m_iCurrentTest = -1;
    int iFailed = 0;
    // Top-level tests in state 5 or 7 count as failed.
    for (const Test* pTop : std::as_const(m_lTopLevelTests)) {
        if (pTop->m_iState == 5 || pTop->m_iState == 7)
            ++iFailed;
    }
    int iEvent = 0;
    if (iFailed == 0) {
        iEvent = appendEvent(seriesEvent(QStringLiteral("Test run %1 passed").arg(m_uRunCount),
                                         QStringLiteral("All tests passed"), 4));
    } else {
        ++m_uFailedRuns;
        iEvent = appendEvent(seriesEvent(QStringLiteral("Test run %1 failed").arg(m_uRunCount),
                                         iFailed == 1 ? QStringLiteral("1 test failed")
                                                      : QStringLiteral("%1 tests failed").arg(iFailed),
                                         5));
    }
    // The run's record: test index -1, the event's index, and 4 for passed or 5 for failed.
    m_lTestRuns.append(TestRun{-1, iEvent, iFailed == 0 ? 4 : 5});
    // With a repeat count of 3, the series ends after run 3; otherwise the tests are reset and
    // another run follows.
    if (m_uRunCount >= m_uRepeatCount) {
        endSeries(QString(), QStringLiteral("Tests finished"), true);
        return;
    }
    for (Test* pTop : std::as_const(m_lTopLevelTests)) {
        if (pTop->m_iState != 0)
            pTop->reset(nullptr);
    }
    // The flag is set before the queued signal, so that a stop in between cancels the next run.
    m_bRunAgainPending = true;
    Q_EMIT runAgain();
}

void ConfigItemTestObject::stopClock()
{
    // The series' length in milliseconds; 0 when no series has started the clock.
    m_uTestDuration = m_elapsedTimer.isValid() ? static_cast<uint>(m_elapsedTimer.elapsed()) : 0;
    m_tTestStop = QDateTime::currentDateTime();
}

void ConfigItemTestObject::updateRunTexts()
{
    if (TestRunHost* pHost = host()) {
        updateDialogStatus();
        // The duration is shown in seconds, the run count as a number.
        pHost->setRunTexts(timeText(m_tTestStart), timeText(m_tTestStop),
                           QStringLiteral("%1").arg(static_cast<float>(m_uTestDuration) / 1000.0f),
                           QStringLiteral("%1").arg(m_uRunCount));
    }
}

void ConfigItemTestObject::endSeries(const QString& strMessage, const QString& strTrace, bool bCallScript)
{
    // The event text is always "Tests finished", so the window's run state becomes 2.
    appendEvent(seriesEvent(QStringLiteral("Tests finished"), strMessage));
    stopClock();
    sendCommand(Message(m_strTitle, QString(), QDateTime::currentDateTime(), strTrace,
                        QStringLiteral("trace, donotcut")));
    updateRunTexts();
    TestRunHost* pHost = host();
    // The "max repeat count reached" path passes false, so the script hears of the end only after
    // runs it has made.
    if (bCallScript && pHost) {
        pHost->callCallback(m_strTitle, QStringLiteral("testsFinished"),
                            {QJSValue(m_uRunCount), QJSValue(m_uFailedRuns)},
                            {QStringLiteral("totalRuns"), QStringLiteral("failedRuns")}, false);
    }
}

void ConfigItemTestObject::stop()
{
    m_bRunAgainPending = false;
    // Taken out before stopping, so that the verdicts the stop causes fall through slotTestState's
    // check.
    const QList<Test*> lActive = std::exchange(m_lActiveTests, {});
    for (Test* pTest : lActive) {
        disconnect(pTest, &Test::signalTestState, this, &ConfigItemTestObject::slotTestState);
        pTest->stop();
    }
    m_iCurrentTest = -1;
    // The window's run state becomes 2 through this status text.
    appendEvent(seriesEvent(QStringLiteral("Tests stopped"), QString()));
    stopClock();
    deleteCustomDialogs();
    updateRunTexts();
}

void ConfigItemTestObject::pause()
{
    // A copy, since a pause can change the active list.
    const QList<Test*> lActive = m_lActiveTests;
    for (Test* pTest : lActive)
        pTest->pause();
    appendEvent(seriesEvent(QStringLiteral("Tests paused"), QString()));
}

void ConfigItemTestObject::resume()
{
    // With nothing running, continue starts the next run, or a new series after prepareRestart.
    if (m_lActiveTests.isEmpty()) {
        start();
        return;
    }
    const QList<Test*> lActive = m_lActiveTests;
    for (Test* pTest : lActive)
        pTest->resume();
    appendEvent(seriesEvent(QStringLiteral("Tests resumed"), QString()));
}

void ConfigItemTestObject::prepareRestart()
{
    // Does nothing while tests run.
    if (!m_lActiveTests.isEmpty())
        return;
    m_bRunAgainPending = false;
    // A run count of 0 makes the next start begin a fresh series with cleared events.
    m_uRunCount = 0;
    for (Test* pTop : std::as_const(m_lTopLevelTests)) {
        if (pTop->m_iState != 0)
            pTop->reset(nullptr);
    }
}

void ConfigItemTestObject::generateHtmlReport()
{
    if (TestRunHost* pHost = host())
        pHost->generateHtmlReport();
}

// ---- tests -----------------------------------------------------------------------------------------------------

void ConfigItemTestObject::setRunningTest(Test* pTest)
{
    m_pRunningTest = pTest;
}

Test* ConfigItemTestObject::addTest(Test* pTest)
{
    m_lTests.append(pTest);
    if (!pTest->m_pParent)
        m_lTopLevelTests.append(pTest);
    // Visible tests get a row showing name and function, with an empty result column.
    if (pTest->m_bVisible)
        pTest->makeRow({pTest->m_strTestName, pTest->m_strTestFunction, QString()}, false);
    return pTest;
}

Test* ConfigItemTestObject::createInvisibleTest(QString strTestName, QString strTestFunction, uint uTimeout,
                                                uint uRepeatCount)
{
    return addTest(new Test(this, nullptr, false, strTestName, QString(), strTestFunction, uTimeout, uRepeatCount, 0));
}

Test* ConfigItemTestObject::createTest(QString strTestName, QString strTestFunction, uint uTimeout,
                                       uint uRepeatCount)
{
    return addTest(new Test(this, nullptr, true, strTestName, QString(), strTestFunction, uTimeout, uRepeatCount, 0));
}

Test* ConfigItemTestObject::createTest(Test* pParent, QString strTestName, QString strTestFunction, uint uTimeout,
                                       uint uRepeatCount)
{
    // A parent this object does not know makes the new test a top-level one.
    Test* pOwner = m_lTests.contains(pParent) ? pParent : nullptr;
    return addTest(new Test(this, pOwner, true, strTestName, QString(), strTestFunction, uTimeout, uRepeatCount, 0));
}

Test* ConfigItemTestObject::getRunningTest()
{
    return m_pRunningTest;
}

Test* ConfigItemTestObject::getTest(int iIndex)
{
    // Null for an index outside the list.
    return iIndex >= 0 && iIndex < m_lTests.size() ? m_lTests.at(iIndex) : nullptr;
}

QString ConfigItemTestObject::getTestName(int iTestIndex)
{
    return iTestIndex >= 0 && iTestIndex < m_lTests.size() ? m_lTests.at(iTestIndex)->m_strTestName : QString();
}

uint ConfigItemTestObject::getRepeatCount()
{
    return m_uRepeatCount;
}

uint ConfigItemTestObject::getRemainingCount()
{
    // For example, a repeat count of 3 after 1 run gives 2.
    return m_uRepeatCount - m_uRunCount;
}

void ConfigItemTestObject::setRepeatCount(uint uRepeatCount)
{
    // 0 means no limit and is stored as the largest uint.
    m_uRepeatCount = uRepeatCount == 0 ? 0xFFFFFFFFU : uRepeatCount;
}

// ---- report texts ----------------------------------------------------------------------------------------------

void ConfigItemTestObject::setReportText(QString* pstrText, TestRunHost::ReportText eText, const QString& strText)
{
    *pstrText = strText;
    // The field answers the getters; the window keeps a copy for the report. Without a window,
    // only the field changes.
    if (TestRunHost* pHost = host())
        pHost->setReportText(eText, strText);
}

QString ConfigItemTestObject::getProjectName() { return m_strProjectName; }
void ConfigItemTestObject::setProjectName(QString s) { setReportText(&m_strProjectName, TestRunHost::ProjectName, s); }
QString ConfigItemTestObject::getProjectInfo() { return m_strProjectInfo; }
void ConfigItemTestObject::setProjectInfo(QString s) { setReportText(&m_strProjectInfo, TestRunHost::ProjectInfo, s); }
QString ConfigItemTestObject::getTestName() { return m_strTestName; }
void ConfigItemTestObject::setTestName(QString s) { setReportText(&m_strTestName, TestRunHost::TestName, s); }
QString ConfigItemTestObject::getTestInfo() { return m_strTestInfo; }
void ConfigItemTestObject::setTestInfo(QString s) { setReportText(&m_strTestInfo, TestRunHost::TestInfo, s); }
QString ConfigItemTestObject::getTestVersion() { return m_strTestVersion; }
void ConfigItemTestObject::setTestVersion(QString s) { setReportText(&m_strTestVersion, TestRunHost::TestVersion, s); }
QString ConfigItemTestObject::getDutName() { return m_strDutName; }
void ConfigItemTestObject::setDutName(QString s) { setReportText(&m_strDutName, TestRunHost::DutName, s); }
QString ConfigItemTestObject::getDutInfo() { return m_strDutInfo; }
void ConfigItemTestObject::setDutInfo(QString s) { setReportText(&m_strDutInfo, TestRunHost::DutInfo, s); }
QString ConfigItemTestObject::getDutVersion() { return m_strDutVersion; }
void ConfigItemTestObject::setDutVersion(QString s) { setReportText(&m_strDutVersion, TestRunHost::DutVersion, s); }
QString ConfigItemTestObject::getTesterName() { return m_strTesterName; }
void ConfigItemTestObject::setTesterName(QString s) { setReportText(&m_strTesterName, TestRunHost::TesterName, s); }

// ---- prompts ---------------------------------------------------------------------------------------------------

QObject* ConfigItemTestObject::createCustomDialog(Test* pTest, QString strHeader, QString strText)
{
    TestRunHost* pHost = host();
    QObject* pDialog = pHost ? pHost->createPromptDialog(pTest, strHeader, strText) : nullptr;
    if (pDialog) {
        // Kept from the JavaScript engine's garbage collection, since the script holds the dialog
        // while this object deletes it.
        QJSEngine::setObjectOwnership(pDialog, QJSEngine::CppOwnership);
        m_lCustomDialogs.append(pDialog);
    }
    return pDialog;
}

void ConfigItemTestObject::deleteCustomDialogs()
{
    // The list is emptied first; dialogs that are already gone give null, and deleting null does
    // nothing.
    const QList<QPointer<QObject>> lDialogs = std::exchange(m_lCustomDialogs, {});
    for (const QPointer<QObject>& pDialog : lDialogs)
        delete pDialog.data();
}
