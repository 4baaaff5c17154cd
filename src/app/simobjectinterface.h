// What the thread-object registry and the scene objects need of a simulated device's worker-thread object.
#pragma once

#include <QtGlobal>

class CallbackHost;
class ConfigItem;
class Project;
class QString;

// What the thread-object registry and the scene objects need of the worker-thread object of a simulated
// device. The simulation object is a QObject that also implements this interface; the registry and the
// scene find it with a cross-cast from the QObject they hold.
class SimObjectInterface
{
public:
    virtual ~SimObjectInterface() = default;

    // Opens the simulation in its worker thread; false when there is no thread or it is open already.
    virtual bool open(const QString& strName) = 0;
    virtual void close() = 0;
    virtual void startDevice() = 0;
    virtual void stopDevice() = 0;
    virtual void startSimulation() = 0;
    virtual void stopSimulation() = 0;
    // Returns once the script's stop() of every stopSimulation() so far has returned, so that what it sends reaches
    // the devices before they stop. The event loop turns meanwhile; a quit bounds the stop() calls.
    virtual void waitForStopCalls() {}
    // Why the last open failed (the script file and the error text); empty after a successful open.
    virtual QString getErrorString() const = 0;
    // The title of the simulation's group, for reports.
    virtual QString getTitle() const = 0;
    // The project the simulation was created for.
    virtual Project* getProject() const = 0;
    // Hands pConfigItem to the script host of the simulation, so that its script can reach the scene object,
    // and returns that host; null when the simulation has no thread or no type, or its type is not a script.
    // The host must not use the object beyond the object's life.
    virtual CallbackHost* bindScriptHost(ConfigItem* pConfigItem) = 0;
};
