// The script interface to programs and files: running programs with their output bounded, and reading and
// writing files with bounded, never-blocking reads.
#include "scripting/script.h"

#include <QFileInfo>
#include <QJSEngine>
#include <QProcess>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

// ---- processes -------------------------------------------------------------------------------------------------

namespace {

// The last Script::s_iMaxProcessOutput bytes of a program's channel, and how many came before them.
class ProcessOutputTail
{
public:
    void append(const QByteArray& baData)
    {
        m_baTail += baData;
        // Trimmed once it has doubled: the copying stays linear in what the program writes.
        if (m_baTail.size() > 2 * Script::s_iMaxProcessOutput) {
            const qsizetype iDrop = m_baTail.size() - Script::s_iMaxProcessOutput;
            m_iDropped += iDrop;
            m_baTail.remove(0, iDrop);
        }
    }

    QString text()
    {
        if (m_baTail.size() > Script::s_iMaxProcessOutput) {
            const qsizetype iDrop = m_baTail.size() - Script::s_iMaxProcessOutput;
            m_iDropped += iDrop;
            m_baTail.remove(0, iDrop);
        }
        // The cut may fall inside a character or a line: the kept text starts at the next line.
        if (m_iDropped > 0) {
            const qsizetype iLineEnd = m_baTail.indexOf('\n');
            if (iLineEnd >= 0 && iLineEnd + 1 < m_baTail.size()) {
                m_iDropped += iLineEnd + 1;
                m_baTail.remove(0, iLineEnd + 1);
            }
            return QStringLiteral("[the first %1 bytes of the output are left out]\n").arg(m_iDropped)
                   + QString::fromUtf8(m_baTail);
        }
        return QString::fromUtf8(m_baTail);
    }

private:
    QByteArray m_baTail;
    qint64 m_iDropped = 0;
};

// A killed program ends at once; the wait only reaps it.
constexpr int kEndWaitMs = 1000;

// Ends a handle's running program with its process group (what it started in the background goes with it), as
// the devices end theirs. While QProcess has not reaped the program, its number is taken, and so is the group's:
// the signal cannot reach anybody else's. A program killed before it made its group is ended alone.
void endProgram(QProcess* pProcess)
{
    if (pProcess->state() == QProcess::NotRunning)
        return;
    const pid_t iGroup = pid_t(pProcess->processId());
    if (iGroup <= 0 || ::kill(-iGroup, SIGKILL) != 0)
        pProcess->kill();
    pProcess->waitForFinished(kEndWaitMs);
}

} // namespace

int Script::processOpen(QString strEcecutable, QString strWorkingDir)
{
    const QFileInfo program(strEcecutable);
    if (strEcecutable.isEmpty() || !program.exists()) {
        reportError(QStringLiteral("processOpen: strExecutable does not exist: %1").arg(strEcecutable));
        return -1;
    }
    if (!strWorkingDir.isEmpty() && !QFileInfo(strWorkingDir).isDir()) {
        reportError(QStringLiteral("processOpen: strWorkingDir does not exist: %1").arg(strWorkingDir));
        return -1;
    }
    ScriptProcess entry;
    entry.m_pProcess = new QProcess;
    // A group of its own, so that ending the program also ends what it started in the background.
    entry.m_pProcess->setChildProcessModifier([]() { ::setpgid(0, 0); });
    entry.m_strExecutable = strEcecutable;
    // The program the check found, never one of the search path.
    entry.m_strProgram = program.absoluteFilePath();
    entry.m_strWorkingDir = strWorkingDir.isEmpty() ? projectDir() : QFileInfo(strWorkingDir).absoluteFilePath();
    m_lProcesses.append(entry);
    return int(m_lProcesses.size() - 1);
}

bool Script::isValidProcess(int hProcess)
{
    if (hProcess >= 0 && hProcess < m_lProcesses.size())
        return true;
    reportError(QStringLiteral("Invalid process handle: %1").arg(hProcess));
    return false;
}

