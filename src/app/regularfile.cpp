// Opens the file without waiting, refuses FIFOs, devices and oversized files, and reads it whole.
#include "app/regularfile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sizeText(qint64 iBytes)
{
    if (iBytes >= 1024 * 1024 && iBytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(iBytes / (1024 * 1024));
    return QStringLiteral("%1 bytes").arg(iBytes);
}

} // namespace

bool readRegularFile(const QString& strPath, qint64 iMaxBytes, QByteArray* pbaData, QString* pstrWhy)
{
    auto fail = [pstrWhy](const QString& strWhy) {
        if (pstrWhy)
            *pstrWhy = strWhy;
        return false;
    };
    // Without waiting: opening a FIFO for reading would block until a writer comes.
    const int fd = ::open(QFile::encodeName(strPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(info.st_mode) ? QStringLiteral("a directory") : QStringLiteral("not a regular file"));
    }
    if (info.st_size > iMaxBytes) {
        ::close(fd);
        return fail(QStringLiteral("larger than %1").arg(sizeText(iMaxBytes)));
    }
    QByteArray baData;
    baData.resize(qsizetype(info.st_size));
    qint64 iRead = 0;
    // A file that grows meanwhile is read up to the size it had.
    while (iRead < info.st_size) {
        const ssize_t n = ::read(fd, baData.data() + iRead, size_t(info.st_size - iRead));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const QString strWhy = QString::fromLocal8Bit(std::strerror(errno));
            ::close(fd);
            return fail(strWhy);
        }
        if (n == 0)
            break;
        iRead += n;
    }
    ::close(fd);
    baData.truncate(qsizetype(iRead));
    if (pbaData)
        *pbaData = std::move(baData);
    return true;
}
