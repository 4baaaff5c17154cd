// A check a running test makes on the messages it sees (condition, delay or watchdog), with its time-out.
#pragma once

#include "app/message.h"

#include <QElapsedTimer>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

class Test;
class TreeWidgetItemCondition;

// A check on the messages that reach a running test: passes on its passed expression, fails on its failed
// expression or when its time runs out. A delay passes and a watchdog fails when no matching message came for
// its whole time-out; every matching message starts their time-out afresh. Owned by its test.
class TestCondition : public QObject
{
    Q_OBJECT

public:
    // A plain condition.
    TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName);
    // A condition with expressions.
    TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName, const QString& strRegExpPassed,
                  const QString& strRegExpFailed);
    // A delay.
    TestCondition(Test* pTest, const QString& strConditionName, const QString& strRegExpDelay, uint uTimeout);
    // A watchdog.
    TestCondition(Test* pTest, uint uTimeout, const QString& strConditionName, const QString& strRegExpWatchDog);
    ~TestCondition() override;

    // Called by the test.
    void start();
    void pause();
    void resume();
    void stop();
    void cancel();
    void reset();
    void processMessage(const Message& mMsg);
    // The one place where states 2 to 9 are entered.
    void setState(int iState, const QString& strMessage);
    // Takes over what addCondition copies from pSource.
    void copyFrom(const TestCondition* pSource);

    static QString stateText(int iState, bool bDelay, bool bWatchDog, uint uTimeout, uint uTime);

    Test* m_pTest = nullptr;
    TreeWidgetItemCondition* m_pTreeWidgetItem = nullptr; // owned
    QObject* m_pDialogTestCondition = nullptr;           // not owned; set by a detail dialog
    QString m_strConditionName;
    QString m_strCallback;
    QString m_strImage;
    uint m_uTimeout = 0;
    uint m_uTime = 0;
    QString m_strPassed;
    QString m_strFailed;
    QString m_strCapturedText;
    QRegularExpression m_rePassed;
    QRegularExpression m_reFailed;
    QRegularExpression m_reWatchDog;
    bool m_bDelay = false;
    bool m_bWatchDog = false;
    bool m_bFaultTolerant = false;
    int m_iState = 1;
    QTimer m_timer;
    QElapsedTimer m_elapsedTimer;

Q_SIGNALS:
    void signalConditionState(int iState);

public Q_SLOTS:
    void slotConditionTimeout();
    QString getCallback();
    TestCondition* setCallback(QString strTestCallback);
    int getState();
    TestCondition* setState(bool bPassed, QString strMessage);
    uint getTime();
    QString getCapturedText();
    TestCondition* setExpression(QString strPassed, QString strFailed);
    TestCondition* setExpression(QString strPassed);
    TestCondition* setWatchdogExpression(QString strWatchdog);
    TestCondition* setFaultTolerance(bool bFaultTolerant);

private:
    void init(Test* pTest, uint uTimeout, const QString& strConditionName);
    // Compiled once; an invalid expression is logged here and never matches.
    QRegularExpression compile(const QString& strPattern) const;
    void addElapsed();
    void startTimer(uint uMs);
    // Searches re in strText; on a hit stores the captured text in *pstrCaptured.
    static bool search(const QRegularExpression& re, const QString& strText, QString* pstrCaptured);
    void decide(int iState, const QString& strCaptured, const QString& strSearched);

    // The compiled expressions that can match; an empty text or an invalid pattern never does.
    bool m_bPassedUsable = false;
    bool m_bFailedUsable = false;
};
