// The worker thread of one device, in which its driver lives; the GUI side drives it through queued signals
// and waits for open and close.
#pragma once

#include "app/handedover.h"
#include "app/message.h"
#include "app/turnbudget.h"
#include "devices/devicetype.h"
#include "devices/receivebudget.h"
#include "devices/receivedportions.h"
#include "devices/thread.h"

#include <QList>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QTimer>
#include <QString>

#include <functional>

class ComDevice;

// The worker thread of one device. It creates the driver inside itself, so the driver and everything it owns
// live and work in the worker; the GUI side drives it through queued signals and waits on
// m_semWaitForComplete for start-up, open and close. The driver is deleted by the worker itself when the event
// loop ends, never from another thread.
class ComThread : public Thread
{
    Q_OBJECT

public:
    // Returns once the worker has created and wired the driver, or has ended because the type has none.
    ComThread(const QString& strSettingsFile, const QString& strKey, device_t eDeviceType, const QString& strDevice);
    // Ends the event loop and waits for the worker, which deletes the driver.
    ~ComThread() override;

    // Opens the driver with the settings of group strKey; blocks until the worker has tried.
    bool open(const QString& strKey);
    // Closes the driver; blocks until the worker has done it. What the driver handed over and the receivers have
    // not had (read after a stop, or held) goes no further, counted in a line. From the end of a stop's hand-over
    // (stopDevice) until the device starts again or closes, nothing more reaches the receivers, however often the
    // event loop turns.
    void close();
    QString getErrorString() const;
    // Worker side of the hand-shake: lets the waiting caller go on (once per start-up, open and close).
    void releaseCaller();

    QSemaphore m_semWaitForComplete;
    QString m_strSettingsFile;
    QString m_strKey;
    device_t m_eDeviceType;
    QString m_strDevice;
    ComDevice* m_pComDevice = nullptr;
    bool m_bIsRunning = false;
    // What the driver has handed over and this thread's receivers have not taken yet.
    ReceiveBudget m_receiveBudget;
    // The most the receivers may spend on received messages in one turn of the GUI event loop.
    static inline int s_iTurnBudgetMs = 10;
    // Where a receiver that frames the stream may have a received chunk cut so that it frames the same messages:
    // given the chunk's bytes and where the next portion begins, the end of that portion (at most the chunk's size).
    // Unset, chunks are handed on whole. A chunk that frames into thousands of messages is thus handed on in
    // portions, with the turn's budget looked at between them.
    std::function<qsizetype(const QByteArray& baChunk, qsizetype iFrom)> m_fnPortionEnd;
    // About how many bytes the next portion should hold: as many as the receivers took about
    // s_iPortionTargetNs for in the last one, between s_iMinPortionBytes and ReceivedPortions::s_iPortionBytes.
    qsizetype portionBytes() const { return m_iPortionBytes; }
    static constexpr qint64 s_iPortionTargetNs = 2000000;
    static constexpr qsizetype s_iMinPortionBytes = 256;

    // The most that handing on the rests may take at a quit, for all devices together however many projects they
    // belong to (HandOverBound), and at a stop of several devices at once (a disconnect): what is left then is
    // dropped, counted in a line per device. A single device's stop outside a quit hands on everything it has taken
    // in.
    static inline int s_iHandOverBoundMs = 1500;

    // GUI thread: while one lives, the hand-overs of every stop share one bound: the closing of all projects, a
    // quit. One inside another is part of the outer one.
    class HandOverBound
    {
    public:
        HandOverBound();
        ~HandOverBound();
        HandOverBound(const HandOverBound&) = delete;
        HandOverBound& operator=(const HandOverBound&) = delete;

        qint64 m_iSpentMs = 0; // by the hand-overs so far

    private:
        HandOverBound* m_pOuter;
    };

    // GUI thread: while one lives, stopDevice() stops a device and the rests of all the devices stopped meanwhile
    // go on together when it ends: every device stops first, then each takes its rest in, and the rests reach their
    // receivers in turns they share, under one bound. One inside another adds its devices to the outer one.
    class StopTogether
    {
    public:
        StopTogether();
        ~StopTogether();
        StopTogether(const StopTogether&) = delete;
        StopTogether& operator=(const StopTogether&) = delete;

    private:
        StopTogether* m_pOuter;
        QList<QPointer<ComThread>> m_lThreads;
        friend class ComThread;
    };

    // GUI thread: the device whose message the receivers are being handed right now, or null. A receiver that
    // queues for a slower consumer holds that device instead of waiting for the consumer.
    static ComThread* delivering();
    // GUI thread: while one lives no device is delivering, for a sender that hands on from the event loop. A
    // script call waiting inside a delivery pumps events, and what such a sender hands on meanwhile is its own:
    // holding the device below it would not slow that sender.
    class OutsideDelivery
    {
    public:
        OutsideDelivery();
        ~OutsideDelivery();
        OutsideDelivery(const OutsideDelivery&) = delete;
        OutsideDelivery& operator=(const OutsideDelivery&) = delete;

