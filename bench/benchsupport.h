#pragma once

#include <QFile>
#include <QList>
#include <QtGlobal>

#include <unistd.h>

#include <cstdio>

// Keeps the figures readable: only critical and fatal messages reach standard error.
inline void silenceQtMessages(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtCriticalMsg || eType == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(strMessage));
}

// The process's resident memory now, in MiB.
inline double residentMB()
{
    QFile file(QStringLiteral("/proc/self/statm"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> lFields = file.readAll().split(' ');
    return lFields.size() > 1 ? double(lFields.at(1).toLongLong()) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}
