// A project's scene window opens the objects of the project file onto its scene, creates new ones under the
// next free keys, drives all of them at once for the project and owns them alone.

#include "testchildwindow.h"
#include "testconfigitem.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "app/treewidgetitem.h"
#include "scene/childwindowconfigviewer.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QAction>
#include <QDesktopServices>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

using ComItem = TestConfigItem<IT_COMOBJECT>;
using FilterItem = TestConfigItem<IT_FILTEROBJECT>;
using LogItem = TestConfigItem<IT_LOGVIEWER>;
using TraceItem = TestConfigItem<IT_TRACEVIEWER>;

// Values as the file holds them: a value written in this process comes back from the settings cache with
// its own type (a bool, an empty list), one read from disk as text.
QString fileText(const QVariant& value)
{
    // Brings both forms of a value to one text so that the maps read before and after a save
    // compare equal. For example, an empty list gives an empty string, the list a, b gives
    // "list:a|b", and QPointF(40, 60) gives "point:40,60".
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().isEmpty() ? QString() : QStringLiteral("list:") + value.toStringList().join(QLatin1Char('|'));
    if (value.typeId() == QMetaType::QPointF)
        return QStringLiteral("point:%1,%2").arg(value.toPointF().x()).arg(value.toPointF().y());
    return value.toString();
}

// Everything but the scene window's own group, whose frame geometry depends on the screen.
QMap<QString, QString> objectContents(const QString& strFile)
{
    Settings settings(strFile);
    QMap<QString, QString> contents;
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys) {
        // The Project/ProjectTreeExpanded key is also left out, so the comparison covers only the
        // objects' groups and the rest of the project group.
        if (strKey.startsWith(QLatin1String("ConfigViewer/")) || strKey == QLatin1String("Project/ProjectTreeExpanded"))
            continue;
        contents.insert(strKey, fileText(settings.value(strKey)));
    }
    return contents;
}

} // namespace

// Stands in for the desktop's URL opener. QDesktopServices::setUrlHandler sends each opened URL to
// the open slot, which records it in order.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> m_lUrls;

public Q_SLOTS:
    void open(const QUrl& url) { m_lUrls.append(url); }
};

// Each test runs in a fresh temporary directory with a project folder for the .vop file and a
// program folder for the program path. The main window and the project tree are rebuilt for every
// test.
class TestConfigViewer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void projectFileOpensIntoTheScene();
    void projectSavesTheSameKeysBack();
    void emptyProjectGivesAnEmptyScene();
    void frameIsRoomyUnlessStored();
    void newObjectTakesTheLowestFreeKey();
    void newViewerObjectIsNamedAfterItsKind();
    void newDltObjectFromTheMenu();
    void kindsWithoutAClassAddNothingButTheProjectIsWritten_data();
    void kindsWithoutAClassAddNothingButTheProjectIsWritten();
    void openByNumberKeepsAStoredName_data();
    void openByNumberKeepsAStoredName();
    void openByNumberGivesOneWindowPerObject_data();
    void openByNumberGivesOneWindowPerObject();
    void messagesFromOtherProjectsReachExactTitles();
    void fanOutSetsTheFlagsAroundTheCalls();
    void newFileNameAndRereadingReachEveryObject();
    void draggedObjectMovesAloneAndIsStored();
    void toolBars();
    void attachAndDetachTheLastClickedObjectsWindow();
    void helpOpensThePage();
    void closingDeletesEveryObjectOnce();

private:
    // The project file sits in project/, so relative picture paths such as pictures/pump.png
    // resolve to project/pictures.
    QString projectFile() const { return m_pDir->filePath(QStringLiteral("project/bench.vop")); }
    void useFixture();
    void writePicture(const QString& strRelative, int iSize);
    void openProject();
    ChildWindowConfigViewer* viewer() const { return m_pProject->m_pConfigViewer; }
    // A reference into the open scene window's list. It is valid only while m_pConfigViewer is
    // set, so a test must not hold it across closeConfigViewer or a project reset.
    QList<ConfigItem*>& items() const { return m_pProject->m_pConfigViewer->m_lConfigItems; }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<MainWindow> m_pMainWindow;
    std::unique_ptr<QTreeWidget> m_pTree;
    std::unique_ptr<Project> m_pProject;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // The working directory from before init, restored in cleanup before the temporary directory
    // is removed.
    QString m_strOldCurrent;
};

