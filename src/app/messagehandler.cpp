#include "app/messagehandler.h"

#include "app/globals.h"
#include "app/timestampformatter.h"

#include <cstdio>

QByteArray formatLogLine(const QDateTime& tTime, const QString& strMessage)
{
    QByteArray baLine = tTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz ")).toLatin1();
    baLine += strMessage.toLatin1();
    baLine += '\n';
    return baLine;
}

namespace {

// The same line for the current moment, built into a buffer each thread keeps: a daemon writes one information
// line per message it shows, so neither the calendar nor an allocation may be paid per line.
const QByteArray& currentLogLine(const QString& strMessage)
{
    thread_local TimeStampFormatter formatter;
    thread_local QByteArray baLine;
    baLine.resize(0);
    formatter.appendLocal(baLine, QDateTime::currentMSecsSinceEpoch());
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

void writeLine(FILE* pStream, const QByteArray& baLine)
{
    // One write per line: the C runtime locks the stream per call, so lines of different threads never mix.
    std::fwrite(baLine.constData(), 1, size_t(baLine.size()), pStream);
    std::fflush(pStream);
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
        if (g_pLogFile && !g_bNoDebugLog)
            writeLine(g_pLogFile, currentLogLine(strMessage));
        break;
    }
}
