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
    // At a stop: the rest of an output that has ended; nothing of an open one.
    void handOverTakenIn() override;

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
    // bWhateverWaits: past the receive budget, for the rest of a channel whose writers have all gone.
    qsizetype readChannel(ChildOutputPipe& pipe, const QString& strMetadata, qsizetype iMaxBytes = s_iReadBound,
                          bool bWhateverWaits = false);
    void endProgram();
    void programFinished();
    // Reads the channels whose writers have all gone to their end; once both have ended, the link has.
    void endOfOutput();
    void readEndedChannel(ChildOutputPipe& pipe, const QString& strMetadata);

    ChildOutputPipe m_stdout;
    ChildOutputPipe m_stderr;
    // Both output channels have ended and the receivers have been told.
    bool m_bOutputEnded = false;
    // The process group the program leads (0: none known); it outlives the program while helpers remain in it.
    pid_t m_iProgramGroup = 0;
};