void TestConfigViewer::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
    QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
    // From here on, QSettings objects built without a format use INI files, and init points the
    // INI user scope into the temporary directory.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    registerMessageMetaType();
}

void TestConfigViewer::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project"))));
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("program"))));
    m_strOldCurrent = QDir::currentPath();
    // The working directory and g_strProgramPath both point at the program folder. The help page
    // path checked in helpOpensThePage is resolved from there.
    QVERIFY(QDir::setCurrent(m_pDir->filePath(QStringLiteral("program"))));
    g_strProgramPath = m_pDir->filePath(QStringLiteral("program"));
    // Keeps user-scope settings written during the test inside the temporary config folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
    // Any question asked through this hook is answered No, so no modal box blocks the run.
    Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_COMOBJECT, &constructConfigItem<ComItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<LogItem>));
    m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_TRACEVIEWER, &constructConfigItem<TraceItem>));
    m_pMainWindow = std::make_unique<MainWindow>(QStringList());
    m_pMainWindow->show();
    m_pTree = std::make_unique<QTreeWidget>();
}

void TestConfigViewer::cleanup()
{
    // Projects and their windows go before the main window that frames them.
    m_pProject.reset();
    QCOMPARE(TestConfigItemLog::s_iAlive, 0);
    m_pTree.reset();
    m_pMainWindow.reset();
    m_lKinds.clear();
    QDir::setCurrent(m_strOldCurrent);
    m_pDir.reset();
    // A global pointer that can still point at an object deleted with the project, so it is
    // cleared before the next test.
    g_pLastClickedItem = nullptr;
}

void TestConfigViewer::useFixture()
{
    QVERIFY(QFile::copy(QStringLiteral(VORANTIS_TEST_DATA "/scene.vop"), projectFile()));
    // The copy may keep the read-only permissions of the test data file, and the project must be
    // able to write back to it.
    QVERIFY(QFile::setPermissions(projectFile(), QFile::ReadOwner | QFile::WriteOwner));
    // A 40-pixel square gives the 40x40 pixmap that projectFileOpensIntoTheScene expects for the
    // pump.
    writePicture(QStringLiteral("project/pictures/pump.png"), 40);
}

