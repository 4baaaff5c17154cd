#include "app/quitonsignal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaMethod>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_aiSignalFds[2] = {-1, -1};

void onSignal(int iSignal)
{
    const char c = char(iSignal);
    [[maybe_unused]] const ssize_t n = ::write(g_aiSignalFds[0], &c, 1);
}
} // namespace

QuitOnSignal::QuitOnSignal(QObject* pParent)
    : QObject(pParent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_aiSignalFds) != 0) {
        qWarning() << "QuitOnSignal::QuitOnSignal: socketpair failed";
        return;
    }
    m_pNotifier = new QSocketNotifier(g_aiSignalFds[1], QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this, &QuitOnSignal::slotSignalArrived);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_pNotifier)
        return;
    ::signal(SIGINT, SIG_DFL);
    ::signal(SIGTERM, SIG_DFL);
    delete m_pNotifier;
    ::close(g_aiSignalFds[0]);
    ::close(g_aiSignalFds[1]);
    g_aiSignalFds[0] = g_aiSignalFds[1] = -1;
}

void QuitOnSignal::slotSignalArrived()
{
    char c = 0;
    if (::read(g_aiSignalFds[1], &c, 1) != 1)
        return;
    const bool bListened = isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalCloseRequested));
    if (m_bCloseRequested || !bListened) {
        qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, quitting").arg(int(c));
        QCoreApplication::quit();
        return;
    }
    qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, closing").arg(int(c));
    m_bCloseRequested = true;
    Q_EMIT signalCloseRequested();
}