QString Script::commandLine(const ScriptProcess& process) const
{
    QString strLine = process.m_strExecutable;
    for (const QString& strParameter : process.m_lParameters)
        strLine += QLatin1Char(' ') + strParameter;
    return strLine;
}

void Script::processSetParameter(int hProcess, QString strParameter)
{
    if (isValidProcess(hProcess))
        m_lProcesses[hProcess].m_lParameters.append(strParameter);
}

bool Script::processExecute(int hProcess, QString strOutputPrefix)
{
    // Running the program is a wait: a call that is to end at its next one starts none.
    if (!isValidProcess(hProcess) || (m_iCallDepth > 0 && waitsEnd()))
        return false;
    const ScriptProcess entry = m_lProcesses.at(hProcess);
    QPointer<QProcess> pProcess = entry.m_pProcess;
    // The handle's program still runs (started attached): this run would wait for that one and run none.
    if (!mayStart(entry, QStringLiteral("processExecute")))
        return false;
    // An attached start before may have sent the output nowhere: this run traces it.
    pProcess->setStandardOutputFile(QString());
    pProcess->setStandardErrorFile(QString());
    pProcess->setWorkingDirectory(entry.m_strWorkingDir);
    pProcess->start(entry.m_strProgram, entry.m_lParameters, QIODevice::ReadWrite);
    bool bStarted = pProcess->waitForStarted(-1);
    // Read while the program runs, keeping only the last s_iMaxProcessOutput bytes of each channel: a program
    // that prints a lot neither fills the memory nor keeps the watchdog waiting for one huge conversion.
    ProcessOutputTail output;
    ProcessOutputTail error;
    // Events are processed while the program runs: a timer function may close the process meanwhile.
    while (bStarted && pProcess && pProcess->state() != QProcess::NotRunning && !pProcess->waitForFinished(10)
           && !QThread::currentThread()->isInterruptionRequested() && !waitsEnd()) {
        output.append(pProcess->readAllStandardOutput());
        error.append(pProcess->readAllStandardError());
        m_watchdog.restart();
        pumpEvents();
    }
    if (!pProcess)
        return false;
    // The call ends here (a command stopped it, its thread is to end): the program is the call's and ends with
    // it, as at a quit; the handle is free for the next run.
    if (bStarted && pProcess->state() != QProcess::NotRunning) {
        endProgram(pProcess);
        return false;
    }
    output.append(pProcess->readAllStandardOutput());
    error.append(pProcess->readAllStandardError());
    QString strOutput = output.text();
    QString strError = error.text();
    m_watchdog.restart();
    if (!strOutput.isEmpty())
        strOutput.chop(1);
    if (!strError.isEmpty())
        strError.chop(1);
    if (!strOutput.isEmpty())
        trace(strOutputPrefix + strOutput);
    if (!strError.isEmpty())
        trace(strOutputPrefix + strError);
    // A program that could not start counts as crashed; its exit code does not count.
    if (!bStarted || pProcess->exitStatus() != QProcess::NormalExit) {
        reportError(QStringLiteral("processExecute: Could not execute in: '%1': %2")
                        .arg(entry.m_strWorkingDir, commandLine(entry)));
        return false;
    }
    return true;
}

bool Script::mayStart(const ScriptProcess& entry, const QString& strCaller)
{
    if (entry.m_pProcess->state() == QProcess::NotRunning)
        return true;
    reportError(QStringLiteral("%1: Could not execute in: '%2': %3: its program still runs")
                    .arg(strCaller, entry.m_strWorkingDir, commandLine(entry)));
    return false;
}

