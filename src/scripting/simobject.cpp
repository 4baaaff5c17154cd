// Reads the simulation's group, creates and drives its worker thread, and relays messages between the scene
// objects and the simulation.
#include "scripting/simobject.h"

#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "scene/configitem.h"
#include "scripting/simthread.h"
#include "scripting/simtypescript.h"

#include <QDateTime>
#include <QDebug>

namespace {

// Maps the SimObjectType text to the number SimThread takes: "Script" gives 1, "Plugin" gives 3,
// and anything else, including empty or differently cased text, gives 0. SimThread::run creates a
// simulation type only for 1.
int simTypeFromText(const QString& strType)
{
    if (strType == QLatin1String("Script"))
        return 1;
    if (strType == QLatin1String("Plugin"))
        return 3;
    return 0;
}

} // namespace

SimObject::SimObject(Project* pProject, const QString& strSettingsFile, const QString& strKey)
    : m_pProject(pProject)
    , m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_strTitle(strKey)
{
    qDebug().noquote() << QStringLiteral("SimObject::SimObject: m_strSettingsFile=") + strSettingsFile
                              + QStringLiteral(", m_strKey=") + strKey;
    // With incomplete settings no thread is created. Every slot then does nothing, and open
    // reports which keys are missing.
    if (!readSettings())
        return;
    // The SimThread constructor starts the worker and blocks until run has created, or failed to
    // create, the simulation type.
    m_pThread = new SimThread(pProject, strSettingsFile, strKey, m_eSimType, m_strFileName);
    connect(m_pThread, &SimThread::signalCommandReceived, this, &SimObject::slotCommandReceived);
    connect(m_pThread, &SimThread::signalMessageReceived, this, &SimObject::receiveMessage);
    connect(m_pThread, &SimThread::signalResponseReceived, this, &SimObject::slotResponseReceived);
}

SimObject::~SimObject()
{
    qDebug().noquote() << QStringLiteral("SimObject::~SimObject:") << static_cast<const void*>(this);
    // The interrupt comes first: close and stopThread each wait for the worker, and a sleeping or
    // long call would otherwise hold them up.
    if (m_pThread) {
        // A script call may run long, or sleep: end it, so that close and quit are taken up promptly.
        m_pThread->interrupt();
    }
    close();
    // The join happens after close, so the count reported last includes every message sent until
    // the close.
    stopThread();
    reportDroppedWhileClosed();
    qDebug().noquote() << QStringLiteral("SimObject::~SimObject: finished");
}

void SimObject::stopThread()
{
    if (!m_pThread)
        return;
    qDebug().noquote() << QStringLiteral("SimObject::~SimObject: try stop m_pThread: ")
                       << static_cast<const void*>(m_pThread);
    // Never terminated: a thread killed inside the engine would leave it and its locks broken. The quit is
    // taken up as soon as the interrupted call has returned.
    // The quit reaches the worker through Qt's event queue, which ThreadSanitizer cannot see.
    markHandOver(m_pThread);
    m_pThread->quit();
    // wait() returns only after run has dropped the worker's input and deleted its simulation type
    // in the worker thread.
    m_pThread->wait();
    markTakeOver(m_pThread);
    qDebug().noquote() << QStringLiteral("SimObject::~SimObject: try delete m_pThread");
    // Deleting the thread lets go of any device or simulation it still holds, and releases anyone
    // who waits for room in it.
    delete m_pThread;
    m_pThread = nullptr;
}

QObject* SimObject::create(Project* pProject, const QString& strSettingsFile, const QString& strKey)
{
    return new SimObject(pProject, strSettingsFile, strKey);
}

bool SimObject::readSettings()
{
    if (m_strSettingsFile.isEmpty() || m_strKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("SimObject::readSettings: strKey is empty");
        return false;
    }
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    // Only SimObjectType and FileName are required. A missing Title reads as empty.
    const bool bComplete =
        settings.contains(QStringLiteral("SimObjectType")) && settings.contains(QStringLiteral("FileName"));
    if (bComplete) {
        // When the settings are incomplete, nothing is read and m_eSimType stays 0.
        m_eSimType = simTypeFromText(settings.value(QStringLiteral("SimObjectType")).toString());
        m_strTitle = settings.value(QStringLiteral("Title")).toString();
        m_strFileName = settings.value(QStringLiteral("FileName")).toString();
    }
    settings.endGroup();
    return bComplete;
}

