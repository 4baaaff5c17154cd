// The scene object's connections: to its targets on the scene, and to and from its device or simulation thread
// object while the project is connected.
#include "scene/configitem.h"

#include "app/handedover.h"
#include "app/simobjectinterface.h"
#include "app/threadobjecthandle.h"
#include "scene/callbackhost.h"

#include <QThread>

namespace {

// Kinds bound to a device or simulation thread object: they receive from it, and most also send to it.
bool receivesFromDevice(item_t eType)
{
    return eType == IT_COMOBJECT || eType == IT_SIMOBJECT || eType == IT_OPTOLYZER || eType == IT_TELMCAN
           || eType == IT_AUDIO;
}

bool sendsToDevice(item_t eType)
{
    return eType == IT_COMOBJECT || eType == IT_SIMOBJECT || eType == IT_OPTOLYZER || eType == IT_TELMCAN;
}

bool hasSlot(const QObject* pObject, const char* pszSignature)
{
    return pObject->metaObject()->indexOfSlot(pszSignature) >= 0;
}

} // namespace

// ---- wiring ----------------------------------------------------------------------------------------------------

void ConfigItem::connectTargets()
{
    if (!m_bActive || !m_plItems)
        return;
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        for (ConfigItem* pItem : std::as_const(*m_plItems)) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            if (!entry.bActive || !pItem->m_bActive || pItem->m_strSettingsKey == m_strSettingsKey)
                continue;
            connect(this, "2signalHCommand(Message)", pItem, "1receiveCommand(Message)");
            connect(this, "2signalHMessage(Message)", pItem, "1receiveMessage(Message)");
            connect(pItem, "2signalHResponse(Message)", this, "1receiveResponse(Message)");
        }
    }
}

// Also when the object was made inactive after it was wired: its connections must not outlive the project's.
void ConfigItem::disconnectTargets()
{
    if (!m_plItems)
        return;
    for (const TargetEntry& entry : std::as_const(m_lTargetEntries)) {
        for (ConfigItem* pItem : std::as_const(*m_plItems)) {
            if (pItem->m_strSettingsKey != entry.strKey)
                continue;
            disconnect(this, "2signalHCommand(Message)", pItem, "1receiveCommand(Message)");
            disconnect(this, "2signalHMessage(Message)", pItem, "1receiveMessage(Message)");
            disconnect(pItem, "2signalHResponse(Message)", this, "1receiveResponse(Message)");
        }
    }
}

void ConfigItem::connectSignalFromDevice()
{
    if (!m_bActive || !receivesFromDevice(m_eItemType) || m_pThreadObject)
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    connect(pObject, "2signalVCommand(Message)", this, "1processCommand(Message)");
    connect(pObject, "2signalVMessage(Message)", this, "1processMessage(Message)");
    connect(pObject, "2signalVResponse(Message)", this, "1processResponse(Message)");
    if (auto* pSimObject = dynamic_cast<SimObjectInterface*>(pObject))
        m_pSimTypeScript = pSimObject->bindScriptHost(this);
    m_pThreadObject = pObject;
    // The use is counted on this object's own record, so that objects of other projects bound to the same
    // device by name keep counts of their own.
    if (ThreadObjectHandle* pHandle = ThreadObjectHandle::getObjectHandle(pObject)) {
        ++pHandle->m_iUsageCount;
        qDebug().noquote() << QStringLiteral("ConfigItem::connectSignalFromDevice: new usage count of ThreadObject =")
                           << pHandle->m_iUsageCount;
    }
}

void ConfigItem::connectSignalToDevice()
{
    if (!m_bActive || !sendsToDevice(m_eItemType))
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItem::connectSignalToDevice: connecting the ThreadObject ")
                              + m_strDeviceName;
    // A simulation takes no commands; asking first spares the refused connection its warning.
    if (hasSlot(pObject, "sendCommand(Message)"))
        connect(this, "2signalVCommand(Message)", pObject, "1sendCommand(Message)");
    connect(this, "2signalVMessage(Message)", pObject, "1sendMessage(Message)");
    // Responses travel down to the device as messages.
    connect(this, "2signalVResponse(Message)", pObject, "1sendMessage(Message)");
}

void ConfigItem::disconnectSignalToDevice()
{
    if (!sendsToDevice(m_eItemType))
        return;
    QObject* pObject = ThreadObjectHandle::getObject(m_pProject, m_strItemName);
    if (!pObject)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalToDevice: disconnecting the ThreadObject")
                       << static_cast<const void*>(pObject) << m_strDeviceName;
    if (hasSlot(pObject, "sendCommand(Message)"))
        disconnect(this, "2signalVCommand(Message)", pObject, "1sendCommand(Message)");
    disconnect(this, "2signalVMessage(Message)", pObject, "1sendMessage(Message)");
    disconnect(this, "2signalVResponse(Message)", pObject, "1sendMessage(Message)");
}

// Undoes what connectSignalFromDevice did, also when the object was made inactive in between.
void ConfigItem::disconnectSignalFromDevice()
{
    QObject* pObject = m_pThreadObject;
    if (!pObject) {
        m_pSimTypeScript = nullptr;
        return;
    }
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalFromDevice: disconnecting the ThreadObject")
                       << static_cast<const void*>(pObject) << m_strDeviceName;
    disconnect(pObject, "2signalVCommand(Message)", this, "1processCommand(Message)");
    disconnect(pObject, "2signalVMessage(Message)", this, "1processMessage(Message)");
    disconnect(pObject, "2signalVResponse(Message)", this, "1processResponse(Message)");
    releaseThreadObjectUse();
}

void ConfigItem::releaseThreadObjectUse()
{
    // The simulation's script host may go when the simulation is closed.
    m_pSimTypeScript = nullptr;
    QObject* pObject = std::exchange(m_pThreadObject, nullptr);
    ThreadObjectHandle* pHandle = ThreadObjectHandle::getObjectHandle(pObject);
    if (!pHandle)
        return;
    if (pHandle->m_iUsageCount > 0)
        --pHandle->m_iUsageCount;
    qDebug().noquote() << QStringLiteral("ConfigItem::disconnectSignalFromDevice: new usage count of ThreadObject =")
                       << pHandle->m_iUsageCount;
}

CallbackHost* ConfigItem::simulationHost() const
{
    return m_pThreadObject ? m_pSimTypeScript : nullptr;
}

// A simulation's script calls an object's slots from its worker thread: the call is carried into the object's
// thread, queued, and the worker never waits for it.
bool ConfigItem::hopToOwnThread(std::function<void()> fnCall)
{
    if (QThread::currentThread() == thread())
        return false;
    invokeHandedOver(this, std::move(fnCall));
    return true;
}
