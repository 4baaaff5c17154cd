// Formats log lines with a cached time stamp and writes each one whole, so that lines of different threads
// never mix.
#include "app/messagehandler.h"

#include "app/globals.h"
#include "app/timestampformatter.h"

#include <cerrno>
#include <cstdio>
#include <mutex>

#include <unistd.h>

QByteArray formatLogLine(const QDateTime& tTime, const QString& strMessage)
{
    QByteArray baLine = tTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz ")).toLatin1();
    baLine += strMessage.toLatin1();
    baLine += '\n';
    return baLine;
}

namespace {

// Guards the log stream against being closed while another thread writes a line into it.
std::mutex s_logFileMutex;

// The same line for the current moment: a daemon writes one information line per message it shows, so the
// calendar is asked once per second only. The kept second is thread-local and trivially destructible, so that
// lines logged while a thread (or the program) ends still find it.
QByteArray currentLogLine(const QString& strMessage)
{
    thread_local TimeStampFormatter::LocalCache cache;
    QByteArray baLine;
    baLine.reserve(32 + strMessage.size());
    TimeStampFormatter::appendLocal(baLine, QDateTime::currentMSecsSinceEpoch(), cache);
    baLine += ' ';
    const qsizetype iOld = baLine.size();
    baLine.resize(iOld + strMessage.size() + 1);
    char* p = baLine.data() + iOld;
    // Latin-1 as QString::toLatin1 writes it: what does not fit becomes '?'.
    for (const QChar c : strMessage)
        *p++ = c.unicode() < 0x100 ? char(c.unicode()) : '?';
    *p = '\n';
    return baLine;
}

// One write per line, straight to the stream's descriptor under the stream's lock: lines of different threads
// never mix, and no copy through the stream's buffer is made. What others left in that buffer goes first.
void writeLine(FILE* pStream, const QByteArray& baLine)
{
    ::flockfile(pStream);
    std::fflush(pStream);
    const int iFd = ::fileno(pStream);
    const char* p = baLine.constData();
    qsizetype iLeft = baLine.size();
    while (iFd >= 0 && iLeft > 0) {
        const ssize_t iWritten = ::write(iFd, p, size_t(iLeft));
        if (iWritten < 0 && errno == EINTR)
            continue;
        if (iWritten <= 0)
            break;
        p += iWritten;
        iLeft -= iWritten;
    }
    ::funlockfile(pStream);
}

} // namespace

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    Q_UNUSED(context);
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
    case QtInfoMsg:
        // Written even when no log file could be opened: these lines are the program's own reports.
        writeLine(stdout, currentLogLine(strMessage));
        break;
    case QtDebugMsg:
    case QtWarningMsg:
        if (g_pLogFile && !g_bNoDebugLog) {
            const QByteArray baLine = currentLogLine(strMessage);
            const std::lock_guard<std::mutex> lock(s_logFileMutex);
            if (FILE* pLog = g_pLogFile.load())
                writeLine(pLog, baLine);
        }
        break;
    }
}

void closeLogFile()
{
    const std::lock_guard<std::mutex> lock(s_logFileMutex);
    FILE* pLog = g_pLogFile.exchange(nullptr);
    if (pLog && pLog != stdout)
        std::fclose(pLog);
}
