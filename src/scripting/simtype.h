// The simulation inside the worker thread: takes the thread's requests and sends what the simulation makes
// back up, in the manner of a device driver.
#pragma once

#include "app/message.h"

#include <QDir>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <functional>

class SimThread;

// The part of a simulated device that lives in the worker thread of its SimThread: it receives the thread's
// requests as slot calls in that thread and sends what the simulation produces back up as signals. It keeps
// the vocabulary of the device drivers, including a small timer-driven read loop that a simulation may use.
class SimType : public QObject
{
    Q_OBJECT

public:
    SimType(SimThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~SimType() override;

    virtual void readSettings() = 0;
    virtual bool open(const QString& strKey) = 0;
    virtual void close() = 0;
    // A message a device delivered, counted against the thread's budget for devices until fnRelease runs:
    // once it has been taken, or dropped. The base takes it at once.
    virtual void takeHandedMessage(const Message& mMsg, const std::function<void()>& fnRelease);

    SimThread* m_pThread = nullptr; // not owned
    QString m_strSettingsFile;
    QDir m_dirProjectPath;
    QString m_strKey;
    int m_eOpenMode = 0;
    bool m_bIsOpen = false;
    bool m_bStopRead = false;
    bool m_bStopped = true;
    int m_eState = 0;
    int m_eRequestedState = 0;
    int m_iReadInterval = 1;

public Q_SLOTS:
    virtual void slotOpen(QString strKey);
    virtual void slotClose();
    virtual void slotReadSettings(QString strKey);
    virtual void slotStartDevice() = 0;
    // iAskedMs: when the owner asked for the stop (ProgramQuit's clock); it may run later, behind another call.
    virtual void slotStopDevice(qint64 iAskedMs) = 0;
    virtual void slotStartSimulation();
    virtual void slotStopSimulation(qint64 iAskedMs);
    virtual void slotStartRead(int iDelayMs);
    virtual void slotStartRead() = 0;
    virtual void slotStopRead();
    virtual void slotPause();
    virtual void slotTimerRead();
    virtual void processCommand(Message mMsg) = 0;
    virtual void processMessage(Message mMsg) = 0;
    virtual void processResponse(Message mMsg) = 0;
    void cancelRead();

public:
    // Worker: a message sent down from the scene, and one a device delivered (held against the thread's budget
    // for devices until the simulation has taken it), handed over by the thread one at a time.
    void takeSentMessage(const Message& mMsg);
    void takeHeldMessage(const Message& mMsg, qint64 iCost);
};
