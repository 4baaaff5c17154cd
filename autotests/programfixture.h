#pragma once

// The frame of the tests that open real projects in a real main window, as the program runs them: working in the
// program's directory (pictures, templates, help pages beside the executable), with the user settings in a
// temporary directory and the questions about backups and saving answered. A test class derives from it besides
// QObject and calls these from its own initTestCase, init and cleanup, around what it adds itself.

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/message.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "devices/devicetype.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <memory>

class ProgramFixture
{
protected:
    void initProgram()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Halvorne"));
        QCoreApplication::setApplicationName(QStringLiteral("Vorantis"));
        QSettings::setDefaultFormat(QSettings::IniFormat);
        registerMessageMetaType();
        registerDeviceTypeMetaType();
        m_strSavedCurrent = QDir::currentPath();
    }

    // Everything but the main window, which openMainWindow makes once the test has put in its own kinds.
    bool prepareProgram(bool bDaemon)
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        if (!m_pDir->isValid())
            return false;
        g_strProgramPath = QFileInfo(QStringLiteral(VORANTIS_BINARY)).absolutePath();
        if (!QDir::setCurrent(g_strProgramPath))
            return false;
        g_bDaemon = bDaemon;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_pDir->filePath(QStringLiteral("config")));
        Project::s_pfnRestoreQuestion = [](QWidget*, const QString&, const QString&) { return QMessageBox::No; };
        ProjectExplorer::s_pfnSaveQuestion = [](QWidget*, const QString&, const QString&) {
            return QMessageBox::Discard;
        };
        return true;
    }

    void openMainWindow() { m_pMainWindow = std::make_unique<MainWindow>(QStringList()); }

    // Closes the projects (false when one refused) and the main window.
    bool closeMainWindow()
    {
        const bool bClosed = !m_pMainWindow || m_pMainWindow->m_pProjectExplorer->closeProjects();
        m_pMainWindow.reset();
        return bClosed;
    }

    // Back to the directory the test started in; the temporary directory goes.
    bool leaveProgram()
    {
        g_bDaemon = false;
        const bool bBack = QDir::setCurrent(m_strSavedCurrent);
        m_pDir.reset();
        return bBack;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<MainWindow> m_pMainWindow;
    QString m_strSavedCurrent;
};
