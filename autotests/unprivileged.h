#pragma once

// Runs a program as an ordinary user does: without CAP_NET_ADMIN, so that the kernel refuses to force a socket
// buffer past net.core.rmem_max, whoever runs the tests (as root, the test process keeps its own capabilities).

#include <QByteArray>
#include <QFile>
#include <QProcess>

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

// The program process starts takes no CAP_NET_ADMIN with it, neither in effect nor to be regained.
inline void dropNetAdminOf(QProcess& process)
{
    process.setChildProcessModifier([]() {
        ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
        ::prctl(PR_CAPBSET_DROP, CAP_NET_ADMIN, 0, 0, 0);
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[CAP_TO_INDEX(CAP_NET_ADMIN)].inheritable &= ~CAP_TO_MASK(CAP_NET_ADMIN);
            data[CAP_TO_INDEX(CAP_NET_ADMIN)].effective &= ~CAP_TO_MASK(CAP_NET_ADMIN);
            data[CAP_TO_INDEX(CAP_NET_ADMIN)].permitted &= ~CAP_TO_MASK(CAP_NET_ADMIN);
            ::syscall(SYS_capset, &header, data);
        }
    });
}

// Whether process iPid has CAP_NET_ADMIN in effect; true when that cannot be read.
inline bool hasNetAdmin(qint64 iPid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(iPid));
    if (!status.open(QIODevice::ReadOnly))
        return true;
    for (const QByteArray& baLine : status.readAll().split('\n')) {
        if (baLine.startsWith("CapEff:")) {
            bool bNumber = false;
            const quint64 uCaps = baLine.mid(7).trimmed().toULongLong(&bNumber, 16);
            return !bNumber || (uCaps & (quint64(1) << CAP_NET_ADMIN)) != 0;
        }
    }
    return true;
}

// The system's net.core.rmem_max, the most a program may ask for a socket's receive buffer without CAP_NET_ADMIN.
inline qint64 systemReceiveBufferCap()
{
    QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}
