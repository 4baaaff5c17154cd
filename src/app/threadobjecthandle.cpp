// Passes the run controls on to the device or simulation object of a record, and finds records by project,
// name, device or object.
#include "app/threadobjecthandle.h"

#include "app/simobjectinterface.h"
#include "devices/comobject.h"

#include <QDebug>

// The registry the static look-ups scan from the front, so when several records match, the
// earliest one wins; its records point at objects they do not own.
QList<ThreadObjectHandle> g_lThreadObjectHandles;

// Only stores the names; open() refuses to run until the settings file and the item name are both
// non-empty.
void ThreadObjectHandle::setNames(const QString& strSettingsFile, const QString& strItemName,
                                  const QString& strDeviceName)
{
    m_strSettingsFile = strSettingsFile;
    m_strItemName = strItemName;
    m_strDeviceName = strDeviceName;
}

// Null when the record holds no object or an object that is not a ComObject; every forwarding
// method below tries this kind first.
ComObject* ThreadObjectHandle::comObject() const
{
    return qobject_cast<ComObject*>(m_pObject);
}

// A dynamic_cast across from QObject to the interface; null when there is no object or the object
// does not implement the interface.
SimObjectInterface* ThreadObjectHandle::simObject() const
{
    return dynamic_cast<SimObjectInterface*>(m_pObject);
}

// Device before simulation: an object of neither kind makes open() return false without calling
// anything.
bool ThreadObjectHandle::open()
{
    if (!m_pObject || m_strSettingsFile.isEmpty() || m_strItemName.isEmpty())
        return false;
    if (ComObject* pComObject = comObject())
        return pComObject->open(m_strItemName);
    if (SimObjectInterface* pSimObject = simObject())
        return pSimObject->open(m_strItemName);
    return false;
}

// Same order as open(); with no object, or one of neither kind, nothing happens, and the same
// holds for the start and stop calls below.
void ThreadObjectHandle::close()
{
    if (ComObject* pComObject = comObject())
        pComObject->close();
    else if (SimObjectInterface* pSimObject = simObject())
        pSimObject->close();
}

void ThreadObjectHandle::startDevice()
{
    if (ComObject* pComObject = comObject())
        pComObject->startDevice();
    else if (SimObjectInterface* pSimObject = simObject())
        pSimObject->startDevice();
}

void ThreadObjectHandle::stopDevice()
{
    if (ComObject* pComObject = comObject())
        pComObject->stopDevice();
    else if (SimObjectInterface* pSimObject = simObject())
        pSimObject->stopDevice();
}

void ThreadObjectHandle::startSimulation()
{
    if (ComObject* pComObject = comObject())
        pComObject->startSimulation();
    else if (SimObjectInterface* pSimObject = simObject())
        pSimObject->startSimulation();
}

void ThreadObjectHandle::stopSimulation()
{
    if (ComObject* pComObject = comObject())
        pComObject->stopSimulation();
    else if (SimObjectInterface* pSimObject = simObject())
        pSimObject->stopSimulation();
}

// On return the registry may have changed, so a record reached through a pointer is to be looked
// up again before further use.
void ThreadObjectHandle::waitForStopCalls()
{
    if (SimObjectInterface* pSimObject = simObject())
        pSimObject->waitForStopCalls();
}

// The device's text first, then the simulation's; no object gives an empty string.
QString ThreadObjectHandle::getErrorString() const
{
    if (const ComObject* pComObject = comObject())
        return pComObject->getErrorString();
    const SimObjectInterface* pSimObject = simObject();
    return pSimObject ? pSimObject->getErrorString() : QString();
}

Project* ThreadObjectHandle::getProject() const
{
    const SimObjectInterface* pSimObject = simObject();
    return pSimObject ? pSimObject->getProject() : nullptr;
}

ComThread* ThreadObjectHandle::comThread() const
{
    const ComObject* pComObject = comObject();
    return pComObject ? pComObject->m_pThread : nullptr;
}

// False for a simulation, for a device object without a thread, and for one that runs in a thread
// it shares with another device object.
bool ThreadObjectHandle::ownsThread() const
{
    const ComObject* pComObject = comObject();
    return pComObject && pComObject->m_pThread && !pComObject->m_bSharedThread;
}

// Both the project and the name must match; a record of another project with the same item name is
// passed over.
QObject* ThreadObjectHandle::getObject(Project* pProject, const QString& strItemName)
{
    if (!pProject || strItemName.isEmpty())
        return nullptr;
    for (const ThreadObjectHandle& handle : std::as_const(g_lThreadObjectHandles)) {
        if (handle.m_pProject == pProject && handle.m_strItemName == strItemName)
            return handle.m_pObject;
    }
    return nullptr;
}

// Not filtered by project: the first record with that device name answers, whichever project it
// belongs to.
QObject* ThreadObjectHandle::getObjectByDeviceName(const QString& strDeviceName)
{
    if (strDeviceName.isEmpty())
        return nullptr;
    for (const ThreadObjectHandle& handle : std::as_const(g_lThreadObjectHandles)) {
        if (handle.m_strDeviceName == strDeviceName)
            return handle.m_pObject;
    }
    return nullptr;
}

// Like getObjectByDeviceName, but yields the record itself and logs a miss; the pointer stays
// valid only until the registry next changes.
ThreadObjectHandle* ThreadObjectHandle::getDeviceHandle(const QString& strDeviceName)
{
    if (strDeviceName.isEmpty())
        return nullptr;
    for (ThreadObjectHandle& handle : g_lThreadObjectHandles) {
        if (handle.m_strDeviceName == strDeviceName)
            return &handle;
    }
    qDebug().noquote() << QStringLiteral("ThreadObjectHandle::getDeviceHandle: not found strDeviceName=")
                              + strDeviceName;
    return nullptr;
}

ThreadObjectHandle* ThreadObjectHandle::getObjectHandle(const QObject* pObject)
{
    if (!pObject)
        return nullptr;
    for (ThreadObjectHandle& handle : g_lThreadObjectHandles) {
        if (handle.m_pObject == pObject)
            return &handle;
    }
    return nullptr;
}

// A simulation record has no device thread and so never matches; a process device is never offered
// for sharing either.
ThreadObjectHandle* ThreadObjectHandle::getShareableDevice(const QString& strDeviceName)
{
    if (strDeviceName.isEmpty())
        return nullptr;
    for (ThreadObjectHandle& handle : g_lThreadObjectHandles) {
        if (handle.m_strDeviceName == strDeviceName && handle.m_eDeviceType != DT_PROCESS && handle.comThread())
            return &handle;
    }
    return nullptr;
}
