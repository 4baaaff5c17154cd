// One record of the registry of open device and simulation objects, which run in their own threads; it lets
// callers treat both kinds alike.
#pragma once

#include <QList>
#include <QString>

class ComObject;
class ComThread;
class Project;
class QObject;
class SimObjectInterface;

// A record of the registry of open device and simulation thread objects (g_lThreadObjectHandles), one per open
// device object or simulation object of any open project. It fronts the object so that callers need not tell
// the two kinds apart. The record does not own its object: the project explorer closes and deletes it when it
// removes the record.
//
// Records are values and move when the registry changes: a pointer to one is used at once and never kept.
class ThreadObjectHandle
{
public:
    ThreadObjectHandle() = default;
    ThreadObjectHandle(const ThreadObjectHandle&) = default;
    ThreadObjectHandle& operator=(const ThreadObjectHandle&) = default;
    virtual ~ThreadObjectHandle() = default;

    void setNames(const QString& strSettingsFile, const QString& strItemName, const QString& strDeviceName);
    // False without an object or with an empty settings file or item name; else the object's open under the
    // item name.
    bool open();
    // A simulation's close and stop turn the event loop until its script has returned (SimThread).
    void close();
    void startDevice();
    void stopDevice();
    void startSimulation();
    void stopSimulation();
    // A simulation: returns once the stop() it was asked for has returned; nothing for a device. The event loop
    // turns meanwhile, and other projects' commands may change the registry.
    void waitForStopCalls();
    // The device or simulation object's error text; empty for anything else.
    QString getErrorString() const;
    // The project a simulation object was created for; null for a device object.
    Project* getProject() const;

    ComObject* comObject() const;
    SimObjectInterface* simObject() const;
    // The worker thread of a device object; null for a simulation. Records with the same thread are one device.
    ComThread* comThread() const;
    // Whether the object is a device object that owns its worker thread (it did not take another's).
    bool ownsThread() const;

    // The object of the first record of pProject with the item name (case-sensitive); null for a null project
    // or an empty name.
    static QObject* getObject(Project* pProject, const QString& strItemName);
    static QObject* getObjectByDeviceName(const QString& strDeviceName);
    static ThreadObjectHandle* getDeviceHandle(const QString& strDeviceName);
    // The record of pObject; null when no record holds it.
    static ThreadObjectHandle* getObjectHandle(const QObject* pObject);
    // The first record of a device object whose thread a new device group of that name may share: same device
    // name, not a process device, and a thread to share. An empty name names no device: null.
    static ThreadObjectHandle* getShareableDevice(const QString& strDeviceName);

    Project* m_pProject = nullptr; // not owned
    QString m_strSettingsFile;
    QString m_strItemName;
    QString m_strDeviceName;
    int m_eDeviceType = 0;
    QObject* m_pObject = nullptr; // not owned
    int m_iUsageCount = 0;
};

// Lives for the whole run; its records are destroyed at exit without deleting their objects.
extern QList<ThreadObjectHandle> g_lThreadObjectHandles;
