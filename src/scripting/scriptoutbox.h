// Where what a window's script sends waits until it leaves, after the call that sent it.
#pragma once

#include "app/message.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class SimThread;

// What a script host sends when its sends leave only after the call that sent them (the test and translator
// windows): kept in order and handed on from the event loop. A simulation the oldest message reached without room
// holds the rest back until it has room again; the GUI thread never waits for it. The memory stays bounded because
// the host's call waits in its own send, as in a sleep, while more than a budget waits here
// (Script::sendWaitingForRoom): at most a budget here and one in each simulation. That holds wherever the hand-on
// runs, also inside the events a call pumps while it waits within a device's or simulation's delivery: the hand-on
// is never that delivery. What still waits when the outbox goes is dropped, counted in one line.
class ScriptOutbox : public QObject
{
    Q_OBJECT

public:
    enum class Kind : quint8 { Command, Message, Response };
    // Sends one message on, along its owner's lines.
    using Send = std::function<void(Kind, const Message&)>;

    explicit ScriptOutbox(Send fnSend, QObject* pParent = nullptr);
    ~ScriptOutbox() override;

    void append(Kind eKind, const Message& mMsg);

    // More than a budget waits: a call that sends waits for room.
    bool full() const;
    // Room as a held device gets it back: half the budget is free.
    bool hasRoom() const;
    // The messages are being handed on further down the stack: a call that waits here would wait for ever.
    bool isHandingOn() const { return m_bHandingOn; }
    // The simulations the oldest message waits for; none have room.
    QList<QPointer<SimThread>> waitsFor() const;
    qsizetype waiting() const { return m_lWaiting.size(); }

private:
    void schedule();
    void handOn();

    // How long one turn of the event loop hands on before the outbox queues itself behind what came meanwhile.
    static constexpr qint64 s_iSliceNs = 5000000;
    struct Outgoing
    {
        Kind eKind = Kind::Message;
        Message msg;
        qint64 iCost = 0;
    };
    Send m_fnSend;
    QList<Outgoing> m_lWaiting;
    qint64 m_iCost = 0;
    // The simulations the last message handed on reached without room: the next waits until they have it.
    QList<QPointer<SimThread>> m_lFull;
    bool m_bScheduled = false;
    bool m_bWaitsForRoom = false;
    bool m_bHandingOn = false;
};
