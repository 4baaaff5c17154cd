// The worker thread of a simulated device, in which its simulation and script engine live.
#pragma once

#include "app/message.h"
#include "devices/receivebudget.h"
#include "devices/thread.h"

#include <QSemaphore>
#include <QString>

#include <atomic>

class SimType;

// The worker thread of a simulated device. run() creates the simulation type in the worker, so the simulation
// script and its engine live there. The GUI side drives it with queued signals and, for open, close and the
// device start and stop, waits on a semaphore that the type releases when it has finished the request.
class SimThread : public Thread
{
    Q_OBJECT

public:
    // Returns once run() has made the simulation type, or found it cannot.
    SimThread(const QString& strSettingsFile, const QString& strKey, int eSimType, const QString& strSimulation);
    ~SimThread() override;

    // The type's own open result; false without a running type.
    bool open(const QString& strName);
    void close();
    // Worker: a waited-for request is done. GUI thread: waits for it.
    void releaseCaller();
    void waitForWorker();
    // Any thread: a script call running in the worker ends at once, and waits in it (sleep, programs) end.
    void interrupt();
    // Worker: a message handed over has been taken by the simulation.
    void releaseMessage(const Message& mMsg);

    // What was handed into the worker and not taken yet. When it is used up the GUI thread waits before the
    // next message, so that the device feeding the simulation is slowed in turn and nothing is lost.
    ReceiveBudget m_budget;

    QSemaphore m_semStarted{0};
    QSemaphore m_semWaitForComplete{0};
    SimType* m_pSimType = nullptr; // owned by run(); lives in the worker thread
    QString m_strSettingsFile;
    QString m_strKey;
    int m_eSimType = 0;
    QString m_strSimulation;
    std::atomic<bool> m_bIsRunning{false};

Q_SIGNALS:
    void signalOpen(QString strName);
    void signalClose();
    void signalStartDevice();
    void signalStopDevice();
    void signalStartSimulation();
    void signalStopSimulation();
    void signalStartRead();
    void signalStopRead();
    void signalPause();
    void signalCommandReceived(Message mMsg);
    void signalMessageReceived(Message mMsg);
    void signalResponseReceived(Message mMsg);
    void signalResponse(Message mMsg);

public Q_SLOTS:
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    void startRead();
    void stopRead();
    void pause();
    void slotCommandReceived(Message mMsg);
    void slotMessageReceived(Message mMsg);
    void slotResponseReceived(Message mMsg);
    void slotSendMessage(Message mMsg);

protected:
    void run() override;

private:
    void connectType();
    void waitForRoom();

    QSemaphore m_semRoom{0};
    std::atomic<bool> m_bWaitingForRoom{false};
};
