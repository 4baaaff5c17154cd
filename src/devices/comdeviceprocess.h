#pragma once

#include "devices/comdevice.h"

#include <QProcess>

// A child process as a link: what the program writes to its standard output and standard error is received
// (metadata "stdout" or "stderr"), and sent data goes to its standard input. The read loop polls the process
// object, backing off to 5 ms while the program is silent.
class ComDeviceProcess : public ComDevice
{
    Q_OBJECT

public:
    ComDeviceProcess(ComThread* pThread, const QString& strSettingsFile, const QString& strKey);
    ~ComDeviceProcess() override;

    void readSettings() override;
    bool open(QIODevice::OpenMode eOpenMode) override;
    void close() override;
    void read() override;
    qint64 write(const QByteArray& baData, const QString& strMetadata) override;

public Q_SLOTS:
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;

public:
    QProcess* m_pProcess = nullptr;
    QString m_strProgram;
    QString m_strParameters;
    QString m_strWorkingDir;

private:
    void readChannel(QProcess::ProcessChannel eChannel, const QString& strMetadata);
};
