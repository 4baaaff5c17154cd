// One test of the tree a test script builds: runs its function and conditions, waits for a verdict, and
// repeats or retries as configured.
#pragma once

#include "app/message.h"
#include "tests/testrun.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

class ConfigItemTestObject;
class TestCondition;
class TreeWidgetItemTest;
Q_MOC_INCLUDE("tests/testcondition.h")

// One node of the tree of tests a test script builds: runs a script function, starts its conditions and child
// tests, waits for a verdict, records it, repeats or retries as configured and reports its final state to its
// parent or to the test object. Owned by its parent, or by the test object when it has none.
class Test : public QObject
{
    Q_OBJECT

public:
    Test(ConfigItemTestObject* pTestObject, Test* pParent, bool bVisible, const QString& strTestName,
         const QString& strTestInfo, const QString& strTestFunction, uint uTimeout, uint uRepeatCount,
         uint uRepeatDelay);
    // A link: a copy of pSource's settings under pParent.
    Test(Test* pSource, Test* pParent, const QString& strTestName);
    ~Test() override;

    void setState(int iState, const QString& strMessage);
    void reset(Test* pInitiator);
    void readCheckState();
    void cancel();
    void processMessage(const Message& mMsg);
    void callFunction();
    void callCallback(const QString& strCallback, const QString& strArgName, const QString& strArgValue);
    int updateTreeItem(const QColor& colour, const QString& strStateText, const QString& strMessage);

    // Position in the test object's list of all tests; -1 when absent.
    int index() const;
    // Names from the top-level test down to this one, joined by ".".
    QString path() const;
    bool isAncestorOf(const Test* pTest) const;
    // Whether a run is under way or about to go on (running, paused, or waiting to repeat or to report).
    bool isBusy() const;
    // Takes the test out of its owner's list (parent's children or the object's top-level tests).
    void detachFromOwner();
    // The row of a visible test: under the parent's row, else top-level in the host's tree (or nowhere).
    void makeRow(const QStringList& lTexts, bool bItalic);

    static QString stateText(int iState, uint uTimeout, uint uTime);
    static QColor stateColour(int iState);

    ConfigItemTestObject* m_pTestObject = nullptr;
    TreeWidgetItemTest* m_pTreeWidgetItem = nullptr; // owned
    QObject* m_pDialogTest = nullptr;                // not owned; set by a detail dialog
    Test* m_pParent = nullptr;
    QList<Test*> m_lChildren; // owned
    QString m_strTestName;
    QString m_strTestInfo;
    QString m_strTestFunction;
    QString m_strTestCallback;
    uint m_uTimeout = 0;
    uint m_uTime = 0;
    uint m_uRepeatCount = 1;
    uint m_uRepeatDelay = 0;
    uint m_uRunCount = 0;
    uint m_uRuns = 0;
    uint m_uFailed = 0;
    QList<int> m_lPassedEvents;
    QList<int> m_lFailedEvents;
    QList<int> m_lTimeoutEvents;
    QList<TestRun> m_lTestRuns;
    int m_iState = 1;
    QString m_strMessage;
    QTimer m_timer;
    QElapsedTimer m_elapsedTimer;
    bool m_bFaultTolerant = false;
    bool m_bChildFaultTolerant = false;
    bool m_bRetry = false;
    bool m_bBlockingMode = true;
    bool m_bVisible = true;
    QList<TestCondition*> m_lConditions; // owned
    QList<Test*> m_lActiveChildren;
    int m_iChildIndex = -1;
    // Set while startNextChildren walks; a walk requested meanwhile goes on in that loop instead of nesting.
    bool m_bWalkingChildren = false;
    bool m_bWalkAgain = false;
    bool m_bTestsPassed = false;
    bool m_bConditionsPassed = false;
    QMap<QString, QVariant> m_mapParameters;

Q_SIGNALS:
    void runAgain();
    void signalTestState(Test* pTest, int iState);

public Q_SLOTS:
    Test* setActive(bool bActive);
    Test* setBlockingMode(bool bBlockingMode);
    Test* setFaultTolerance(bool bFaultTolerant);
    Test* setChildFaultTolerance(bool bFaultTolerant);
    Test* addLink(Test* pLinkTarget, QString strTestName);
    Test* getParent();
    Test* getChild(int testIndex);
    uint getChildCount();
    uint getRepeatCount();
    uint getRemainingCount();
    Test* setRepeatCount(uint uRepeatCount);
    Test* setRepeatCount(uint uRepeatCount, uint uRepeatDelay);
    Test* setRetryCount(uint uRetryCount);
    Test* setRetryCount(uint uRetryCount, uint uRetryDelay);
    uint getTimeout();
    uint getRemainingTime();
    Test* setTimeout(uint uTimeout);
    int getState();
    QString getTestName();
    QString getTestInfo();
    Test* setTestInfo(QString strTestInfo);
    QString getCallback();
    Test* setCallback(QString strTestCallback);
    QString getFunction();
    Test* setFunction(QString strTestFunction);
    TestCondition* createCondition(uint uTimeout, QString strConditionName);
    TestCondition* createCondition(uint uTimeout, QString strConditionName, QString strRegExpPassed,
                                   QString strRegExpFailed);
    TestCondition* createCondition(uint uTimeout, QString strConditionName, QString strRegExpPassed);
    TestCondition* createDelay(uint uTimeout, QString strConditionName, QString strRegExpDelay);
    TestCondition* createWatchDog(uint uTimeout, QString strConditionName, QString strRegExpWatchDog);
    TestCondition* getCondition(QString strConditionName);
    TestCondition* getCondition(int iConditionIndex);
    QVariant getParameter(QString strParameter);
    Test* setParameter(QString strParameter, QVariant vValue);
    void passed(QString strPassed);
    void failed(QString strFailed);
    uint getTime();
    void storeMarker(QString strText);
    void storeFileMarker(QString strText, QString strFile);
    void addChild(Test* pChild);
    void run();
    void slotTestState(Test* pTest, int iState);
    void slotConditionState(int iState);
    void slotTimeout();
    void slotDialogClosed(QStringList lAnswers);
    void resume();
    void pause();
    void stop();
    void passedConditions(QString strPassed);
    void passedTests(QString strPassed);
    TestCondition* addCondition(TestCondition* pCondition, QString strConditionName);
    void appendConditionItem(TestCondition* pCondition, QString strImage);

private Q_SLOTS:
    void slotRunAgain();
    void slotRepeatTimer();

private:
    void init(ConfigItemTestObject* pTestObject, Test* pParent, const QString& strTestName);
    // Ends a run in state 2 with a verdict (4, 5, 7) or a cancel (9).
    void endRun(int iState, const QString& strMessage);
    void addElapsed();
    void startNextChildren();
    void walkChildren();
    // After the callback of a verdict: run again, or report (at once or after the repeat delay).
    void repeatOrReport();
    void report();
    // Stops a pending repetition or report.
    void cancelPending();
    // Appends an event of this test's current run; its index in the object's list, -1 without an object.
    int appendEvent(const QString& strEvent, const QString& strMessage, const QString& strAttachment, int iState);
    TestCondition* addConditionWithRow(TestCondition* pCondition, const QString& strImage);
    // Why pLinkTarget cannot be linked under this test; empty when it can.
    QString linkRefusal(const Test* pLinkTarget) const;
    Test* buildLink(Test* pLinkTarget, const QString& strTestName);

    // The single-shot wait of the repeat delay: before the next run or before the final report.
    QTimer m_timerRepeat;
    bool m_bRunAgainPending = false;
    bool m_bReportPending = false;
};
