// Builds the tree and opens the test script, passes traffic between the script and the object's lines,
// opens the detail dialogs and hands the HTML report its texts.
#include "tests/childwindowtestobject.h"

#include "app/globals.h"
#include "app/subwindow.h"
#include "tests/configitemtestobject.h"
#include "tests/dialogtest.h"
#include "tests/dialogtestcondition.h"
#include "tests/dialogtestdialog.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "tests/treewidgetitemcondition.h"
#include "tests/treewidgetitemtest.h"
#include "tests/treewidgettestobject.h"
#include "viewers/viewertoolbar.h"

#include <QDebug>
#include <QHeaderView>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>

namespace {

constexpr int kColumns = 3;

// Gives the debug log a readable word for a flag; the double-click handler logs whether a test's
// state is other than 0.
QString boolText(bool b)
{
    return b ? QStringLiteral("true") : QStringLiteral("false");
}

// Registers the prompt dialog's pointer type with Qt's meta-type system, so that a
// DialogTestDialog* can pass through signals and script values; the constructor calls it at once
// and also hands it to Script::addTypeRegistration.
void registerDialogTypes()
{
    qRegisterMetaType<DialogTestDialog*>("DialogTestDialog*");
}

// Until the user has widths of their own, the columns fit a test name beside its icon and check box, a
// function name and a verdict message; 30 pixels would show none of them.
int defaultColumnWidth(const QTreeWidget* pTree, int iColumn)
{
    // Widths are counted in widths of 'x' in the tree's own font, so the defaults grow with the
    // font.
    const int iChar = pTree->fontMetrics().horizontalAdvance(QLatin1Char('x'));
    switch (iColumn) {
    case 0:
        // Two indentation steps leave room for a child row's depth. For example, with an
        // indentation of 20, a 16-pixel icon, a 13-pixel check box and an 'x' of 7 pixels, this
        // gives 40 + 16 + 13 + 140 = 209 pixels.
        return 2 * pTree->indentation() + pTree->style()->pixelMetric(QStyle::PM_SmallIconSize)
               + pTree->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 20 * iChar;
    case 1:
        return 18 * iChar;
    default:
        return 30 * iChar;
    }
}

} // namespace

ChildWindowTestObject* ChildWindowTestObject::create(Project* pProject, ConfigItem* pConfigItem,
                                                     const QString& strKey)
{
    return new ChildWindowTestObject(pProject, pConfigItem, strKey);
}