bool Script::processStart(int hProcess, bool bStartDetached)
{
    if (!isValidProcess(hProcess))
        return false;
    const ScriptProcess& entry = m_lProcesses.at(hProcess);
    if (!bStartDetached) {
        // The handle's QProcess would refuse, and the program that runs is not this start's.
        if (!mayStart(entry, QStringLiteral("processStart")))
            return false;
        // Nobody reads an attached program's output: it would stall once a pipe is full.
        entry.m_pProcess->setStandardOutputFile(QProcess::nullDevice());
        entry.m_pProcess->setStandardErrorFile(QProcess::nullDevice());
        entry.m_pProcess->setWorkingDirectory(entry.m_strWorkingDir);
        entry.m_pProcess->start(entry.m_strProgram, entry.m_lParameters, QIODevice::ReadWrite);
        return true;
    }
    if (!QProcess::startDetached(entry.m_strProgram, entry.m_lParameters, entry.m_strWorkingDir)) {
        reportError(QStringLiteral("processStart: Could not execute in: '%1': %2")
                        .arg(entry.m_strWorkingDir, commandLine(entry)));
        return false;
    }
    return true;
}

void Script::processClose(int hProcess)
{
    if (hProcess < 0 || hProcess >= m_lProcesses.size()) {
        if (m_pEngine)
            m_pEngine->throwError(QStringLiteral("Invalid process handle: %1").arg(hProcess));
        return;
    }
    const ScriptProcess entry = m_lProcesses.takeAt(hProcess);
    endProgram(entry.m_pProcess);
    delete entry.m_pProcess;
}

void Script::processCloseAll()
{
    const QList<ScriptProcess> lProcesses = std::exchange(m_lProcesses, {});
    for (const ScriptProcess& entry : lProcesses) {
        endProgram(entry.m_pProcess);
        delete entry.m_pProcess;
    }
}

// ---- files -----------------------------------------------------------------------------------------------------

bool Script::fileExists(QString strFile)
{
    return QFileInfo::exists(strFile);
}

QJSValue Script::fileOpen(QString strFile, QString strMode)
{
    QIODevice::OpenMode mode = QIODevice::NotOpen;
    int iFlags = 0;
    if (strMode == QLatin1String("r")) {
        mode = QIODevice::ReadOnly;
        iFlags = O_RDONLY;
    } else if (strMode == QLatin1String("rw")) {
        mode = QIODevice::ReadWrite;
        iFlags = O_RDWR | O_CREAT;
    } else if (strMode == QLatin1String("w")) {
        mode = QIODevice::WriteOnly;
        iFlags = O_WRONLY | O_CREAT | O_TRUNC;
    }
    if (mode == QIODevice::NotOpen)
        return QJSValue(QJSValue::NullValue);
    // Never waits: a FIFO without a writer would block the open, one without a reader is refused, and reads
    // of a FIFO or device take what is there.
    const int fd = ::open(QFile::encodeName(strFile).constData(), iFlags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int iError = errno;
        const QFileInfo info(strFile);
        if (info.exists() && !info.isFile())
            reportError(QStringLiteral("fileOpen: %1 cannot be opened: %2")
                            .arg(strFile, iError == ENXIO ? QStringLiteral("nobody reads the other end")
                                                          : QString::fromLocal8Bit(std::strerror(iError))));
        return QJSValue(QJSValue::NullValue);
    }
    auto* pFile = new QFile(strFile);
    if (!pFile->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        delete pFile;
        return QJSValue(QJSValue::NullValue);
    }
    const qint64 iHandle = m_iNextFileHandle++;
    m_lFiles.append(ScriptFile{pFile, strFile, strMode, iHandle});
    return QJSValue(double(iHandle));
}

QFile* Script::file(const QJSValue& hFile) const
{
    if (!hFile.isNumber())
        return nullptr;
    const double dHandle = hFile.toNumber();
    for (const ScriptFile& entry : m_lFiles) {
        if (double(entry.m_iHandle) == dHandle)
            return entry.m_pFile;
    }
    return nullptr;
}