    private:
        ComThread* m_pOuter;
    };
    // GUI thread: no more messages are handed on while any holder holds; what the driver reads meanwhile waits
    // here, counted against the receive budget, which slows (stream) or drops (datagram) at the driver. Holding
    // only slows a peer: what came before the link's end, and what waits when the device stops, reaches every
    // receiver all the same, and a holder takes it past its own bound (or drops it, counted, when it closes).
    void holdDelivery(const void* pHolder);
    void resumeDelivery(const void* pHolder);

Q_SIGNALS:
    void signalOpen(const QString& strKey);
    void signalClose();
    void signalStartDevice();
    void signalStopDevice();
    void signalStartSimulation();
    void signalStopSimulation();
    void signalStartRead();
    void signalStopRead();
    void signalPause();
    void signalMessageReceived(const Message& msg);
    // Emitted in the driver's thread with what the driver received, queued into this object's thread.
    void signalMessageHandedOver(HandedOver<Message> msg);
    // Relayed from the driver in order with the received messages (both are queued into this thread).
    void signalPeerChanged();
    // The link ended on its own (a program's output ended), after what it delivered before.
    void signalLinkEnded();
    void signalResponse(const Message& msg);
    // The receivers have caught up: a driver that held back reads again.
    void signalResumeRead();

public Q_SLOTS:
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    void startRead();
    void stopRead();
    void pause();
    void receiveMessage(const Message& msg);
    void slotSendCommand(const Message& msg);
    void slotSendMessage(const Message& msg);

protected:
    void run() override;

private:
    // A flood is handed on over several turns: what came after a turn's budget was spent waits here, in order,
    // with the peer changes between the messages.
    struct Waiting
    {
        Message msg;
        bool bPeerChanged = false;
        bool bLinkEnded = false;
        qsizetype iDone = 0; // bytes of the payload already handed on
    };
    void connectDriver();
    void receiveHandedOver(const HandedOver<Message>& msg);
    void waitForWorker();
    // The next portion of waiting.msg to hand on (all of it unless m_fnPortionEnd cuts it); advances waiting.iDone.
    Message takePortion(Waiting& waiting) const;
    // Hands msg to the receivers and gives iCost back to the receive budget.
    void deliver(const Message& msg, qint64 iCost);
    void deliverWaiting();
    // Hands on the first waiting portion, peer change or end.
    void deliverNext();
    void relayPeerChanged();
    void relayLinkEnded();
    // An end of the link waits behind what came before it, which goes on whatever holds.
    void appendEnd(Waiting end);
    // Whether a holder keeps what waits from the receivers now.
    bool held() const;
    // The devices stop: what each has taken in reaches its receivers before this returns, in turns of the event
    // loop that they share, and what they read after the stop too, until the bound cuts. What waits in their links
    // stays there.
    static void deliverRests(const QList<QPointer<ComThread>>& lThreads);
    // Asks the drivers for what they have taken in and marks it as their rests; true when any of them waits.
    static bool takeRestsIn(const QList<QPointer<ComThread>>& lStopping);
    // Asks the driver to hand over what it has taken in; takeRestIn() waits for it and marks the rest.
    void askForRest();
    void takeRestIn();
    // Entries of m_lWaiting that belong to the rest of the stop running now (the first ones).
    qsizetype restWaiting() const { return m_lWaiting.size() - qsizetype(m_uAppended - m_uRestEnd); }
    // The bound was spent: what is left of the rest, and what came after it, goes no further; returns its bytes.
    qint64 dropRest();
    // bCut: the bound was spent, and what is left is dropped.
    void endStop(bool bCut, qint64 iMs, int iTurns);
    // The device has closed: drops what waits here or is still on its way from the driver.
    void dropWhatWaitsAtTheClose();
    // Sizes the next portion by what msg cost the receivers (iNs).
    void adaptPortionBytes(const Message& msg, qint64 iNs);
    // Created on first use, in the thread that delivers (the one this object lives in).
    QTimer* waitingTimer();

    QList<Waiting> m_lWaiting;
    // Payload bytes the driver has handed over since the thread began; logged at a stop.
    qint64 m_iTakenIn = 0;
    // m_iTakenIn and m_uAppended when the rest of the stop running now was taken in.
    qint64 m_iRestTakenIn = 0;
    quint64 m_uRestEnd = 0;
    // How many entries have ever been appended to m_lWaiting: tells what came in after a given moment.
    quint64 m_uAppended = 0;
    QSet<const void*> m_holders;
    // Ends of the link in m_lWaiting, and whether the device is stopping: either lets what waits pass the holders.
    // While it stops, the stop hands the rest on in its own turns and nothing else delivers.
    int m_iEndsWaiting = 0;
    bool m_bStopping = false;
    // While the close takes in what is still on its way from the driver: it only waits, to be dropped.
    bool m_bClosing = false;
    // From the stop until the device starts again: what comes only waits, to be dropped, but what the stop's
    // hand-over takes in.
    bool m_bStopped = false;
    // From a cut by a stop's bound until the device starts again: a second stop hands nothing on either.
    bool m_bCut = false;
    QTimer* m_pWaitingTimer = nullptr;
    TurnBudget m_turn;
    qsizetype m_iPortionBytes = ReceivedPortions::s_iPortionBytes;
};