// What the script sends leaves only after its call has returned, in the order sent.
ChildWindowTestObject::ChildWindowTestObject(Project* pProject, ConfigItem* pConfigItem, const QString& strKey)
    : ChildWindowScriptHost(pProject, pConfigItem, strKey, Sends::AfterCall)
    , m_pTo(qobject_cast<ConfigItemTestObject*>(pConfigItem))
{
    // Registered before the tree and script exist, so the types are known before any script call
    // can carry a prompt dialog.
    registerDialogTypes();
    Script::addTypeRegistration(&registerDialogTypes);
    // The tool-bar texts carry the object's name.
    takeItemTitle();
    // Needs the title that takeItemTitle has just set, since each action's text is built from it.
    createToolBar();
    readSettings();
    // Builds only the empty tree; the script is opened and started only by startDevice, which
    // passes true for both.
    createUi(false, false);
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowTestObject::~ChildWindowTestObject()
{
    // The tree goes first, with its rows taken out; the dialogs and the tool bar follow.
    deleteTree();
    deleteDialogs();
    delete std::exchange(m_pToolBar, nullptr);
}

void ChildWindowTestObject::createToolBar()
{
    // A second call keeps the existing bar. No bar is made without a main window to hold it or
    // without a test object to act on.
    if (m_pToolBar || !m_pMainWindow || !m_pTo)
        return;
    // The actions call this window's slots, which pass them on to the test object's resume, pause
    // and stop.
    m_pToolBar = ViewerToolBar::create(
        this, m_pConfigItem, m_pMainWindow, QStringLiteral("TestObject"), m_strTitle, this,
        {
            {QStringLiteral(": continue"), QStringLiteral("./images/start.png"), SLOT(slotPlay())},
            {QStringLiteral(": pause"), QStringLiteral("./images/pause.png"), SLOT(slotPause())},
            {QStringLiteral(": stop"), QStringLiteral("./images/stop.png"), SLOT(slotStop())},
            {QStringLiteral(": generate HTML report"), QStringLiteral("./images/testobject.png"),
             SLOT(generateHtmlReport())},
        });
}

// ---- tree and script -------------------------------------------------------------------------------------------

void ChildWindowTestObject::deleteTree()
{
    if (!m_pTree)
        return;
    // The rows belong to the tests and conditions, which delete them; a tree deleted first would leave them
    // pointing at freed rows.
    while (m_pTree->topLevelItemCount() > 0)
        m_pTree->takeTopLevelItem(0);
    // Reset to null, so that createUi and the destructor see that no tree is left.
    delete std::exchange(m_pTree, nullptr);
}

void ChildWindowTestObject::createUi(bool bStartDebugger, bool bStartScript)
{
    logCreateUi("ChildWindowTestObject", bStartDebugger, bStartScript);
    // A repeated call, as from startDevice, drops the old tree and sets the widget count back to
    // zero before addWidget takes the new tree.
    if (m_pTree) {
        deleteTree();
        m_iWidgetCount = 0;
    }
    // The tree's parent is the sub window when there is one, else this window.
    m_pTree = new TreeWidgetTestObject(m_pSubWindow ? static_cast<QWidget*>(m_pSubWindow) : this);
    addWidget(m_pTree);
    // Every row is one line of text beside an icon; without this the view measures all rows above a changed
    // one at each state change, which a run makes thousands of.
    m_pTree->setUniformRowHeights(true);
    m_pTree->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Function"), QStringLiteral("Result")});
    // Activation and a single click both reach itemClicked, which ignores them; detail dialogs
    // open only on a double click.
    connect(m_pTree, &QTreeWidget::itemActivated, this, &ChildWindowTestObject::itemClicked);
    connect(m_pTree, &QTreeWidget::itemClicked, this, &ChildWindowTestObject::itemClicked);
    connect(m_pTree, &TreeWidgetTestObject::treeWidgetDoubleClicked, this,
            &ChildWindowTestObject::treeWidgetDoubleClicked);
    connect(m_pTree, &TreeWidgetTestObject::itemReleased, this, &ChildWindowTestObject::itemReleased);
    // Read again here so that the saved or default column widths reach the new tree, not only the
    // one that was there before.
    readSettings();
    if (bStartScript) {
        openScript();
        m_script.startDevice();
    }
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::createUi: finished successful");
}

void ChildWindowTestObject::openScript()
{
    // Nothing is reported when the open succeeds, or when it fails while the script file shows no
    // file error.
    if (m_script.open(m_pTo, QStringLiteral("to")) || m_script.m_fileScript.error() == QFileDevice::NoError)
        return;
    const QString strText = QStringLiteral("Cannot open the test script %1: %2")
                                .arg(m_script.m_strScriptFileName, m_script.m_fileScript.errorString());
    qWarning().noquote() << QStringLiteral("ChildWindowTestObject::createUi:") << strText;
    // Through setStatusText, the run state also becomes 1, since this text is neither of the two
    // end texts.
    setStatusText(strText);
}

void ChildWindowTestObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    // Read again at every start.
    takeItemTitle();
    // The defaults are computed from the current tree and are used only for columns without saved
    // widths.
    readColumnWidths(m_pTree, kColumns, [this](int iColumn) { return defaultColumnWidth(m_pTree, iColumn); });
    // The script gets the same settings file and key, together with the project folder's absolute
    // path.
    m_script.readSettings(m_strSettingsFile, m_strSettingsKey, m_dirProjectPath.absolutePath());
}

void ChildWindowTestObject::writeSettings()
{
    ChildWindow::writeSettings(QString());
    // The same three columns as readSettings, so widths saved here are read back one to one.
    writeColumnWidths(m_pTree, kColumns, QStringLiteral("ChildWindowTestObject::writeSettings"));
}

// ---- project connection and start ------------------------------------------------------------------------------

void ChildWindowTestObject::startDevice()
{
    if (m_pStatusBar)
        m_pStatusBar->clearMessage();
    // 1 while a run goes on; setStatusText sets 2 when tests have finished or stopped.
    // generateHtmlReport passes this state to the report.
    m_iRunState = 1;
    // The dialogs of the previous run go before the tree is rebuilt, so none is left showing a
    // test that the new start replaces.
    deleteDialogs();
    createUi(true, true);
}

