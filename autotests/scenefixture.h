#pragma once

// A project with a scene window on a real project file, for the tests of lines, wiring and routing: a main
// window frames it, test kinds stand for the object kinds, and item groups are written through the settings
// layer. Header-only, so it needs no moc run.

#include "testconfigitem.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/message.h"
#include "app/project.h"
#include "app/settings.h"
#include "app/treewidgetitem.h"
#include "scene/childwindowconfigviewer.h"

#include <QPointF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <memory>
#include <vector>

using ComItem = TestConfigItem<IT_COMOBJECT>;
using FilterItem = TestConfigItem<IT_FILTEROBJECT>;
using LogItem = TestConfigItem<IT_LOGVIEWER>;
using ScriptItem = TestConfigItem<IT_SIMOBJECT>;

// An item group of the project file; the object group is written only where a test names one.
inline void writeItem(const QString& strFile, const QString& strKey, const QString& strTitle,
                      const QString& strType = QStringLiteral("FilterObject"),
                      const QStringList& lTargets = QStringList(), QPointF pos = QPointF(), bool bActive = true,
                      const QString& strItemName = QString())
{
    Settings settings(strFile);
    settings.beginGroup(strKey);
    settings.setValue(QStringLiteral("Title"), strTitle);
    settings.setValue(QStringLiteral("ItemType"), strType);
    if (!strItemName.isEmpty())
        settings.setValue(QStringLiteral("ItemName"), strItemName);
    settings.setValue(QStringLiteral("Active"), bActive);
    settings.setValue(QStringLiteral("Position"), pos);
    if (!lTargets.isEmpty())
        settings.setValue(QStringLiteral("TargetItem"), lTargets);
    settings.endGroup();
}

class SceneFixture
{
public:
    static void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        registerMessageMetaType();
    }

    void init()
    {
        // A connection made by name to a slot or signal that does not exist only warns, and what it was made for
        // (a tool-bar button, a script's call) goes dead: that fails the test.
        QTest::failOnWarning(
            QRegularExpression(QStringLiteral("^QObject::(connect|disconnect): No such (slot|signal)")));
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        m_strOldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_pDir->path()));
        g_strProgramPath = m_pDir->path();
        g_bDaemon = false;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_COMOBJECT, &constructConfigItem<ComItem>));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<LogItem>));
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_SIMOBJECT, &constructConfigItem<ScriptItem>));
        m_pMainWindow = std::make_unique<MainWindow>(QStringList());
        m_pTree = std::make_unique<QTreeWidget>();
        Settings(projectFile()).setValue(QStringLiteral("Project/ProjectName"), QStringLiteral("bench"));
    }

    void cleanup()
    {
        m_pProject.reset();
        m_pTree.reset();
        m_pMainWindow.reset();
        m_lKinds.clear();
        QDir::setCurrent(m_strOldCurrent);
        m_pDir.reset();
        g_pLastClickedItem = nullptr;
    }

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }

    void openProject()
    {
        m_pProject = std::make_unique<Project>(projectFile(), m_pMainWindow.get(), nullptr);
        auto* pRow = new TreeWidgetItem({m_pProject->m_strProjectName, QStringLiteral("Project"), projectFile()},
                                        m_pProject.get(), nullptr, QStringLiteral("./images/connect.png"));
        m_pTree->addTopLevelItem(pRow);
        QVERIFY(m_pProject->openConfigViewer(pRow));
    }

    ChildWindowConfigViewer* viewer() const { return m_pProject->m_pConfigViewer; }
    QList<ConfigItem*>& items() const { return m_pProject->m_pConfigViewer->m_lConfigItems; }

    ConfigItem* item(const QString& strKey) const
    {
        for (ConfigItem* pItem : items()) {
            if (pItem->m_strSettingsKey == strKey)
                return pItem;
        }
        return nullptr;
    }

    template <item_t eKind>
    TestConfigItem<eKind>* testItem(const QString& strKey) const
    {
        return asTestItem<eKind>(item(strKey));
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<MainWindow> m_pMainWindow;
    std::unique_ptr<QTreeWidget> m_pTree;
    std::unique_ptr<Project> m_pProject;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    QString m_strOldCurrent;
};
