// The test object's window: the tree of tests, the test script, the run tool bar, the detail dialogs and
// the texts the HTML report fills in.
#pragma once

#include "scripting/childwindowscripthost.h"
#include "tests/testreport.h"
#include "tests/testrunhost.h"

#include <QJSValue>
#include <QList>
#include <QPointer>
#include <QStringList>

class ConfigItemTestObject;
class TreeWidgetTestObject;

// The test object's window: the tree of the current run, the test script with the test object as "to", the
// run tool bar, the detail dialogs of tests and conditions, and the texts the HTML report fills in. What
// reaches the test object goes to the script; what the script sends leaves along the object's lines.
// The tests own their rows: the tree only shows them, so it is emptied before it goes.
class ChildWindowTestObject : public ChildWindowScriptHost, public TestRunHost
{
    Q_OBJECT

public:
    static ChildWindowTestObject* create(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);
    ChildWindowTestObject(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);
    ~ChildWindowTestObject() override;

    // (Re)creates the empty tree and, with bStartScript, opens the script afresh and calls its "connect".
    void createUi(bool bStartDebugger, bool bStartScript);
    void createToolBar();
    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;

    // TestRunHost
    bool isCallbackReady() const override;
    void setStatusText(const QString& strText) override;
    void setReportText(ReportText eText, const QString& strText) override;
    void setRunTexts(const QString& strStart, const QString& strStop, const QString& strDuration,
                     const QString& strRuns) override;
    QTreeWidget* testTree() override;
    void eventAppended(int iIndex) override;
    QObject* createPromptDialog(Test* pTest, const QString& strHeader, const QString& strText) override;

    // The report's view of the window: title, project file and the copies of the texts.
    TestReport report() const;
    QString reportText(ReportText eText) const { return m_texts.aReportTexts.at(eText); }
    TreeWidgetTestObject* tree() const { return m_pTree; }
    const QList<QPointer<QWidget>>& dialogs() const { return m_lDialogs; }

    ConfigItemTestObject* m_pTo = nullptr; // not owned
    int m_iRunState = 0;
    QString m_strReportFolder;

public Q_SLOTS:
    void startDevice() override;
    void slotPause();
    void slotPlay();
    void slotStop();
    void itemClicked(QTreeWidgetItem* pItem, int iColumn);
    void treeWidgetDoubleClicked();
    void itemReleased(QTreeWidgetItem* pItem);
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override;
    void generateHtmlReport() override;
    QString generateHeader(QString strTemplate);
    QString generatePageSummary(QString strFileBaseName, QString strTemplate);
    QString generatePageTests(QString strFileBaseName, QString strTemplate);
    QString generatePageDetails(QString strFileBaseName, QString strTemplate);

private:
    // Deletes the tree after taking its rows out: they belong to the tests.
    void deleteTree();
    void deleteDialogs();
    void keepDialog(QWidget* pDialog);
    // Opens the script with "to"; a file that cannot be read is named in the log and the status line.
    void openScript();

    TreeWidgetTestObject* m_pTree = nullptr; // owned
    TestReport::Texts m_texts; // the nine report texts and the four run texts
    QList<QPointer<QWidget>> m_lDialogs; // owned detail dialogs, each once
};
