// The worker thread of a simulated device, in which its simulation and script engine live.
#pragma once

#include "app/handedover.h"
#include "app/message.h"
#include "devices/receivebudget.h"
#include "devices/thread.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QString>

#include <atomic>
#include <functional>

class ComThread;
class Project;
class SimType;

// The worker thread of a simulated device. run() creates the simulation type in the worker, so the simulation
// script and its engine live there. The GUI side drives it with queued signals and, for open, close and the
// device start and stop, waits on a semaphore that the type releases when it has finished the request.
//
// The waits for the stop sequence (the script's stop() and disconnect(), and the close after them) turn the GUI
// thread's event loop, as a panel's sleeping stop() does: other projects, their commands and every window go on
// meanwhile. Such a call runs to its end; only a quit bounds it (ProgramQuit). Meanwhile the wait counts as a
// running call of the simulation's project and scene object (RunningScriptCalls): the project's further commands
// wait for it in the run-control queue, and a delete of the scene object or a close of its window waits too.
class SimThread : public Thread
{
    Q_OBJECT

public:
    // Returns once run() has made the simulation type, or found it cannot. pProject: the project the simulation
    // runs for (identity only).
    SimThread(const Project* pProject, const QString& strSettingsFile, const QString& strKey, int eSimType,
              const QString& strSimulation);
    ~SimThread() override;

    // The type's own open result; false without a running type.
    bool open(const QString& strName);
    void close();
    // Worker: a waited-for request is done. GUI thread: waits for it.
    void releaseCaller();
    void waitForWorker();
    // Any thread: a script call running in the worker ends at once, and waits in it (sleep, programs) end.
    void interrupt();
    // GUI thread: returns once the stop() of every stopSimulation() so far has returned, so that what it sends
    // reaches the scene and the devices before they stop.
    void waitForStopCalls();
    // GUI thread: the scene object the simulation's script is bound to; its delete waits for the waits above.
    void setSceneObject(QObject* pObject) { m_pSceneObject = pObject; }
    // Worker: the stop() of a stopSimulation() has returned.
    void stopCallDone();
    // Worker: a message handed over, of cost iCost, has been taken by the simulation (or dropped by it).
    void releaseMessage(qint64 iCost);
    // Worker: a message a device or simulation delivered, of cost iCost, has been taken by the script (or
    // forgotten by it). Held simulations go on from here, without the GUI thread.
    void releaseHeldMessage(qint64 iCost);
    // GUI thread: the simulation whose message is being passed on to the scene now; null when none.
    static SimThread* delivering();
    // Worker: what the simulation sends is to wait: another simulation holds it back until it has caught up.
    bool mustWaitToSend() const { return m_iHolders.load() > 0; }
    bool mayGoOnSending() const { return m_iHolders.load() == 0; }
    // Worker: hands the oldest waiting input to the simulation. Requests are queued signals, and at most one of
    // these is queued among them: a request overtakes every input that waits, which is kept for after it.
    void takeInput();

