// The signal handler only writes into a socket pair; the event loop reads it, stops running script calls and
// asks for the close or the quit.
#include "app/quitonsignal.h"

#include "app/runningscriptcalls.h"

#include <QApplication>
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
    // A box that waits (a save question, a warning at start-up) would hold the close up until somebody answers
    // it, and the close sequence run inside its loop would put the save questions up a second time: the signal
    // ends the program as a second one does. Asked first: stopping a script call closes the boxes above it.
    const bool bBoxWaits =
        qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
    // A script that sleeps or runs a program pumps the events that brought this: its call is to end now.
    RunningScriptCalls::stopAll();
    if (m_bCloseRequested || bBoxWaits) {
        m_bCloseRequested = true;
        qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, quitting%2")
                                  .arg(int(c))
                                  .arg(bBoxWaits ? QStringLiteral(", a box waits") : QString());
        const bool bListened = isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalQuitRequested));
        if (bListened)
            Q_EMIT signalQuitRequested();
        else
            m_bQuitPending = true;
        // Leaves every event loop, the box's too, also when the quit waits for the script call under the box
        // (the projects still open then go after the main loop).
        if (!bListened || bBoxWaits)
            QCoreApplication::exit(0);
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
