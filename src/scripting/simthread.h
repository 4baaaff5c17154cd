// The worker thread of a simulated device, in which its simulation and script engine live.
#pragma once

#include "app/handedover.h"
#include "app/message.h"
#include "devices/receivebudget.h"
#include "devices/thread.h"

#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QString>

#include <atomic>

class ComThread;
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
    // Worker: a message handed over, of cost iCost, has been taken by the simulation (or dropped by it).
    void releaseMessage(qint64 iCost);
    // Worker: a message a device delivered, of cost iCost, has been taken by the script (or forgotten by it).
    void releaseHeldMessage(qint64 iCost);

    // What was handed into the worker and not taken yet, for senders that cannot be held back (scripts and
    // simulations in the GUI thread). When it is used up the GUI thread waits before the next message.
    ReceiveBudget m_budget;
    // What devices delivered into the worker that the script has not taken yet, also while it sleeps. When it
    // is used up the delivering device is held, not the GUI thread: its own budget then slows its driver, and
    // it goes on once the script has caught up.
    ReceiveBudget m_heldBudget;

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
    // Into the worker, each copy marked as handed over.
    void signalResponse(HandedOver<Message> mMsg);
    void signalHeldMessage(HandedOver<Message> mMsg);

public Q_SLOTS:
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    void startRead();
    void stopRead();
    void pause();
    void slotCommandReceived(const HandedOver<Message>& mMsg);
    void slotMessageReceived(const HandedOver<Message>& mMsg);
    void slotResponseReceived(const HandedOver<Message>& mMsg);
    void slotSendMessage(Message mMsg);

protected:
    void run() override;

private:
    void connectType();
    void waitForRoom();
    // GUI thread: the device now delivering is held until the script has caught up.
    void holdSource(ComThread* pSource);
    // GUI thread: every held device delivers again.
    void resumeHeldSources();

    QSemaphore m_semRoom{0};
    std::atomic<bool> m_bWaitingForRoom{false};
    QList<QPointer<ComThread>> m_lHeldSources;
};