void TestConfigViewer::writePicture(const QString& strRelative, int iSize)
{
    const QString strFile = m_pDir->filePath(strRelative);
    QVERIFY(QDir().mkpath(QFileInfo(strFile).absolutePath()));
    QImage image(iSize, iSize, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    // A solid-colour square PNG of iSize by iSize pixels.
    QVERIFY(image.save(strFile, "PNG"));
}

void TestConfigViewer::openProject()
{
    m_pProject = std::make_unique<Project>(projectFile(), m_pMainWindow.get(), nullptr);
    // The tree row must exist before openConfigViewer, because the scene window adds its own row
    // as this row's first child.
    auto* pRow = new TreeWidgetItem({m_pProject->m_strProjectName, QStringLiteral("Project"), projectFile()},
                                    m_pProject.get(), nullptr, QStringLiteral("./images/connect.png"));
    m_pTree->addTopLevelItem(pRow);
    QVERIFY(m_pProject->openConfigViewer(pRow));
    QVERIFY(viewer());
}

// The fixture holds two buildable objects, the pump and the filter. The position, title placement
// and opacity come from each group as stored.
void TestConfigViewer::projectFileOpensIntoTheScene()
{
    useFixture();
    openProject();

    // Kinds without a class (an old analyser, a group without kind) are not built and stay in the file.
    QCOMPARE(items().size(), 2);
    ConfigItem* pPump = items().at(0);
    ConfigItem* pFilter = items().at(1);
    QCOMPARE(pPump->m_strSettingsKey, QStringLiteral("ConfigItem1"));
    QCOMPARE(pPump->m_strTitle, QStringLiteral("Pump port"));
    QCOMPARE(pPump->m_pTitleItem->text(), QStringLiteral("Pump port"));
    QCOMPARE(pPump->pos(), QPointF(40, 60));
    QCOMPARE(pPump->m_strPicture, QStringLiteral("pictures/pump.png"));
    QCOMPARE(pPump->pixmap().size(), QSize(40, 40));
    QCOMPARE(pPump->m_strDeviceName, QStringLiteral("/dev/ttyS3"));
    QCOMPARE(pPump->m_lTargetEntries.size(), 2);
    QCOMPARE(pPump->m_pProject, m_pProject.get());
    QCOMPARE(pPump->m_pScene, viewer()->m_pConfigScene);
    QCOMPARE(pFilter->pos(), QPointF(240, 60));
    QCOMPARE(pFilter->m_pTitleItem->pos(), QPointF(0, 50));
    // The filter's opacity of 0.25 is taken from its group as stored.
    QCOMPARE(pFilter->opacity(), 0.25);
    for (ConfigItem* pItem : items())
        QVERIFY(viewer()->m_pConfigScene->items().contains(pItem));
    QCOMPARE(viewer()->m_pConfigView->scene(), viewer()->m_pConfigScene);

    // The window: its title from its group, its row under the project row, its frame in the work area.
    QCOMPARE(viewer()->m_strTitle, QStringLiteral("Bench scene"));
    QCOMPARE(viewer()->getSubWindow()->windowTitle(), QStringLiteral("bench: Bench scene"));
    QTreeWidgetItem* pRow = m_pProject->m_pTreeWidgetItem->child(0);
    QCOMPARE(pRow, viewer()->m_pTreeWidgetItem);
    QCOMPARE(pRow->text(0), QStringLiteral("Bench scene"));
    QCOMPARE(pRow->text(1), QStringLiteral("ConfigViewer"));
    QCOMPARE(static_cast<TreeWidgetItem*>(pRow)->m_pSubWindow, viewer()->getSubWindow());
    auto* pArea = qobject_cast<QMdiArea*>(m_pMainWindow->centralWidget());
    QCOMPARE(viewer()->getSubWindow()->mdiArea(), pArea);
    QCOMPARE(pArea->activeSubWindow(), viewer()->getSubWindow());
}

// Opening and then saving must give back exactly the object keys and values the file held before.
// The scene window's own group is written as well, with its Title and Geometry.
void TestConfigViewer::projectSavesTheSameKeysBack()
{
    useFixture();
    const QMap<QString, QString> before = objectContents(projectFile());
    openProject();
    m_pProject->writeSettings();
    QCOMPARE(objectContents(projectFile()), before);
    Settings settings(projectFile());
    QCOMPARE(settings.value(QStringLiteral("ConfigViewer/Title")).toString(), QStringLiteral("Bench scene"));
    QVERIFY(settings.contains(QStringLiteral("ConfigViewer/Geometry")));
}

void TestConfigViewer::emptyProjectGivesAnEmptyScene()
{
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("bench"));
        // Begins with the prefix, so it is opened like any item group.
        settings.setValue(QStringLiteral("ConfigItems/ItemType"), QStringLiteral("FilterObject"));
    }
    openProject();
    QCOMPARE(items().size(), 1);
    QCOMPARE(items().first()->m_strSettingsKey, QStringLiteral("ConfigItems"));
    m_pProject.reset();

    // With no file at all, the scene is empty and the window title falls back to "ConfigViewer".
    QVERIFY(QFile::remove(projectFile()));
    openProject();
    QVERIFY(items().isEmpty());
    QCOMPARE(viewer()->m_strTitle, QStringLiteral("ConfigViewer"));
}

