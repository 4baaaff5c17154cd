// Keeps what a window's script sent in order and hands it on from the event loop, as its receivers have room.
#include "scripting/scriptoutbox.h"

#include "devices/receivebudget.h"
#include "scripting/simthread.h"

#include <QDebug>
#include <QElapsedTimer>

ScriptOutbox::ScriptOutbox(Send fnSend, QObject* pParent)
    : QObject(pParent)
    , m_fnSend(std::move(fnSend))
{
}

ScriptOutbox::~ScriptOutbox()
{
    if (m_lWaiting.isEmpty())
        return;
    qWarning().noquote() << QStringLiteral("ScriptOutbox:") << m_lWaiting.constFirst().msg.m_strSource
                         << QStringLiteral("%1 messages dropped: the script's window closed before they were sent")
                                .arg(m_lWaiting.size());
}

void ScriptOutbox::append(Kind eKind, const Message& mMsg)
{
    const qint64 iCost = ReceiveBudget::costOf(mMsg);
    m_lWaiting.append(Outgoing{eKind, mMsg, iCost});
    m_iCost += iCost;
    schedule();
}

bool ScriptOutbox::full() const
{
    return m_iCost > ReceiveBudget::s_iDefaultLimit;
}

bool ScriptOutbox::hasRoom() const
{
    return m_iCost * 2 <= ReceiveBudget::s_iDefaultLimit;
}

QList<QPointer<SimThread>> ScriptOutbox::waitsFor() const
{
    return m_bWaitsForRoom ? m_lFull : QList<QPointer<SimThread>>();
}

void ScriptOutbox::schedule()
{
    // A hand-on under way takes what comes meanwhile; one that waits for room is woken by the room.
    if (m_bScheduled || m_bWaitsForRoom || m_bHandingOn)
        return;
    m_bScheduled = true;
    QMetaObject::invokeMethod(this, &ScriptOutbox::handOn, Qt::QueuedConnection);
}

void ScriptOutbox::handOn()
{
    m_bScheduled = false;
    if (m_bHandingOn)
        return;
    // A receiver may close the window, and this outbox with it.
    const QPointer<ScriptOutbox> pSelf(this);
    m_bHandingOn = true;
    QElapsedTimer clock;
    clock.start();
    while (!m_lWaiting.isEmpty()) {
        if (!SimThread::haveRoom(m_lFull)) {
            m_bWaitsForRoom = true;
            SimThread::whenRoom(m_lFull, this, [this]() {
                m_bWaitsForRoom = false;
                schedule();
            });
            break;
        }
        if (clock.nsecsElapsed() >= s_iSliceNs) {
            m_bHandingOn = false;
            schedule();
            return;
        }
        const Outgoing outgoing = m_lWaiting.takeFirst();
        m_iCost -= outgoing.iCost;
        // A simulation without room takes it all the same, one past its bound; the next message waits for it.
        QList<QPointer<SimThread>> lFull =
            SimThread::handOnNotingFull([this, &outgoing]() { m_fnSend(outgoing.eKind, outgoing.msg); });
        if (!pSelf)
            return;
        m_lFull = std::move(lFull);
    }
    m_bHandingOn = false;
}
