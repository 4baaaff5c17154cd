// Starts the program, reads its standard output and error in bounded steps with a back-off while it is
// silent, writes to its standard input, and ends it on close.
#include "devices/comdeviceprocess.h"

#include "app/settings.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>

#include <utility>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

constexpr int kStartTimeoutMs = 30000;
// A killed child ends at once; the wait only reaps it, so that no zombie and no warning remain.
constexpr int kKillTimeoutMs = 5000;
constexpr int kMaxIdleIntervalMs = 5;

} // namespace

ComDeviceProcess::ComDeviceProcess(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
{
    m_iReadInterval = -1;
    readSettings();
}

ComDeviceProcess::~ComDeviceProcess()
{
    close();
}

void ComDeviceProcess::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_strProgram = settings.value(QStringLiteral("DeviceName")).toString();
    m_strDevice = m_strProgram;
    m_strParameters = settings.value(QStringLiteral("Parameters")).toString();
    m_strWorkingDir = settings.value(QStringLiteral("WorkingDir")).toString();
    settings.endGroup();
}

bool ComDeviceProcess::open(QIODevice::OpenMode eOpenMode)
{
    Q_UNUSED(eOpenMode);
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::open:") << m_strDevice;
    // An "open" command on a running device would otherwise leave the old child running out of reach.
    if (m_pProcess)
        close();
    // No shell and no quoting: each blank-separated word is one argument.
    const QStringList lArguments = m_strParameters.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    m_pProcess = new QProcess(this);
    // QProcess would drain the output into a buffer of its own without bound; the child writes into our pipes
    // instead, put in place of its fd 1 and 2 between fork and exec.
    if (!m_stdout.create() || !m_stderr.create()) {
        m_strError = QStringLiteral("No pipe for the output of %1").arg(m_strProgram);
        qDebug().noquote() << QStringLiteral("ComDeviceProcess::open:") << m_strError;
        return false;
    }
    m_pProcess->setProcessChannelMode(QProcess::ForwardedChannels);
    const int iStdout = m_stdout.writeEnd();
    const int iStderr = m_stderr.writeEnd();
    // A group of its own, so that closing the device also ends what the program started in the background.
    m_pProcess->setChildProcessModifier([iStdout, iStderr]() {
        ::setpgid(0, 0);
        ::dup2(iStdout, STDOUT_FILENO);
        ::dup2(iStderr, STDERR_FILENO);
    });
    const QString strWorkingDir = m_strWorkingDir.isEmpty() ? m_dirProjectPath.absolutePath() : m_strWorkingDir;
    m_pProcess->setWorkingDirectory(strWorkingDir);
    // Resolved against the working directory, never searched on the PATH.
    if (QDir::isRelativePath(m_strProgram))
        m_strProgram = strWorkingDir + QLatin1Char('/') + m_strProgram;
    connect(m_pProcess, &QProcess::finished, this, &ComDeviceProcess::programFinished);
    m_bOutputEnded = false;
    m_pProcess->start(m_strProgram, lArguments, QIODevice::ReadWrite);
    // The child has its copies now; with ours closed, the output ends when the child's writers are gone.
    m_stdout.closeWriteEnd();
    m_stderr.closeWriteEnd();
    m_bIsOpen = m_pProcess->waitForStarted(kStartTimeoutMs);
    if (m_bIsOpen)
        m_iProgramGroup = pid_t(m_pProcess->processId());
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::startDevice: try to open ") + m_strProgram
                       << lArguments;
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::startDevice: working dir ")
                              + m_pProcess->workingDirectory();
    return m_bIsOpen;
}

void ComDeviceProcess::close()
{
    if (m_pProcess) {
        // Killed on purpose: nothing is to be handed over any more.
        disconnect(m_pProcess, &QProcess::finished, this, &ComDeviceProcess::programFinished);
        endProgram();
        delete m_pProcess;
        m_pProcess = nullptr;
    }
    m_stdout.close();
    m_stderr.close();
    m_bIsOpen = false;
}

