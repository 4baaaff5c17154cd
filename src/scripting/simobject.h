// A simulated device as the rest of the program sees it: registered and wired like a device, with its script
// running in a worker thread.
#pragma once

#include "app/message.h"
#include "app/simobjectinterface.h"

#include <QObject>
#include <QString>

class Project;
class SimThread;

// A simulated device as the rest of the program sees it: registered like a device object, with the same
// signals toward the scene objects, while its script runs in the worker thread of its SimThread.
class SimObject : public QObject, public SimObjectInterface
{
    Q_OBJECT

public:
    SimObject(Project* pProject, const QString& strSettingsFile, const QString& strKey);
    ~SimObject() override;

    // The creator the project calls for each active simulation group.
    static QObject* create(Project* pProject, const QString& strSettingsFile, const QString& strKey);

    bool readSettings();
    void emitFormatedMessage(const QString& strPayload, const QString& strMetadata);

    Project* getProject() const override;
    CallbackHost* bindScriptHost(ConfigItem* pConfigItem) override;
    QString getErrorString() const override;
    QString getTitle() const override;

    Project* m_pProject = nullptr; // not owned
    QString m_strSettingsFile;
    QString m_strKey;
    int m_eSimType = 0;
    QString m_strTitle;
    QString m_strFileName;
    SimThread* m_pThread = nullptr; // owned
    bool m_bIsOpen = false;
    // Whether its simulation was last started or stopped since it was opened. A start of a started simulation, or a
    // stop of a stopped one, leaves it as it is: its script's start() or stop() runs once per change (a project's
    // Start after its devices were opened anew starts only the simulations that are new). A stop of one never
    // started still reaches it: it ends a call that sleeps.
    enum class Simulation : quint8 { Opened, Started, Stopped };
    Simulation m_eSimulation = Simulation::Opened;

Q_SIGNALS:
    void signalVCommand(Message mMsg);
    void signalVMessage(Message mMsg);
    void signalVResponse(Message mMsg);

public Q_SLOTS:
    bool open(const QString& strName) override;
    void close() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;
    void waitForStopCalls() override;
    void startRead();
    void stopRead();
    void pause();
    void sendMessage(Message mMsg);
    void slotCommandReceived(Message mMsg);
    void receiveMessage(Message mMsg);
    void slotResponseReceived(Message mMsg);

private:
    void stopThread();
    void reportDroppedWhileClosed();
    QString m_strError;
    quint64 m_uDroppedWhileClosed = 0; // what scene objects sent while it was not open
};
