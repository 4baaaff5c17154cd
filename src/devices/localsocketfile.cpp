// Resolves a socket name to its file and probes whether a server still listens on it.
#include "devices/localsocketfile.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>

#include <sys/stat.h>

namespace {

// A socket file with a live server behind it answers at once; one without refuses at once.
constexpr int kProbeTimeoutMs = 1000;

bool isSocketFile(const QString& strPath)
{
    struct stat status;
    return ::lstat(QFile::encodeName(strPath).constData(), &status) == 0 && S_ISSOCK(status.st_mode);
}

} // namespace

QString localSocketPath(const QString& strName)
{
    return QDir::isAbsolutePath(strName) ? strName : QDir::tempPath() + QLatin1Char('/') + strName;
}

bool isStaleLocalSocket(const QString& strName)
{
    if (!isSocketFile(localSocketPath(strName)))
        return false;
    QLocalSocket probe;
    probe.connectToServer(strName);
    if (probe.waitForConnected(kProbeTimeoutMs)) {
        probe.abort();
        return false;
    }
    return probe.error() == QLocalSocket::ConnectionRefusedError;
}