// Without a stored geometry the frame opens at 640x420 and is written to the file at once. A
// stored QRect is applied as it stands.
void TestConfigViewer::frameIsRoomyUnlessStored()
{
    openProject();
    QCOMPARE(viewer()->getSubWindow()->size(), QSize(640, 420));
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigViewer/Geometry")).toRect().size(), QSize(640, 420));
    // Re-reading the settings, as the explorer does after opening, keeps it.
    m_pProject->readSettings();
    QCOMPARE(viewer()->getSubWindow()->size(), QSize(640, 420));
    m_pProject.reset();

    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("ConfigViewer/Geometry"), QRect(10, 20, 300, 200));
    }
    openProject();
    QCOMPARE(viewer()->getSubWindow()->geometry(), QRect(10, 20, 300, 200));
}

// Keys ConfigItem1 and ConfigItem3 are taken, so the new object gets the gap, ConfigItem2, not
// ConfigItem4. It is placed at the scene's last right-press point, which starts at the origin.
void TestConfigViewer::newObjectTakesTheLowestFreeKey()
{
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("ComObject"));
        settings.setValue(QStringLiteral("ConfigItem3/ItemType"), QStringLiteral("ComObject"));
    }
    openProject();
    QCOMPARE(viewer()->m_pConfigScene->m_ptLastRightPress, QPointF(0, 0));
    viewer()->m_pConfigScene->m_ptLastRightPress = QPointF(30, 40);
    viewer()->slotNewFilterObject();
    QCOMPARE(items().size(), 3);
    ConfigItem* pNew = items().last();
    QCOMPARE(pNew->m_strSettingsKey, QStringLiteral("ConfigItem2"));
    QCOMPARE(pNew->m_strItemType, QStringLiteral("FilterObject"));
    QCOMPARE(pNew->pos(), QPointF(30, 40));
    QVERIFY(viewer()->m_pConfigScene->items().contains(pNew));
    // The project was written: the new object's groups are in the file, its name from its kind's prefix.
    Settings settings(projectFile());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/ItemType")).toString(), QStringLiteral("FilterObject"));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/ItemName")).toString(), QStringLiteral("Filter1"));
    // The title defaults to the settings key here, while the item name takes the kind's prefix and
    // number, as in Filter1.
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Title")).toString(), QStringLiteral("ConfigItem2"));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem2/Position")).toPointF(), QPointF(30, 40));
    QVERIFY(settings.contains(QStringLiteral("Filter1/Active")));
}

// The item name counts per kind prefix, and a new viewer's title defaults to that name, so the
// second log viewer becomes LogViewer2.
void TestConfigViewer::newViewerObjectIsNamedAfterItsKind()
{
    openProject();
    viewer()->slotNewLogViewer();
    QCOMPARE(items().size(), 1);
    ConfigItem* pLog = items().first();
    QCOMPARE(pLog->m_strSettingsKey, QStringLiteral("ConfigItem1"));
    QCOMPARE(pLog->m_strItemName, QStringLiteral("LogViewer1"));
    QCOMPARE(pLog->m_strTitle, QStringLiteral("LogViewer1"));
    Settings settings(projectFile());
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("LogViewer1"));
    QCOMPARE(settings.value(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("LogViewer1"));

    viewer()->slotNewLogViewer();
    QCOMPARE(items().last()->m_strTitle, QStringLiteral("LogViewer2"));
}

void TestConfigViewer::newDltObjectFromTheMenu()
{
    openProject();
    viewer()->slotNewDltObject();
    QCOMPARE(items().size(), 1);
    ConfigItem* pDlt = items().first();
    QCOMPARE(pDlt->m_eItemType, IT_DLT);
    QCOMPARE(pDlt->m_strDefaultPicture, QStringLiteral("./images/dltsg.png"));
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/ItemType")).toString(), QStringLiteral("DltObject"));
}

void TestConfigViewer::kindsWithoutAClassAddNothingButTheProjectIsWritten_data()
{
    QTest::addColumn<QByteArray>("slot");
    QTest::newRow("optolyzer") << QByteArray("slotNewOptolyzerObject");
    QTest::newRow("most") << QByteArray("slotNewMostObject");
    QTest::newRow("plugin") << QByteArray("slotNewPluginObject");
}

