// Writes and removes the pid file, and tells a stale one from a live instance by the executable it names.
#include "app/pidfileguard.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

QString exeTarget(const QString& strProcDir)
{
    QString strTarget = QFileInfo(strProcDir + QStringLiteral("/exe")).symLinkTarget();
    // The kernel marks a replaced binary this way; an instance started before a rebuild is still ours.
    static const QString strDeleted = QStringLiteral(" (deleted)");
    if (strTarget.endsWith(strDeleted))
        strTarget.chop(strDeleted.size());
    return strTarget;
}

bool isDecimalPid(const QString& strPid)
{
    if (strPid.isEmpty() || strPid.size() > 10)
        return false;
    for (const QChar c : strPid) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

PidFileGuard::PidFileGuard(const QString& strPidFilePath)
    : m_strPath(strPidFilePath)
{
}

bool PidFileGuard::isOwnExecutableRunning(const QString& strPid)
{
    // Only plain digits name a process; anything else (a line end, a path) means a stale file.
    if (!isDecimalPid(strPid))
        return false;
    if (strPid.toLongLong() == QCoreApplication::applicationPid())
        return false;
    const QString strOther = exeTarget(QStringLiteral("/proc/") + strPid);
    return !strOther.isEmpty() && strOther == exeTarget(QStringLiteral("/proc/self"));
}

bool PidFileGuard::writeOwnPid()
{
    QFile file(m_strPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    file.write(QByteArray::number(QCoreApplication::applicationPid()));
    return true;
}

bool PidFileGuard::acquire()
{
    QFile file(m_strPath);
    if (!file.exists()) {
        writeOwnPid();
        return true;
    }
    if (!file.open(QIODevice::ReadWrite))
        return false;
    const QString strOldPid = QString::fromUtf8(file.readLine());
    qDebug().noquote() << QStringLiteral("main: strOldPid:") << strOldPid;
    if (isOwnExecutableRunning(strOldPid))
        return false;
    if (!file.remove())
        return false;
    writeOwnPid();
    return true;
}

void PidFileGuard::release()
{
    QFile::remove(m_strPath);
}
