// The test object on the scene: owns the tests its script creates and runs series of them, counting
// passed and failed runs and recording their events.
#pragma once

#include "scene/configitem.h"
#include "tests/detailedevent.h"
#include "tests/testrun.h"
#include "tests/testrunhost.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>

class Test;
Q_MOC_INCLUDE("tests/test.h")

// The test object on the scene: owns the tests its window's script creates, runs series of runs of the ticked
// top-level tests, counts passed and failed runs and keeps the event list and the run records that the test
// window and the report show. Messages reaching it go to the running tests first, then to the script.
class ConfigItemTestObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemTestObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                         const QString& strSettingsKey);
    ~ConfigItemTestObject() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalFromDevice() override;
    void connectSignalToDevice() override;
    void disconnectSignalFromDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;
    virtual void setDefaultPicture();

    // Stamps and appends one event; the result is its position in m_lDetailedEvents.
    int appendEvent(DetailedEvent event);
    DetailedEvent seriesEvent(const QString& strEvent, const QString& strMessage, int iState = 0) const;
    // The window seen as the engine's host; null while the object has none.
    TestRunHost* host() const;
    // Every run record of the object and its tests points into the current lists.
    bool runRecordsValid() const;
    // Whether pTest belongs to this object's tests.
    bool ownsTest(const Test* pTest) const { return m_lTests.contains(const_cast<Test*>(pTest)); }

    bool m_bConnected = false;
    Test* m_pRunningTest = nullptr;
    QList<Test*> m_lTests;
    QList<Test*> m_lTopLevelTests; // owned
    QList<DetailedEvent> m_lDetailedEvents;
    QList<TestRun> m_lTestRuns;
    QElapsedTimer m_elapsedTimer;
    QDateTime m_tTestStart;
    QDateTime m_tTestStop;
    uint m_uTestDuration = 0;
    uint m_uRepeatCount = 1;
    uint m_uRunCount = 0;
    QString m_strProjectName;
    QString m_strProjectInfo;
    QString m_strTestName;
    QString m_strTestInfo;
    QString m_strTestVersion;
    QString m_strDutName;
    QString m_strDutInfo;
    QString m_strDutVersion;
    QString m_strTesterName;
    QList<Test*> m_lActiveTests;
    int m_iCurrentTest = -1;
    uint m_uFailedRuns = 0;
    QList<QPointer<QObject>> m_lCustomDialogs;

Q_SIGNALS:
    void runAgain();

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void slotConfigure() override;
    void slotHelp() override;
    void slotTestState(Test* pTest, int iState);
    void setRunningTest(Test* pTest);
    Test* createInvisibleTest(QString strTestName, QString strTestFunction, uint uTimeout = 0,
                              uint uRepeatCount = 1);
    Test* createTest(QString strTestName, QString strTestFunction, uint uTimeout = 0, uint uRepeatCount = 1);
    Test* createTest(Test* pParent, QString strTestName, QString strTestFunction, uint uTimeout = 0,
                     uint uRepeatCount = 1);
    Test* getRunningTest();
    Test* getTest(int iIndex);
    void start();
    void stop();
    void pause();
    void resume();
    void prepareRestart();
    void generateHtmlReport();
    uint getRepeatCount();
    uint getRemainingCount();
    void setRepeatCount(uint uRepeatCount);
    QString getProjectName();
    void setProjectName(QString strProjectName);
    QString getProjectInfo();
    void setProjectInfo(QString strProjectInfo);
    QString getTestName();
    void setTestName(QString strTestName);
    QString getTestInfo();
    void setTestInfo(QString strTestInfo);
    QString getTestVersion();
    void setTestVersion(QString strTestVersion);
    QString getDutName();
    void setDutName(QString strDutName);
    QString getDutInfo();
    void setDutInfo(QString strDutInfo);
    QString getDutVersion();
    void setDutVersion(QString strDutVersion);
    QString getTesterName();
    void setTesterName(QString strTesterName);
    QString getTestName(int iTestIndex);
    QObject* createCustomDialog(Test* pTest, QString strHeader, QString strText = QString());

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private Q_SLOTS:
    void slotRunAgain();

private:
    enum class Link { Direct, Queued };

    // Starts the ticked top-level tests from iFirst on; the result is the number that started.
    int startTests(int iFirst, Link eLink);
    void endSeries(const QString& strMessage, const QString& strTrace, bool bCallScript);
    void stopClock();
    void updateRunTexts();
    // The configuration dialog's status fields, when there is a dialog.
    void updateDialogStatus();
    void deleteCustomDialogs();
    void deleteTests();
    Test* addTest(Test* pTest);
    void setReportText(QString* pstrText, TestRunHost::ReportText eText, const QString& strText);

    QPointer<ChildWindow> m_pWindow; // the window the project opened for this object; deleted with it
    bool m_bRunAgainPending = false;
};