// Each slot is called by name. The file is removed first, so when it reappears with
// Project/ProjectName, that shows the project was written even though no object was added.
void TestConfigViewer::kindsWithoutAClassAddNothingButTheProjectIsWritten()
{
    QFETCH(QByteArray, slot);
    openProject();
    QVERIFY(QFile::remove(projectFile()));
    QVERIFY(QMetaObject::invokeMethod(viewer(), slot.constData()));
    QVERIFY(items().isEmpty());
    QVERIFY(viewer()->m_pConfigScene->items().isEmpty());
    Settings settings(projectFile());
    QVERIFY(settings.contains(QStringLiteral("Project/ProjectName")));
    QVERIFY(!settings.childGroups().contains(QStringLiteral("ConfigItem1")));
}

void TestConfigViewer::openByNumberKeepsAStoredName_data()
{
    QTest::addColumn<QString>("strStoredName");
    QTest::addColumn<QString>("strName");
    QTest::newRow("stored name kept") << QStringLiteral("MyTrace") << QStringLiteral("MyTrace");
    QTest::newRow("no name: next free") << QString() << QStringLiteral("TraceViewer1");
}

// openTraceViewer(2) creates the object under the group TraceViewer2, taking its title from that
// group. The item name and the window's settings key are the stored ItemName if one exists, and
// otherwise the lowest free name, TraceViewer1.
void TestConfigViewer::openByNumberKeepsAStoredName()
{
    QFETCH(QString, strStoredName);
    QFETCH(QString, strName);
    {
        Settings settings(projectFile());
        settings.setValue(QStringLiteral("TraceViewer2/Title"), QStringLiteral("Traces"));
        if (!strStoredName.isEmpty())
            settings.setValue(QStringLiteral("TraceViewer2/ItemName"), strStoredName);
    }
    openProject();
    viewer()->m_pConfigScene->m_ptLastRightPress = QPointF(5, 6);
    // The object is on the scene with a trace viewer window under its object group.
    ChildWindow* pWindow = m_pProject->openTraceViewer(2);
    QCOMPARE(items().size(), 1);
    ConfigItem* pTrace = items().first();
    QVERIFY(pWindow);
    QCOMPARE(pWindow->m_strSettingsKey, strName);
    QCOMPARE(m_pProject->m_lTraceViewers.size(), 1);
    QCOMPARE(pTrace->m_strSettingsKey, QStringLiteral("TraceViewer2"));
    QCOMPARE(pTrace->m_strTitle, QStringLiteral("Traces"));
    QCOMPARE(pTrace->m_strItemName, strName);
    QCOMPARE(pTrace->pos(), QPointF(5, 6));
}

namespace {

// The project's open-by-number operations, one per viewer kind, with the object-name prefix of each.
struct OpenByNumber
{
    // A Project member that opens the viewer with the given number and returns its window.
    ChildWindow* (Project::*pfnOpen)(int);
    Project::WindowKind eKind;
    const char* pszPrefix;
};

// One row for each viewer kind. The row index is the test's data value, and the prefix followed by
// the number forms the group key, so row 3 with number 2 gives PlotterObject2.
const OpenByNumber g_aOpenByNumber[] = {
    {&Project::openLogViewer, Project::WindowKind::LogViewer, "LogViewer"},
    {&Project::openTraceViewer, Project::WindowKind::TraceViewer, "TraceViewer"},
    {&Project::openUserInterface, Project::WindowKind::UserInterface, "UserInterface"},
    {&Project::openPlotter, Project::WindowKind::Plotter, "PlotterObject"},
    {&Project::openTerminalObject, Project::WindowKind::TerminalObject, "TerminalObject"},
    {&Project::openTestObject, Project::WindowKind::TestObject, "TestObject"},
    {&Project::openTranslatorObject, Project::WindowKind::TranslatorObject, "TranslatorObject"},
};

} // namespace

void TestConfigViewer::openByNumberGivesOneWindowPerObject_data()
{
    QTest::addColumn<int>("iKind");
    for (int i = 0; i < int(std::size(g_aOpenByNumber)); ++i)
        QTest::newRow(g_aOpenByNumber[i].pszPrefix) << i;
}

