// Resolves the main script's includes and writes the result out on request; sleeps with and without
// processing events.
#include "scripting/scriptincludefiles.h"

#include "app/settings.h"
#include "scripting/includeresolver.h"
#include "scripting/script.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace {

void writeIntermediateFile(const Script* pScript, const QString& strProjectDir, const QString& strText)
{
    // The title comes from the project file: one path component, so the file stays in the project directory.
    const QString strFile = QStringLiteral("%1/%2-resolvedIncludes.js")
                                .arg(strProjectDir, safePathComponent(pScript->m_strTitle));
    qDebug().noquote() << QStringLiteral("scriptIncludeFiles: try to write file:") << strFile;
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    file.write(strText.toUtf8());
}

} // namespace

QString scriptIncludeFiles(Script* pScript, const QString& strProjectDir, const QString& strMainFile,
                           IncludeLineList& lLines, QString* pstrRefused)
{
    qDebug().noquote() << QStringLiteral("scriptIncludeFiles");
    if (!pScript)
        return QString();
    const IncludeResolver::Source source;
    IncludeResolver resolver(strProjectDir, source);
    resolver.setMissingInclude([pScript](const IncludeLine& record, const QString& strName) {
        pScript->emitCommand(Message(pScript->m_strTitle, QString(), QDateTime::currentDateTime(),
                                     QStringLiteral("In file %1, not found include file %2").arg(record.file, strName),
                                     QStringLiteral("trace")));
    });
    resolver.setUnreadableInclude([pScript](const IncludeLine& record, const QString& strPath, const QString& strWhy) {
        pScript->emitCommand(Message(pScript->m_strTitle, QString(), QDateTime::currentDateTime(),
                                     QStringLiteral("In file %1, include file %2 is not read: %3")
                                         .arg(record.file, strPath, strWhy),
                                     QStringLiteral("trace")));
    });
    QString strWhy;
    if (!resolver.resolve(pScript, strMainFile, lLines, &strWhy)) {
        if (source.exists(strMainFile)) {
            pScript->emitCommand(Message(pScript->m_strTitle, QString(), QDateTime::currentDateTime(),
                                         QStringLiteral("Script file %1 is not read: %2").arg(strMainFile, strWhy),
                                         QStringLiteral("trace")));
            if (pstrRefused)
                *pstrRefused = strWhy;
        }
        return QString();
    }
    const QString strText = IncludeResolver::joinLines(lLines);
    if (pScript->m_bWriteIntermediateFiles)
        writeIntermediateFile(pScript, strProjectDir, strText);
    return strText;
}

void sleepProcessingEvents(quint64 ms, Script* pScript)
{
    // A call that is to end at its next wait ends here, before it sleeps.
    if (ms == 0 || (pScript && pScript->waitsEnd()))
        return;
    QElapsedTimer timer;
    timer.start();
    quint64 uPrevious = 0;
    QThread* pThread = QThread::currentThread();
    for (;;) {
        const quint64 uElapsed = quint64(timer.elapsed());
        if (uElapsed >= ms)
            return;
        // The clock has not moved since the last round: give the processor away for a millisecond.
        if (uElapsed < uPrevious)
            QThread::msleep(1);
        uPrevious = uElapsed + 1;
        // The host's trigger processes the events itself.
        if (pScript)
            pScript->triggerWatchdog();
        else
            QCoreApplication::processEvents();
        if (pThread->isInterruptionRequested() || (pScript && pScript->waitsEnd()))
            return;
    }
}

void sleepMs(quint64 ms)
{
    QThread::msleep(ms);
}
