#include "app/messagehandler.h"

#include "app/globals.h"

#include <cstdio>

QByteArray formatLogLine(const QDateTime& tTime, const QString& strMessage)
{
    QByteArray baLine = tTime.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz ")).toLatin1();
    baLine += strMessage.toLatin1();
    baLine += '\n';
    return baLine;
}

static void writeLine(FILE* pStream, const QByteArray& baLine)
{
    // One write per line: the C runtime locks the stream per call, so lines of different threads never mix.
    std::fwrite(baLine.constData(), 1, size_t(baLine.size()), pStream);
    std::fflush(pStream);
}

void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
{
    Q_UNUSED(context);
    switch (type) {
    case QtCriticalMsg:
    case QtFatalMsg:
    case QtInfoMsg:
        // Written even when no log file could be opened: these lines are the program's own reports.
        writeLine(stdout, formatLogLine(QDateTime::currentDateTime(), strMessage));
        break;
    case QtDebugMsg:
    case QtWarningMsg:
        if (g_pLogFile && !g_bNoDebugLog)
            writeLine(g_pLogFile, formatLogLine(QDateTime::currentDateTime(), strMessage));
        break;
    }
}