// The real kinds open their window in their own construction; opening by number must give that one window,
// under the object group the scene names, and it must leave the project's list with the object.
void TestConfigViewer::openByNumberGivesOneWindowPerObject()
{
    QFETCH(int, iKind);
    const OpenByNumber& kind = g_aOpenByNumber[iKind];
    m_lKinds.clear(); // the real kinds, not the test stand-ins
    const QString strKey = QLatin1String(kind.pszPrefix) + QStringLiteral("2");
    Settings(projectFile()).setValue(strKey + QStringLiteral("/Title"), QStringLiteral("Two"));
    openProject();
    ChildWindow* pWindow = (m_pProject.get()->*kind.pfnOpen)(2);
    QCOMPARE(items().size(), 1);
    ConfigItem* pItem = items().first();
    QVERIFY(pWindow);
    QCOMPARE(pItem->m_pChildWindow, pWindow);
    // The project lists exactly this window under its kind, so no second window was opened next to
    // the one created in the object's construction.
    QCOMPARE(m_pProject->windowList(kind.eKind), QList<ChildWindow*>{pWindow});
    QCOMPARE(pItem->m_strItemName, QLatin1String(kind.pszPrefix) + QStringLiteral("1"));
    QCOMPARE(pWindow->m_strSettingsKey, pItem->m_strItemName);

    // The window may be deleted later through the event loop. The QPointer turns null once it is
    // gone, and QTRY_VERIFY keeps processing events until that happens or the wait runs out.
    const QPointer<ChildWindow> pGuard(pWindow);
    viewer()->deleteConfigItem(pItem);
    QTRY_VERIFY(!pGuard);
    QVERIFY(m_pProject->windowList(kind.eKind).isEmpty());
}

void TestConfigViewer::messagesFromOtherProjectsReachExactTitles()
{
    openProject();
    // Titles are Log, LogViewer1 and Log again, so two objects share one title.
    for (const QString& strTitle : {QStringLiteral("Log"), QStringLiteral("LogViewer1"), QStringLiteral("Log")}) {
        ConfigItem* pItem = viewer()->newConfigItem(QStringLiteral("LogViewerObject"));
        QVERIFY(pItem);
        pItem->setTitle(strTitle);
    }
    Message msg(QStringLiteral("Sender"), QStringLiteral("Log"), QDateTime::currentDateTime(), QStringLiteral("ping"),
                QString());
    viewer()->receiveMessage(msg);
    // A lower-case target reaches nobody. Matching is on the exact title, and the objects' own
    // item names play no part.
    msg.m_strTarget = QStringLiteral("log");
    viewer()->receiveMessage(msg);
    QCOMPARE(asTestItem<IT_LOGVIEWER>(items().at(0))->m_lReceived, QStringList{QStringLiteral("message:ping")});
    QCOMPARE(asTestItem<IT_LOGVIEWER>(items().at(1))->m_lReceived, QStringList());
    QCOMPARE(asTestItem<IT_LOGVIEWER>(items().at(2))->m_lReceived, QStringList{QStringLiteral("message:ping")});
}

void TestConfigViewer::fanOutSetsTheFlagsAroundTheCalls()
{
    openProject();
    viewer()->newConfigItem(QStringLiteral("ComObject"));
    viewer()->newConfigItem(QStringLiteral("FilterObject"));
    viewer()->startDevice();
    viewer()->startSimulation();
    for (ConfigItem* pItem : items()) {
        QVERIFY(pItem->m_bDeviceStarted);
        QVERIFY(pItem->m_bSimulationStarted);
    }
    viewer()->stopSimulation();
    viewer()->stopDevice();
    // Set after the start call, cleared before the stop call.
    const QStringList lExpected{QStringLiteral("startDevice:clear"), QStringLiteral("startSimulation:clear"),
                                QStringLiteral("stopSimulation:clear"), QStringLiteral("stopDevice:clear")};
    QCOMPARE(asTestItem<IT_COMOBJECT>(items().at(0))->m_lCalls, lExpected);
    QCOMPARE(asTestItem<IT_FILTEROBJECT>(items().at(1))->m_lCalls, lExpected);
    QVERIFY(!items().at(0)->m_bDeviceStarted);
}

