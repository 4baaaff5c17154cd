/*
 * Builds a running program around one audio object for tests, and takes it down again. init gives
 * each test its own temporary directory for settings and the project file, moves into the
 * program's directory, answers the restore and save questions without a dialog, registers the
 * recorder kind and builds the main window. writeProject writes the file, openProject opens it
 * through the project explorer, and item, audio and recorder find objects by their settings key.
 * Calls run in the order init, writeProject, openProject, then the lookups; cleanup closes the
 * projects before the window goes.
 */
#pragma once

// A real project around an audio object: a main window, a project file with the audio object wired to a recording
// receiver, and the project explorer that opens, connects and starts it. Header-only, without a meta-object.

#include "devicetestsupport.h"
#include "testconfigitem.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "devices/configitemaudio.h"
#include "devices/devicetype.h"
#include "scene/childwindowconfigviewer.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <vector>

using Recorder = TestConfigItem<IT_LOGVIEWER>;

class AudioProjectFixture
{
public:
    // Runs once per test program. The names and the INI format decide where QSettings writes, and
    // both registrations come before any window is built.
    static void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        registerMessageMetaType();
        registerDeviceTypeMetaType();
    }

    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        // Kept so that cleanup can return to it.
        m_strSavedCurrent = QDir::currentPath();
        // The program runs in its own directory, where the pictures are.
        g_strProgramPath = QFileInfo(QStringLiteral(VORANTIS_BINARY)).absolutePath();
        QVERIFY(QDir::setCurrent(g_strProgramPath));
        g_bDaemon = false;
        // User-scope INI settings land in this test's directory, so tests never share settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
        // These replies stand in for the dialogs, so no modal box blocks a test.
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::Discard; };
        // The registration lives as long as m_lKinds holds it; cleanup clears it only after the
        // window is gone.
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_LOGVIEWER, &constructConfigItem<Recorder>));
        m_pMainWindow = std::make_unique<MainWindow>(QStringList());
    }

    void cleanup()
    {
        // Closing runs while the window still exists, and the test fails if the explorer refuses
        // to close.
        if (m_pMainWindow)
            QVERIFY(m_pMainWindow->m_pProjectExplorer->closeProjects());
        // This pointer is not owned, so it is nulled before the window that holds the project is
        // destroyed.
        m_pProject = nullptr;
        m_pMainWindow.reset();
        m_lKinds.clear();
        // The working directory is restored before the temporary directory it may point into is
        // deleted.
        QVERIFY(QDir::setCurrent(m_strSavedCurrent));
        m_pDir.reset();
    }

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }

    // The audio object "Mic" (item group ConfigItem1) with its object group strGroup, wired to the recorder "Log".
    void writeProject(const QString& strGroup, const QVariantMap& deviceKeys)
    {
        const QString strFile = projectFile();
        writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("bench")}});
        writeGroup(strFile, QStringLiteral("ConfigItem1"),
                   {{QStringLiteral("Title"), QStringLiteral("Mic")},
                    {QStringLiteral("ItemType"), QStringLiteral("AudioObject")},
                    {QStringLiteral("ItemName"), strGroup},
                    {QStringLiteral("TargetItem"), QStringList({QStringLiteral("ConfigItem2")})}});
        writeGroup(strFile, QStringLiteral("ConfigItem2"),
                   {{QStringLiteral("Title"), QStringLiteral("Log")},
                    {QStringLiteral("ItemType"), QStringLiteral("LogViewerObject")},
                    {QStringLiteral("ItemName"), QStringLiteral("LogViewer1")}});
        // Active and DeviceType are inserted after the copy, so they replace any same keys the
        // caller passed.
        QVariantMap keys = deviceKeys;
        keys.insert(QStringLiteral("Active"), true);
        keys.insert(QStringLiteral("DeviceType"), QStringLiteral("Audio"));
        writeGroup(strFile, strGroup, keys);
    }

    void openProject()
    {
        m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(projectFile());
        QVERIFY(m_pProject);
    }

    ConfigItem* item(const QString& strKey) const
    {
        // A linear search that returns nullptr when no key matches; it needs openProject to have
        // succeeded.
        for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
            if (pItem->m_strSettingsKey == strKey)
                return pItem;
        }
        return nullptr;
    }
    // Null if ConfigItem1 is missing or is not an audio object.
    ConfigItemAudio* audio() const { return qobject_cast<ConfigItemAudio*>(item(QStringLiteral("ConfigItem1"))); }
    Recorder* recorder() const { return asTestItem<IT_LOGVIEWER>(item(QStringLiteral("ConfigItem2"))); }

    // Payloads come back in the order the recorder received them.
    static QStringList texts(const Recorder* pRecorder)
    {
        QStringList lTexts;
        for (const Message& msg : pRecorder->m_lReceivedMessages)
            lTexts.append(msg.m_strPayload);
        return lTexts;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<MainWindow> m_pMainWindow;
    std::vector<std::unique_ptr<TestKindRegistration>> m_lKinds;
    // Points at the project the explorer opened; it is set only by openProject.
    Project* m_pProject = nullptr;
    QString m_strSavedCurrent;
};