qulonglong Script::fileWrite(QJSValue hFile, QString strText)
{
    QFile* pFile = file(hFile);
    if (!pFile || !pFile->isWritable())
        return 0;
    pFile->seek(pFile->size());
    const qint64 iWritten = pFile->write(strText.toUtf8());
    pFile->flush();
    return iWritten < 0 ? 0 : qulonglong(iWritten);
}

namespace {

// One line of at most iMax bytes, line break included. Read in blocks: QFile's own line reading asks the system
// for one byte at a time, which on an endless source takes half a minute for 16 MiB.
QByteArray readLineBounded(QIODevice* pDevice, qint64 iMax)
{
    constexpr qint64 iBlock = 64 * 1024;
    QByteArray baLine;
    while (baLine.size() < iMax) {
        const QByteArray baAhead = pDevice->peek(qMin(iBlock, iMax - baLine.size()));
        if (baAhead.isEmpty())
            break;
        const qsizetype iEnd = baAhead.indexOf('\n');
        baLine += pDevice->read(iEnd < 0 ? baAhead.size() : iEnd + 1);
        if (iEnd >= 0)
            break;
    }
    return baLine;
}

// How many bytes the UTF-8 character cut at the end of baText still lacks; 0 when none is cut.
int missingUtf8Bytes(const QByteArray& baText)
{
    const qsizetype iSize = baText.size();
    for (qsizetype i = iSize - 1; i >= 0 && i >= iSize - 4; --i) {
        const auto c = quint8(baText.at(i));
        if ((c & 0xC0) == 0x80)
            continue;
        const int iLength = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
        return qMax(0, iLength - int(iSize - i));
    }
    return 0;
}

} // namespace

QString Script::fileRead(QJSValue hFile, qulonglong length)
{
    QFile* pFile = file(hFile);
    if (!pFile)
        return QString();
    // One call reads at most s_iMaxReadBytes: an endless source (/dev/zero) must not fill the memory.
    QByteArray baText = pFile->read(qint64(qMin<qulonglong>(length, qulonglong(s_iMaxReadBytes))));
    // The byte limit may cut a character: read on to its end.
    for (int iMissing = missingUtf8Bytes(baText); iMissing > 0; --iMissing) {
        char c = 0;
        if (!pFile->peek(&c, 1) || (quint8(c) & 0xC0) != 0x80)
            break;
        pFile->getChar(&c);
        baText.append(c);
    }
    return QString::fromUtf8(baText);
}

QString Script::fileReadLine(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    if (!pFile)
        return QString();
    // A line longer than the bound comes in portions; from a pipe or device in small ones, so that a script
    // reading an endless source line by line stays within the watchdog's reach.
    return QString::fromUtf8(readLineBounded(pFile, pFile->isSequential() ? s_iMaxStreamLineBytes : s_iMaxReadBytes));
}

bool Script::fileSeek(QJSValue hFile, qulonglong pos)
{
    QFile* pFile = file(hFile);
    return pFile && pos <= qulonglong(std::numeric_limits<qint64>::max()) && pFile->seek(qint64(pos));
}

bool Script::fileAtEnd(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    return pFile && pFile->atEnd();
}

qulonglong Script::fileSize(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    return pFile ? qulonglong(pFile->size()) : 0;
}

void Script::fileClose(QJSValue hFile)
{
    QFile* pFile = file(hFile);
    if (!pFile)
        return;
    for (qsizetype i = 0; i < m_lFiles.size(); ++i) {
        if (m_lFiles.at(i).m_pFile == pFile) {
            m_lFiles.removeAt(i);
            break;
        }
    }
    pFile->close();
    delete pFile;
}

void Script::fileCloseAll()
{
    const QList<ScriptFile> lFiles = std::exchange(m_lFiles, {});
    for (const ScriptFile& entry : lFiles) {
        entry.m_pFile->close();
        delete entry.m_pFile;
    }
}

bool Script::fileRemove(QString strFile)
{
    return QFile::remove(strFile);
}
