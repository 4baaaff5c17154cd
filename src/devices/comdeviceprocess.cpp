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

// Holding back what waits in the pipes would hold up nobody any more: it is read as a stop's rest is. Only what
// waits now: a helper the program left behind may keep writing, and it is read as before, under the budget.
void ComDeviceProcess::programFinished()
{
    qDebug().noquote() << QStringLiteral("ComDeviceProcess::programFinished:") << m_strProgram;
    noteRest();
    readRest();
    Q_EMIT signalLinkEnded();
}

void ComDeviceProcess::noteRest()
{
    m_iStdoutRest = m_stdout.available();
    m_iStderrRest = m_stderr.available();
}

bool ComDeviceProcess::readRest()
{
    const bool bStdoutDone = readRestOf(m_stdout, m_iStdoutRest, QStringLiteral("stdout"));
    const bool bStderrDone = readRestOf(m_stderr, m_iStderrRest, QStringLiteral("stderr"));
    return bStdoutDone && bStderrDone;
}

// Only as much as waited at the stop: a program that goes on writing cannot keep the stop waiting.
bool ComDeviceProcess::readRestOf(ChildOutputPipe& pipe, qsizetype& iRest, const QString& strMetadata)
{
    while (iRest > 0 && pipe.isOpen()) {
        // Past the receive budget: the rest is bounded by what waited at the stop, and holding it back for a
        // receiver that holds the device would make the others wait for that receiver.
        const qsizetype iRead = readChannel(pipe, strMetadata, qMin(iRest, s_iReadBound), true);
        if (iRead == 0)
            break;
        iRest -= iRead;
    }
    // Gone with the output's end, or read meanwhile by the read loop.
    if (!pipe.isOpen() || pipe.available() == 0)
        iRest = 0;
    return iRest <= 0;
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