    // GUI thread: runs fnSend, a script call's send. A simulation it reaches that has no room takes the message
    // all the same (one past its bound) and is returned: the call waits for room afterwards, outside the routing,
    // pumping events as a sleep does, and sends nothing more meanwhile.
    static QList<QPointer<SimThread>> sendNotingFull(const std::function<void()>& fnSend);
    // GUI thread: the same for a sender that hands on from the event loop (a window's outbox), also when a script
    // call waiting inside a device's or simulation's delivery runs it: what it sends is its own, so a simulation
    // without room is returned for it to wait for, and the device or simulation below it is not held.
    static QList<QPointer<SimThread>> handOnNotingFull(const std::function<void()>& fnSend);
    // GUI thread: whether each of them has room again, or is gone.
    static bool haveRoom(const QList<QPointer<SimThread>>& lFull);
    // GUI thread: waits up to iMs for room in the first of them that has none.
    static void waitForRoom(const QList<QPointer<SimThread>>& lFull, int iMs);
    // GUI thread: fnRoom runs once, from the event loop, when the first of them that has no room has it again or
    // is gone (soon when each has room now), unless pContext is gone. For a sender that keeps what it sends
    // meanwhile, so that nothing waits in the GUI thread; it asks again when another of them has no room.
    static void whenRoom(const QList<QPointer<SimThread>>& lFull, QObject* pContext, std::function<void()> fnRoom);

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
    // When the stop was asked for (ProgramQuit's clock): it may run only after the calls queued before it.
    void signalStopDevice(qint64 iAskedMs);
    void signalStartSimulation();
    void signalStopSimulation(qint64 iAskedMs);
    void signalStartRead();
    void signalStopRead();
    void signalPause();
    void signalCommandReceived(Message mMsg);
    void signalMessageReceived(Message mMsg);
    void signalResponseReceived(Message mMsg);
    // Into the worker, each copy marked as handed over.
    void signalResponse(HandedOver<Message> mMsg);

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
    // GUI thread, with a stop or close of the simulation on its way. A running script call is not cut while it
    // computes (its watchdog ends it only past its answer time, as any call): cut anywhere else, it would leave the
    // simulation's own state half updated for its next start; the command ends it at its next wait. At a quit it
    // ends at once, unless it is the stop sequence's own (a stop() or disconnect() asked for before), which the
    // request then waits for.
    void interruptBusyCall();
    // GUI thread: turns the event loop until fnDone() holds or the worker has ended (see the class comment).
    void waitTurning(const std::function<bool()>& fnDone);
    // Worker: the GUI thread's wait looks again.
    void wakeWaiter();
    // GUI thread: mMsg waits for the worker, in order. bHeld: its sender is held while it waits (a device).
    void handOver(Message mMsg, qint64 iCost, bool bHeld);
    // Worker: what never reached the simulation goes with the thread, counted.
    void dropInput();
    // GUI thread: the device now delivering is held until the script has caught up.
    void holdSource(ComThread* pSource);
    // GUI thread: the same for a simulation that sends; it waits in its own thread (never the GUI thread).
    void holdSimulation(SimThread* pSender);
    // Any thread: the simulations this one holds go on.
    void letHeldSimulationsGo();
    // GUI thread: whether this simulation waits, directly or through others, for pSender to take its messages.
    bool waitsFor(const SimThread* pSender) const;
    // GUI thread: a message of a simulation that waits for this one, which cannot be held without both waiting
    // for ever: it is taken past the budget, up to a bound that only an endless flood reaches; past that it is
    // dropped, counted.
    void takeFromCycle(Message mMsg, qint64 iCost);
    void reportDroppedFromCycle();
    void relay(void (SimThread::*pfnSignal)(Message), const HandedOver<Message>& mMsg);
    // GUI thread: waits for a request after which the caller unwires or closes the simulation, and passes on
    // what the simulation sent until then.
    void waitForLastWords();
    // GUI thread: every held device and simulation delivers again.
    void resumeHeldSources();
    // GUI thread: the senders that wait for room here go on.
    void wakeRoomWaiters();

    // How long the worker takes inputs one after the other before requests that wait get their turn.
    static constexpr qint64 s_iTakeSliceNs = 1000000;
    // How many budgets a simulation takes from one that waits for it: a burst of ten thousand messages of a few
    // hundred characters each way fits.
    static constexpr qint64 s_iCycleBudgets = 64;
    struct Input
    {
        Message msg;
        qint64 iCost = 0;
        bool bHeld = false;
    };
    QMutex m_mutexInput;
    QList<Input> m_lInput;     // guarded by m_mutexInput
    bool m_bTakeQueued = false; // guarded by m_mutexInput: a takeInput is queued or runs
    QSemaphore m_semRoom{0};
    // stopSimulation() requests whose stop() has not returned yet.
    std::atomic<int> m_iStopCallsPending{0};
    const Project* m_pProject = nullptr; // not owned
    QPointer<QObject> m_pSceneObject;    // GUI thread
    std::atomic<bool> m_bWaitingForRoom{false};
    struct RoomWaiter
    {
        QPointer<QObject> pContext;
        std::function<void()> fnRoom;
    };
    QList<RoomWaiter> m_lRoomWaiters;    // GUI thread
    std::atomic<bool> m_bRoomWanted{false}; // the worker wakes them once there is room
    QList<QPointer<ComThread>> m_lHeldSources;
    // The simulations this one holds, and those that hold it (m_iHolders counts them for the worker): set in the
    // GUI thread, let go in the worker that caught up. Guarded by holdsMutex(); each thread's destructor unlinks it.
    QList<SimThread*> m_lHeldSimulations;
    QList<SimThread*> m_lHeldBy;
    std::atomic<int> m_iHolders{0};
    quint64 m_uDroppedFromCycle = 0;
    QElapsedTimer m_clockDropReport;
};
