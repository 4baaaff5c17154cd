// Passes the thread's requests on to the simulation, keeps the replay states and the timer-driven read loop,
// and gives back the room of each message it has handled.
#include "scripting/simtype.h"

#include "scripting/simthread.h"

#include <QDebug>
#include <QFileInfo>
#include <QIODevice>
#include <QTimer>

// The project path is the folder that holds the settings file, kept as a directory for the
// simulation to resolve files against.
SimType::SimType(SimThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : m_pThread(pThread)
    , m_strSettingsFile(strSettingsFile)
    , m_dirProjectPath(QFileInfo(strSettingsFile).absolutePath())
    , m_strKey(strKey)
{
}

SimType::~SimType() = default;

void SimType::slotOpen(QString strKey)
{
    open(strKey);
}

void SimType::slotClose()
{
    qDebug().noquote() << QStringLiteral("SimType::slotClose");
    close();
}

void SimType::slotReadSettings(QString strKey)
{
    // An empty key keeps the current one, so the settings are read again under the old key.
    if (!strKey.isEmpty())
        m_strKey = strKey;
    readSettings();
}

void SimType::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("SimType::slotStartSimulation");
}

void SimType::slotStopSimulation(qint64)
{
    // Only the wanted state is recorded; the stop itself is left to whatever reads
    // m_eRequestedState.
    m_eRequestedState = 1;
}

void SimType::slotStartRead(int iDelayMs)
{
    const bool bReadable = m_eOpenMode == QIODevice::ReadOnly || m_eOpenMode == QIODevice::ReadWrite;
    // The loop starts only from stopped, with no stop pending and a readable mode; a second start
    // while it runs is ignored.
    if (!m_bStopped || m_bStopRead || !bReadable)
        return;
    m_bStopped = false;
    QTimer::singleShot(iDelayMs, this, &SimType::slotTimerRead);
}

void SimType::slotStopRead()
{
    // With no loop running there is nothing to end, and a set flag would block the next start.
    if (!m_bStopped)
        m_bStopRead = true;
}

void SimType::slotPause()
{
    // A pause is asked for only once the state has reached the one wanted, so a pending request is
    // not overwritten.
    if (m_eState == m_eRequestedState)
        m_eRequestedState = 3;
}

void SimType::slotTimerRead()
{
    // The stop takes effect at the next tick, which marks the loop stopped so that a later start
    // may run.
    if (m_bStopRead) {
        m_bStopRead = false;
        m_bStopped = true;
        return;
    }
    QTimer::singleShot(m_iReadInterval, this, &SimType::slotTimerRead);
}

void SimType::cancelRead() {}

void SimType::takeHandedMessage(const Message& mMsg, const std::function<void()>& fnRelease)
{
    processMessage(mMsg);
    // The room is given back only after processing, so the message counts against the budget until
    // it is taken.
    fnRelease();
}

void SimType::takeSentMessage(const Message& mMsg)
{
    processMessage(mMsg);
    if (m_pThread)
        m_pThread->releaseMessage(ReceiveBudget::costOf(mMsg));
}

void SimType::takeHeldMessage(const Message& mMsg, qint64 iCost)
{
    // The cost given at hand-over is passed back unchanged, unlike takeSentMessage, which works it
    // out again from the message.
    SimThread* pThread = m_pThread;
    takeHandedMessage(mMsg, [pThread, iCost]() {
        if (pThread)
            pThread->releaseHeldMessage(iCost);
    });
}