// Saving under a new name moves every object's settings file and project directory to the new
// folder. A later readSettings re-reads the titles from the new file.
void TestConfigViewer::newFileNameAndRereadingReachEveryObject()
{
    useFixture();
    openProject();
    const QString strNewFile = m_pDir->filePath(QStringLiteral("saved/bench2.vop"));
    QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("saved"))));
    QVERIFY(QFile::copy(projectFile(), strNewFile));
    m_pProject->setFileName(strNewFile);
    QCOMPARE(viewer()->m_strSettingsFile, strNewFile);
    for (ConfigItem* pItem : items()) {
        QCOMPARE(pItem->m_strSettingsFile, strNewFile);
        QCOMPARE(pItem->m_dirProjectPath.absolutePath(), m_pDir->filePath(QStringLiteral("saved")));
    }

    {
        Settings settings(strNewFile);
        settings.setValue(QStringLiteral("ConfigItem2/Title"), QStringLiteral("Warnings"));
        settings.setValue(QStringLiteral("ConfigViewer/Title"), QStringLiteral("Saved scene"));
    }
    m_pProject->readSettings();
    QCOMPARE(items().at(1)->m_strTitle, QStringLiteral("Warnings"));
    QCOMPARE(viewer()->m_strTitle, QStringLiteral("Saved scene"));
}