// ---- script host -----------------------------------------------------------------------------------------------

bool ChildWindowTestObject::isCallbackReady() const
{
    // The test object asks this before calling into the script; it is true only while the window
    // is connected.
    return m_bConnected;
}

void ChildWindowTestObject::callCallback(const QString& strCaller, const QString& strCallback,
                                         const QJSValueList& args, const QStringList& argNames, bool bTrace)
{
    // Goes out through the script's signal; endSeries uses it for the script's "testsFinished".
    m_script.emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
}

// ---- run tool bar ----------------------------------------------------------------------------------------------

void ChildWindowTestObject::slotPause()
{
    // Each run button goes to the test object; without one, the buttons do nothing.
    if (m_pTo)
        m_pTo->pause();
}

void ChildWindowTestObject::slotPlay()
{
    if (m_pTo)
        m_pTo->resume();
}

void ChildWindowTestObject::slotStop()
{
    if (m_pTo)
        m_pTo->stop();
}

// ---- tree and detail dialogs -----------------------------------------------------------------------------------

void ChildWindowTestObject::itemClicked(QTreeWidgetItem* pItem, int iColumn)
{
    // Only double clicks open detail dialogs; single clicks and activations end here.
    Q_UNUSED(pItem)
    Q_UNUSED(iColumn)
}

void ChildWindowTestObject::itemReleased(QTreeWidgetItem* pItem)
{
    Q_UNUSED(pItem)
}

void ChildWindowTestObject::keepDialog(QWidget* pDialog)
{
    // A dialog the test already holds is shown again on each double click, so this check keeps it
    // in the list only once.
    if (!m_lDialogs.contains(pDialog))
        m_lDialogs.append(pDialog);
}

void ChildWindowTestObject::deleteDialogs()
{
    // The list is emptied before the deletes. A QPointer whose dialog is already gone gives null,
    // and deleting null does nothing.
    const QList<QPointer<QWidget>> lDialogs = std::exchange(m_lDialogs, {});
    for (const QPointer<QWidget>& pDialog : lDialogs)
        delete pDialog.data();
}

void ChildWindowTestObject::treeWidgetDoubleClicked()
{
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::treeWidgetDoubleClicked");
    if (!m_pTree)
        return;
    QTreeWidgetItem* pItem = m_pTree->currentItem();
    // dynamic_cast, since tree rows are not QObjects; a row without its test or condition opens
    // nothing.
    if (auto* pTestRow = dynamic_cast<TreeWidgetItemTest*>(pItem); pTestRow && pTestRow->m_pTest) {
        Test* pTest = pTestRow->m_pTest;
        qDebug().noquote() << QStringLiteral("ChildWindowTestObject::treeWidgetDoubleClicked: item is test: active =")
                           << boolText(pTest->m_iState != 0);
        // A dialog the test already holds is reused; only when it has none is a new one made.
        QWidget* pDialog = qobject_cast<DialogTest*>(pTest->m_pDialogTest);
        if (!pDialog)
            pDialog = new DialogTest(m_strTitle, this, pTest);
        // Test dialogs are placed at the sub window; condition dialogs keep the position they
        // have.
        if (m_pSubWindow)
            pDialog->move(m_pSubWindow->mapToGlobal(m_pSubWindow->pos()));
        pDialog->show();
        // Kept so that the next start or the window's destruction deletes it.
        keepDialog(pDialog);
        return;
    }
    if (auto* pConditionRow = dynamic_cast<TreeWidgetItemCondition*>(pItem);
        pConditionRow && pConditionRow->m_pCondition) {
        TestCondition* pCondition = pConditionRow->m_pCondition;
        qDebug().noquote() << QStringLiteral("ChildWindowTestObject::treeWidgetDoubleClicked: item is condition");
        QWidget* pDialog = qobject_cast<DialogTestCondition*>(pCondition->m_pDialogTestCondition);
        if (!pDialog)
            pDialog = new DialogTestCondition(m_strTitle, this, pCondition);
        pDialog->show();
        keepDialog(pDialog);
    }
}

