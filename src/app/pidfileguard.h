// Keeps a second copy of the program from running on the same installation, through a pid file.
#pragma once

#include <QString>

// Single-instance guard on a pid file. Another instance counts as running when the pid file names a live
// process whose executable is the same file as ours.
class PidFileGuard
{
public:
    explicit PidFileGuard(const QString& strPidFilePath);

    // Creates the pid file, replacing a stale one. False when another instance seems to be running or a
    // stale file cannot be replaced; a pid file that cannot be created is no reason to refuse.
    bool acquire();
    // Removes the pid file written by acquire().
    void release();

    QString path() const { return m_strPath; }

    // True when /proc/<pid>/exe and /proc/self/exe name the same file (a rebuilt binary still counts).
    static bool isOwnExecutableRunning(const QString& strPid);

private:
    bool writeOwnPid();

    QString m_strPath;
};
