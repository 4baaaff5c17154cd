// The signal handler only writes into a socket pair; the event loop reads it, stops running script calls and
// asks for the close or the quit.
#include "app/quitonsignal.h"

#include "app/runningscriptcalls.h"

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
    // A script that sleeps or runs a program pumps the events that brought this: its call is to end now.
    RunningScriptCalls::stopAll();
    if (m_bCloseRequested) {
        qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, quitting").arg(int(c));
        if (isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalQuitRequested))) {
            Q_EMIT signalQuitRequested();
        } else {
            m_bQuitPending = true;
            QCoreApplication::exit(0);
        }
        return;
    }
    m_bCloseRequested = true;
    if (!isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalCloseRequested))) {
        qDebug().noquote()
            << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, closing once started").arg(int(c));
        m_bClosePending = true;
        return;
    }
    qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, closing").arg(int(c));
    Q_EMIT signalCloseRequested();
}