// The program and everything of its group (helpers it started in the background, also once the program itself
// has ended) are killed at once. A helper that left the group on purpose is left alone.
void ComDeviceProcess::endProgram()
{
    const pid_t iGroup = std::exchange(m_iProgramGroup, 0);
    const bool bRunning = m_pProcess->state() != QProcess::NotRunning;
    // The group's number is the program's, taken as long as the program or anything of its group lives; once all
    // have gone the signal finds no group (numbers are given out again only after all others have been used).
    // Without a group of its own, the program alone.
    if ((iGroup <= 0 || ::kill(-iGroup, SIGKILL) != 0) && bRunning)
        m_pProcess->kill();
    if (m_pProcess->state() != QProcess::NotRunning)
        m_pProcess->waitForFinished(kKillTimeoutMs);
}

void ComDeviceProcess::read()
{
    if (!m_pProcess)
        return;
    if (m_iReadInterval < kMaxIdleIntervalMs)
        ++m_iReadInterval;
    readChannel(m_stdout, QStringLiteral("stdout"));
    readChannel(m_stderr, QStringLiteral("stderr"));
    endOfOutput();
}

// One bounded read: what the step does not take stays in the pipe, and a full pipe holds the child up. Returns how
// many bytes it handed over.
qsizetype ComDeviceProcess::readChannel(ChildOutputPipe& pipe, const QString& strMetadata, qsizetype iMaxBytes,
                                         bool bWhateverWaits)
{
    if (!pipe.isOpen() || !(bWhateverWaits || mayReadStream()))
        return 0;
    const QByteArray baData = pipe.read(iMaxBytes);
    if (baData.isEmpty())
        return 0;
    deliverReceived(Message(QString(), QString(), QDateTime::currentDateTime(), baData, strMetadata));
    m_iReadInterval = 0;
    return baData.size();
}

// The program's end is not the link's: a helper it started may keep its output open and go on writing, and a
// character or line it is in the middle of must not be cut there. The link ends with the output (endOfOutput).
void ComDeviceProcess::programFinished()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::programFinished:") << m_strProgram;
    endOfOutput();
}

// A channel whose writers have all gone (the program and every helper that kept it) holds no more than its pipe
// held at that moment (64 KiB by default, at most the system's pipe-max-size), and nobody is left to slow: it is
// read to its end past the receive budget, also while a receiver holds the device. Once both channels have ended
// the link has, after what they delivered.
void ComDeviceProcess::endOfOutput()
{
    if (m_bOutputEnded || !m_pProcess)
        return;
    readEndedChannel(m_stdout, QStringLiteral("stdout"));
    readEndedChannel(m_stderr, QStringLiteral("stderr"));
    if (m_stdout.isOpen() || m_stderr.isOpen())
        return;
    m_bOutputEnded = true;
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::endOfOutput:") << m_strProgram;
    Q_EMIT signalLinkEnded();
}

void ComDeviceProcess::readEndedChannel(ChildOutputPipe& pipe, const QString& strMetadata)
{
    if (!pipe.isOpen() || !pipe.writersGone())
        return;
    while (readChannel(pipe, strMetadata, s_iReadBound, true) > 0) {
    }
}

// A stop with the output still open hands over nothing of the pipes: what waits there has not been received.
void ComDeviceProcess::handOverTakenIn()
{
    endOfOutput();
}

qint64 ComDeviceProcess::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    if (!m_pProcess || !m_pProcess->isOpen())
        return 0;
    return m_pProcess->write(baData);
}

void ComDeviceProcess::slotClose()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotClose");
    close();
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotClose: finished");
    completeRequest();
}

void ComDeviceProcess::slotStartDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotStartDevice");
    ComDevice::slotStartRead(1);
}

void ComDeviceProcess::slotStopDevice()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotStopDevice");
    requestStop();
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotStopDevice: finished");
}

void ComDeviceProcess::slotStartSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotStartSimulation");
}

void ComDeviceProcess::slotStopSimulation()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::slotStopSimulation");
}

void ComDeviceProcess::slotStartRead(int iDelayMs)
{
    Q_UNUSED(iDelayMs);
    ComDevice::slotStartRead(0);
}

void ComDeviceProcess::slotStartRead()
{
    ComDevice::slotStartRead(0);
}