bool SimObject::open(const QString& strName)
{
    // A single failure covers two cases, and the error text tells them apart by whether a thread
    // exists.
    if (!m_pThread || m_bIsOpen) {
        qDebug().noquote() << QStringLiteral("SimObject::open: ") + strName + QStringLiteral(" already opened");
        m_strError = m_pThread ? QStringLiteral("already opened")
                               : QStringLiteral("The settings lack \"SimObjectType\" or \"FileName\"");
        return false;
    }
    // SimThread::open blocks until the worker has handled the open request, then returns the
    // simulation's own open flag.
    if (!m_pThread->open(strName)) {
        qDebug().noquote() << QStringLiteral("SimObject::open: failure on open ") + strName;
        // Only a script simulation carries its own open error. For any other type the worker
        // created no simulation at all.
        auto* pScript = qobject_cast<SimTypeScript*>(m_pThread->m_pSimType);
        if (pScript)
            m_strError = pScript->m_strOpenError;
        else
            m_strError = QStringLiteral("Unknown simulation type in %1 (only \"Script\" is available)").arg(strName);
        return false;
    }
    // Drops counted while the simulation was closed are reported, and the count is reset, before
    // the new open takes effect.
    reportDroppedWhileClosed();
    m_strKey = strName;
    m_bIsOpen = true;
    m_strError.clear();
    qDebug().noquote() << QStringLiteral("SimObject::open: ") + strName;
    return true;
}

void SimObject::close()
{
    if (!m_pThread || !m_bIsOpen)
        return;
    qDebug().noquote() << QStringLiteral("SimObject::close: try to close ReadThread") << m_strKey;
    m_pThread->close();
    m_bIsOpen = false;
    // Resetting to Opened lets the first start or stop after the next open reach the script again.
    m_eSimulation = Simulation::Opened;
    qDebug().noquote() << QStringLiteral("SimObject::close: ReadThread closed") << m_strKey;
}

void SimObject::startDevice()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->startDevice();
}

void SimObject::stopDevice()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->stopDevice();
}

void SimObject::startSimulation()
{
    // std::exchange records Started and returns the state before it. From Opened or Stopped the
    // start goes on; a second start sees Started and stops here. A closed simulation returns
    // before the exchange, so its state stays unchanged.
    if (!m_pThread || !m_bIsOpen || std::exchange(m_eSimulation, Simulation::Started) == Simulation::Started)
        return;
    m_pThread->startSimulation();
}

void SimObject::stopSimulation()
{
    // From Opened the stop still goes through, so a stop of a simulation that was never started
    // ends a sleeping call. Only a repeated stop is skipped.
    if (!m_pThread || !m_bIsOpen || std::exchange(m_eSimulation, Simulation::Stopped) == Simulation::Stopped)
        return;
    m_pThread->stopSimulation();
}

void SimObject::waitForStopCalls()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->waitForStopCalls();
}

void SimObject::startRead()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->startRead();
}

void SimObject::stopRead()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->stopRead();
}

void SimObject::pause()
{
    if (m_pThread && m_bIsOpen)
        m_pThread->pause();
}

void SimObject::sendMessage(Message mMsg)
{
    // A message that comes while a thread exists but is closed is dropped and counted. Without any
    // thread it is neither sent nor counted.
    if (m_pThread && m_bIsOpen)
        m_pThread->slotSendMessage(mMsg);
    else if (m_pThread)
        ++m_uDroppedWhileClosed;
}

void SimObject::reportDroppedWhileClosed()
{
    if (m_uDroppedWhileClosed == 0)
        return;
    qWarning().noquote() << QStringLiteral("SimObject:") << getTitle()
                         << QStringLiteral("%1 messages dropped: they came while the simulation was closed")
                                .arg(std::exchange(m_uDroppedWhileClosed, 0));
}

void SimObject::slotCommandReceived(Message mMsg)
{
    Q_EMIT signalVCommand(mMsg);
}

void SimObject::receiveMessage(Message mMsg)
{
    Q_EMIT signalVMessage(mMsg);
}

void SimObject::slotResponseReceived(Message mMsg)
{
    Q_EMIT signalVResponse(mMsg);
}

void SimObject::emitFormatedMessage(const QString& strPayload, const QString& strMetadata)
{
    qDebug().noquote() << QStringLiteral("SimObject::emitFormatedMessage: strPayload=") + strPayload;
    // This uses m_strTitle directly rather than getTitle, so an empty Title gets no fallback to
    // the key here.
    Q_EMIT signalVMessage(Message(m_strTitle, QString(), QDateTime::currentDateTime(), strPayload, strMetadata));
}

Project* SimObject::getProject() const
{
    return m_pProject;
}

CallbackHost* SimObject::bindScriptHost(ConfigItem* pConfigItem)
{
    // Only a script simulation can host callbacks. Without a thread or a script type the result is
    // null and nothing is bound.
    auto* pScript = m_pThread ? qobject_cast<SimTypeScript*>(m_pThread->m_pSimType) : nullptr;
    if (!pScript)
        return nullptr;
    pScript->bindConfigItem(pConfigItem);
    // The thread keeps the scene object so that its waits can name it in the project's
    // stop-sequence wait.
    m_pThread->setSceneObject(pConfigItem);
    return pScript;
}

QString SimObject::getErrorString() const
{
    return m_strError;
}

QString SimObject::getTitle() const
{
    return m_strTitle.isEmpty() ? m_strKey : m_strTitle;
}