// The pump is dragged in ten small moves by (300, 200) from its stored (40, 60), so it ends at
// (340, 260). The filter keeps its place on screen, so the view did not scroll.
void TestConfigViewer::draggedObjectMovesAloneAndIsStored()
{
    useFixture();
    openProject();
    ConfigView* pView = viewer()->m_pConfigView;
    ConfigItem* pPump = items().at(0);
    ConfigItem* pFilter = items().at(1);
    QVERIFY(QTest::qWaitForWindowExposed(pView->viewport()));
    // Stored positions are shown as they are: the canvas reaches the origin at the view's top left.
    QCOMPARE(pView->mapFromScene(QPointF(0, 0)), QPoint(0, 0));
    const QPoint filterBefore = pView->mapFromScene(pFilter->pos());

    const QPoint from = pView->mapFromScene(pPump->sceneBoundingRect().center());
    const QPoint to = from + QPoint(300, 200); // beyond the objects' bounds: the canvas grows
    QTest::mousePress(pView->viewport(), Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(pView->viewport(), from + (to - from) * i / 10);
    QTest::mouseRelease(pView->viewport(), Qt::LeftButton, Qt::NoModifier, to);
    QCOMPARE(pPump->pos(), QPointF(340, 260));
    QCOMPARE(pView->mapFromScene(pFilter->pos()), filterBefore);
    QCOMPARE(g_pLastClickedItem, pPump);

    // The new position reaches the file only when the project writes its settings.
    m_pProject->writeSettings();
    QCOMPARE(Settings(projectFile()).value(QStringLiteral("ConfigItem1/Position")).toPointF(), QPointF(340, 260));
}

// The own tool bar holds a single help action. showToolBar(true) shows it and hides every object's
// tool bar, even one already shown, unless the last clicked object owns one. Then only that
// object's tool bar is shown.
void TestConfigViewer::toolBars()
{
    openProject();
    ConfigItem* pA = viewer()->newConfigItem(QStringLiteral("ComObject"));
    ConfigItem* pB = viewer()->newConfigItem(QStringLiteral("FilterObject"));
    QToolBar toolBarA;
    QToolBar toolBarB;
    pA->m_pToolBar = &toolBarA;
    pB->m_pToolBar = &toolBarB;
    QToolBar* pOwn = viewer()->getToolBar();
    QVERIFY(pOwn);
    QCOMPARE(pOwn->actions().size(), 1);
    QCOMPARE(pOwn->actions().first()->text(), QStringLiteral("ConfigViewer Help"));

    g_pLastClickedItem = nullptr;
    toolBarA.show();
    viewer()->showToolBar(true);
    QVERIFY(!pOwn->isHidden());
    QVERIFY(toolBarA.isHidden());
    QVERIFY(toolBarB.isHidden());

    g_pLastClickedItem = pB;
    viewer()->showToolBar(true);
    QVERIFY(!toolBarB.isHidden());

    viewer()->showToolBar(false);
    QVERIFY(pOwn->isHidden());
    QVERIFY(toolBarA.isHidden());
    QVERIFY(toolBarB.isHidden());
    m_pProject->hideConfigViewerToolBar();
    QVERIFY(pOwn->isHidden());

    // The tool bars live on this function's stack, while the objects live on until cleanup, so the
    // pointers are cleared before the tool bars go.
    pA->m_pToolBar = nullptr;
    pB->m_pToolBar = nullptr;
}

void TestConfigViewer::attachAndDetachTheLastClickedObjectsWindow()
{
    openProject();
    ConfigItem* pLog = viewer()->newConfigItem(QStringLiteral("LogViewerObject"));
    auto pWindow = std::make_unique<TestChildWindow>(m_pProject.get(), QStringLiteral("LogViewer1"));
    pLog->m_pChildWindow = pWindow.get();

    g_pLastClickedItem = nullptr;
    // With no clicked object, detach does nothing. With one, it acts on that object's window,
    // taking it out of the MDI area and putting it back.
    viewer()->slotDetachChildWindow(); // nothing to act on
    QVERIFY(!pWindow->m_bDetached);
    g_pLastClickedItem = pLog;
    viewer()->slotDetachChildWindow();
    QVERIFY(pWindow->m_bDetached);
    QCOMPARE(pWindow->getSubWindow()->mdiArea(), nullptr);
    viewer()->slotAttachChildWindow();
    QVERIFY(!pWindow->m_bDetached);
    QVERIFY(pWindow->getSubWindow()->mdiArea());
    // The window is owned by the unique_ptr and dies at the end of the function, so the object
    // must not keep pointing at it.
    pLog->m_pChildWindow = nullptr;
}

void TestConfigViewer::helpOpensThePage()
{
    UrlCatcher catcher;
    // Registered before the project opens and removed before the comparison, so only the help
    // action's URL is recorded.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    openProject();
    viewer()->getToolBar()->actions().first()->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QCOMPARE(catcher.m_lUrls, QList<QUrl>{QUrl::fromLocalFile(m_pDir->filePath(
                                    QStringLiteral("program/doc/html/pageConfigViewer.html")))});
}

void TestConfigViewer::closingDeletesEveryObjectOnce()
{
    useFixture();
    openProject();
    viewer()->newConfigItem(QStringLiteral("LogViewerObject"));
    // Three live objects: the two from the fixture plus the new log viewer.
    QCOMPARE(TestConfigItemLog::s_iAlive, 3);
    const int iDestroyedBefore = TestConfigItemLog::s_iDestroyed;
    g_pLastClickedItem = items().at(1);
    g_pCopiedItem = items().at(2);
    QPointer<ConfigScene> pScene(viewer()->m_pConfigScene);

    // Closing deletes each object exactly once, deletes the scene, and clears both global pointers
    // that referred to objects.
    m_pProject->closeConfigViewer();
    QCOMPARE(m_pProject->m_pConfigViewer, nullptr);
    QCOMPARE(TestConfigItemLog::s_iAlive, 0);
    QCOMPARE(TestConfigItemLog::s_iDestroyed - iDestroyedBefore, 3);
    QVERIFY(!pScene);
    QCOMPARE(g_pLastClickedItem, nullptr);
    QCOMPARE(g_pCopiedItem, nullptr);
    // Nothing was deferred that could reach a deleted object later.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();

    // The same when the project goes with its window.
    openProject();
    QCOMPARE(TestConfigItemLog::s_iAlive, 2);
    // Resetting the project with its scene window still open deletes the two fixture objects just
    // the same.
    m_pProject.reset();
    QCOMPARE(TestConfigItemLog::s_iAlive, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_MAIN(TestConfigViewer)
#include "tst_configviewer.moc"
