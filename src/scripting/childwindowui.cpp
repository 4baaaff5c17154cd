// Loads the form, starts the panel's script with the form published as "ui", hands it what reaches the panel,
// and sends what the script sends along the object's lines.
#include "scripting/childwindowui.h"

#include "app/regularfile.h"
#include "app/settings.h"
#include "app/subwindow.h"
#include "scene/configitem.h"
#include "scripting/formfilecopies.h"
#include "scripting/widget.h"
#include "viewers/viewertoolbar.h"

#include <QBuffer>
#include <QDebug>
#include <QFileInfo>
#include <QStatusBar>
#include <QToolBar>
#include <QUiLoader>

// Each call makes a new window.
ChildWindowUi* ChildWindowUi::create(Project* pProject, ConfigItem* pConfigItem, const QString& strKey)
{
    return new ChildWindowUi(pProject, pConfigItem, strKey);
}

// The script's sends reach the object's lines at once.
ChildWindowUi::ChildWindowUi(Project* pProject, ConfigItem* pConfigItem, const QString& strKey)
    : ChildWindowScriptHost(pProject, pConfigItem, strKey, Sends::AtOnce)
{
    // Order matters: settings give the form path and the script's settings before the form is
    // loaded. The script is not started here; that waits for startDevice.
    createToolBar();
    readSettings();
    createUi(false, false);
    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowUi::~ChildWindowUi()
{
    // Deleting the form also takes the "ui" widget that was given the form. The orphan widget is
    // deleted separately; QPointer yields null if it is already gone, and deleting null does
    // nothing.
    delete m_pForm;
    m_pForm = nullptr;
    delete m_pOrphanWidget.data();
}

void ChildWindowUi::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowUi::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    QString strFile;
    {
        Settings settings(m_strSettingsFile);
        settings.beginGroup(m_strSettingsKey);
        // Without a stored name, the settings key itself is used as the file name.
        strFile = settings.value(QStringLiteral("UserInterfaceFileName"), m_strSettingsKey).toString();
        settings.endGroup();
    }
    // An absolute name stands for itself, like the script's file name.
    m_strFormPath = QDir::isAbsolutePath(strFile) ? strFile : m_dirProjectPath.path() + QLatin1Char('/') + strFile;
    m_script.readSettings(m_strSettingsFile, m_strSettingsKey, m_dirProjectPath.path());
}

void ChildWindowUi::writeSettings()
{
    ChildWindow::writeSettings(QString());
}

QWidget* ChildWindowUi::loadForm()
{
    // The error is cleared first, so an empty path returns no form without an error, and createUi
    // then clears the status bar.
    m_strLoadError.clear();
    if (m_strFormPath.isEmpty())
        return nullptr;
    qDebug().noquote() << QStringLiteral("ChildWindowUi::createUi: open ui file") + m_strFormPath;
    m_fileForm.setFileName(m_strFormPath);
    // Only a regular file of bounded size: a FIFO would block the window in open() or read().
    QByteArray baForm;
    QString strWhy;
    if (!readRegularFile(m_strFormPath, s_iMaxFormBytes, &baForm, &strWhy)) {
        // A directory gets its own wording; every other reason is shown after the path and a
        // colon.
        m_strLoadError = strWhy == QLatin1String("a directory") ? QStringLiteral("%1 is a directory").arg(m_strFormPath)
                                                                 : QStringLiteral("%1: %2").arg(m_strFormPath, strWhy);
        return nullptr;
    }
    QUiLoader loader;
    // The files the form names are read the same way; the old form, which used the last copies, is gone.
    m_pFormFiles = std::make_unique<FormFileCopies>();
    // If the files the form names cannot be redirected, no form is built; strWhy says what the
    // form names.
    if (!m_pFormFiles->redirect(baForm, loader.workingDirectory(), &strWhy)) {
        m_strLoadError = QStringLiteral("%1 names %2").arg(m_strFormPath, strWhy);
        return nullptr;
    }
    QBuffer buffer(&baForm);
    buffer.open(QIODevice::ReadOnly);
    // The loader reads the bytes already in memory and not the file again. The form it builds is
    // parented to the sub-window.
    QWidget* pForm = loader.load(&buffer, m_pSubWindow);
    if (!pForm) {
        QString strError = loader.errorString();
        // The loader can fail without giving an error string; "not a form" then takes its place.
        if (strError.isEmpty())
            strError = QStringLiteral("not a form");
        m_strLoadError = QStringLiteral("%1: %2").arg(m_strFormPath, strError);
    }
    return pForm;
}

void ChildWindowUi::createUi(bool bStartDebugger, bool bStartScript)
{
    logCreateUi("ChildWindowUi", bStartDebugger, bStartScript);
    // The old form is deleted before the new one loads, and the widget count is reset so that
    // addWidget starts afresh.
    if (m_pForm) {
        delete m_pForm;
        m_pForm = nullptr;
        m_iWidgetCount = 0;
    }
    m_pForm = loadForm();
    if (m_pForm)
        addWidget(m_pForm);
    // The status bar shows the load error, or is cleared after a successful load.
    if (m_pStatusBar) {
        if (m_strLoadError.isEmpty())
            m_pStatusBar->clearMessage();
        else
            m_pStatusBar->showMessage(m_strLoadError);
    }
    if (bStartScript) {
        // A new "ui" is made on every start. Any earlier orphan is deleted first; with a form, the
        // widget goes to the form and is not tracked here.
        delete m_pOrphanWidget.data();
        auto* pWidget = new Widget(m_pForm);
        pWidget->hide();
        if (!m_pForm)
            m_pOrphanWidget = pWidget;
        // The script is opened with the widget published as "ui" before it is started.
        m_script.open(pWidget, QStringLiteral("ui"));
        m_script.startDevice();
    }
    if (m_strLoadError.isEmpty())
        qDebug().noquote() << QStringLiteral("ChildWindowUi::createUi: finished successful");
    else
        qWarning().noquote() << QStringLiteral("ChildWindowUi::createUi: no form loaded from") << m_strLoadError;
}

void ChildWindowUi::createToolBar()
{
    // The tool bar is made only once, and only when both a main window and an object exist.
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("UserInterface"), m_strTitle,
                                       nullptr, {});
    m_pToolBar->addSeparator();
}

void ChildWindowUi::startDevice()
{
    // Starting the device reloads the form and starts a fresh script. bStartDebugger is only
    // logged on this path.
    createUi(true, true);
}

bool ChildWindowUi::isCallbackReady() const
{
    // This is true between connectSignalFromDevice and disconnectSignalFromDevice of the host.
    return m_bConnected;
}

void ChildWindowUi::callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                                 const QStringList& argNames, bool bTrace)
{
    // The callback is passed to the script unchanged.
    m_script.emitSignalCallCallback(strCaller, strCallback, args, argNames, bTrace);
}
