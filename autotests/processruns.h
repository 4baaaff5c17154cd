#pragma once

// Whether a process still runs: for programs the code under test started, which a test cannot wait for itself.

#include <QFile>

#include <csignal>
#include <sys/types.h>

inline bool processExists(qint64 iPid)
{
    return iPid > 0 && ::kill(pid_t(iPid), 0) == 0;
}

// Whether the process runs: it exists and has not ended (a process that ended but has not been reaped yet, as one
// whose parent has gone may stay, does not run).
inline bool processRuns(qint64 iPid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(iPid));
    if (iPid <= 0 || !stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray baStat = stat.readAll();
    // "pid (name) state ...": the name may hold blanks and parentheses, the state follows the last ')'.
    const qsizetype iState = baStat.lastIndexOf(')') + 2;
    return iState >= 2 && iState < baStat.size() && baStat.at(iState) != 'Z' && baStat.at(iState) != 'X';
}