void ChildWindowTestObject::eventAppended(int iIndex)
{
    // An index outside the event list, or no test object at all, is ignored.
    if (!m_pTo || iIndex < 0 || iIndex >= m_pTo->m_lDetailedEvents.size())
        return;
    const Test* pTest = m_pTo->m_lDetailedEvents.at(iIndex).m_pTest;
    // Series events carry no test; appendEvent sends them to setStatusText rather than here.
    if (!pTest)
        return;
    // The dialog of the event's test, else the one of its parent: a parent's dialog lists its children's events.
    auto* pDialog = qobject_cast<DialogTest*>(pTest->m_pDialogTest);
    if (!pDialog && pTest->m_pParent)
        pDialog = qobject_cast<DialogTest*>(pTest->m_pParent->m_pDialogTest);
    if (pDialog)
        pDialog->appendEvent(iIndex);
}

QObject* ChildWindowTestObject::createPromptDialog(Test* pTest, const QString& strHeader, const QString& strText)
{
    // Shown at once. The test object takes the returned pointer, gives it C++ ownership and
    // deletes it along with its custom dialogs.
    auto* pDialog = new DialogTestDialog(this, pTest, strHeader, strText, QStringList());
    pDialog->show();
    return pDialog;
}

QTreeWidget* ChildWindowTestObject::testTree()
{
    // Null until createUi has built the tree.
    return m_pTree;
}

// ---- status and report -----------------------------------------------------------------------------------------

void ChildWindowTestObject::setStatusText(const QString& strText)
{
    // Also in the log: a daemon has no status line.
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::setStatusText:") << strText;
    if (m_pStatusBar)
        m_pStatusBar->showMessage(strText);
    // Only the exact texts count as an end: "Tests finished" or "Tests stopped" give 2, while
    // "Tests finished: no test to run", for example, gives 1.
    m_iRunState = strText == QLatin1String("Tests finished") || strText == QLatin1String("Tests stopped") ? 2 : 1;
}

void ChildWindowTestObject::setReportText(ReportText eText, const QString& strText)
{
    // An index outside 0 to ReportTextCount - 1 is dropped.
    if (eText >= 0 && eText < ReportTextCount)
        m_texts.aReportTexts[eText] = strText;
}

void ChildWindowTestObject::setRunTexts(const QString& strStart, const QString& strStop, const QString& strDuration,
                                        const QString& strRuns)
{
    // Filled by the test object's updateRunTexts after a series ends or is stopped.
    m_texts.strTestStartDate = strStart;
    m_texts.strTestStopDate = strStop;
    m_texts.strTestDuration = strDuration;
    m_texts.strTestCount = strRuns;
}

TestReport ChildWindowTestObject::report() const
{
    // Built afresh on every call from copies of the current texts, so every page shows the latest
    // texts that scripts have set.
    TestReport htmlReport(m_pTo, m_strTitle, m_strSettingsFile, m_texts);
    // The pages a script asks for one by one copy their attachments into the last report's folder and link
    // them, as the full report does.
    htmlReport.setReportFolder(m_strReportFolder);
    return htmlReport;
}

void ChildWindowTestObject::generateHtmlReport()
{
    TestReport htmlReport = report();
    // A daemon run passes false as the last argument.
    htmlReport.generateHtmlReport(m_iRunState, this, !g_bDaemon);
    // The folder is kept only when the report produced one, so that later page requests link into
    // it.
    if (!htmlReport.reportFolder().isEmpty())
        m_strReportFolder = htmlReport.reportFolder();
}

QString ChildWindowTestObject::generateHeader(QString strTemplate)
{
    // Each page comes from a fresh report that carries the last report folder.
    return report().generateHeader(strTemplate);
}

QString ChildWindowTestObject::generatePageSummary(QString strFileBaseName, QString strTemplate)
{
    return report().generatePageSummary(strFileBaseName, strTemplate);
}

QString ChildWindowTestObject::generatePageTests(QString strFileBaseName, QString strTemplate)
{
    return report().generatePageTests(strFileBaseName, strTemplate);
}

QString ChildWindowTestObject::generatePageDetails(QString strFileBaseName, QString strTemplate)
{
    return report().generatePageDetails(strFileBaseName, strTemplate);
}
