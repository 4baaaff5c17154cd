// The process driver: a child program's standard streams as a link, read under the receive budget.
#pragma once

#include "devices/childoutputpipe.h"
#include "devices/comdevice.h"

#include <QProcess>

#include <sys/types.h>

// A child process as a link: what the program writes to its standard output and standard error is received
// (metadata "stdout" or "stderr"), and sent data goes to its standard input. The read loop polls the two output
// pipes, backing off to 5 ms while the program is silent. QProcess starts the program and carries its standard
// input; its output is read by our own code, at most s_iReadBound bytes per channel and step, and not at all while
// the receive budget says stop, so that a program writing faster than the receivers take is held up by the kernel.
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
    // Driver thread, after a stop: reads what the program had written when the device stopped, as far as the
    // receive budget lets it; true once all of it has been handed over. The device thread calls it again after
    // its receivers have made room.
    bool readRest();
    // What of that has not been read yet; read it only while the driver thread waits for a request.
    qsizetype restBytes() const { return m_iStdoutRest + m_iStderrRest; }

public Q_SLOTS:
    void slotClose() override;
    void slotStartDevice() override;
    void slotStopDevice() override;
    void slotStartSimulation() override;
    void slotStopSimulation() override;
    void slotStartRead(int iDelayMs) override;
    void slotStartRead() override;

public:
    // The largest message one read step hands over per channel.
    static constexpr qsizetype s_iReadBound = 64 * 1024;

    QProcess* m_pProcess = nullptr;
    QString m_strProgram;
    QString m_strParameters;
    QString m_strWorkingDir;

private:
    qsizetype readChannel(ChildOutputPipe& pipe, const QString& strMetadata, qsizetype iMaxBytes = s_iReadBound);
    bool readRestOf(ChildOutputPipe& pipe, qsizetype& iRest, const QString& strMetadata);
    void endProgram();

    ChildOutputPipe m_stdout;
    ChildOutputPipe m_stderr;
    // What waited in each pipe at the last stop and has not been read since.
    qsizetype m_iStdoutRest = 0;
    qsizetype m_iStderrRest = 0;
    // The process group the program leads (0: none known); it outlives the program while helpers remain in it.
    pid_t m_iProgramGroup = 0;
};
