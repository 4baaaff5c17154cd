// The signal handler only writes into a socket pair; the event loop reads it, stops running script calls,
// closes what waits above the outermost event loop and then asks for the close or the quit.
#include "app/quitonsignal.h"

#include "app/programquit.h"
#include "app/runcontrol.h"
#include "app/runningscriptcalls.h"

#include <QApplication>
#include <QDebug>
#include <QDialog>
#include <QMetaMethod>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_aiSignalFds[2] = {-1, -1};
const int g_aiSignals[] = {SIGINT, SIGTERM, SIGHUP};
// How often the request is tried again while a dialog or menu is still on its way out.
constexpr int g_iRetryMs = 10;
// A nested loop that has not ended by then (a dialog that refuses to close) is left by ending every loop: the
// projects are then closed after the main loop, where nothing holds them.
constexpr qint64 g_iLeaveLoopsAfterMs = 5000;

void onSignal(int iSignal)
{
    // Noted here, not only once the event loop reads the socket: a second signal quits even while the GUI thread
    // waits for a script or runs one, and a call that keeps the GUI thread from reading a first one is ended.
    ProgramQuit::noteSignal();
    const char c = char(iSignal);
    [[maybe_unused]] const ssize_t n = ::write(g_aiSignalFds[0], &c, 1);
}

void onSignalAfterEnd(int) {}

void catchSignals(void (*pfnHandler)(int))
{
    struct sigaction action = {};
    action.sa_handler = pfnHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int iSignal : g_aiSignals)
        ::sigaction(iSignal, &action, nullptr);
}

// Closes the menus and the modal dialogs and boxes that wait for the user, as if cancelled; true when there were
// any.
bool closeWaitingDialogs()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    bool bClosed = false;
    QWidget* pLast = nullptr;
    while (QWidget* pPopup = QApplication::activePopupWidget()) {
        if (pPopup == std::exchange(pLast, pPopup))
            break;
        pPopup->close();
        bClosed = true;
    }
    const QWidgetList lWidgets = QApplication::topLevelWidgets();
    for (QWidget* pWidget : lWidgets) {
        auto* pDialog = qobject_cast<QDialog*>(pWidget);
        if (!pDialog || !pDialog->isVisible() || !pDialog->isModal())
            continue;
        pDialog->reject();
        bClosed = true;
    }
    if (QWidget* pModal = QApplication::activeModalWidget()) {
        pModal->close();
        bClosed = true;
    }
    return bClosed;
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
    catchSignals(onSignal);
}

QuitOnSignal::~QuitOnSignal()
{
    if (!m_pNotifier)
        return;
    // Not the default action: that would kill a program that has just closed cleanly. Caught rather than ignored,
    // so that programs started later do not inherit an ignored signal.
    catchSignals(onSignalAfterEnd);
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
    // it, and the close sequence would put the save questions up a second time: the signal ends the program as a
    // second one does. Asked first: stopping a script call closes the boxes above it.
    const bool bBoxWaits =
        qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
    // A script that sleeps or runs a program in this thread pumps the events that brought this: its call is to end
    // now, as it would for the window's close button, or the request could not go out. Stopped before the quit
    // is noted, so that its watchdog, in a thread of its own, does not end it as one the quit cut.
    RunningScriptCalls::stopAll();
    // A second signal since the last cancelled close quits, as does one that comes while a box waits. A first one
    // asks for the close sequence, whose save questions may still be cancelled: the quit begins only once they
    // are answered, and scripts run as usual until then.
    const bool bSecond = ProgramQuit::takeSignal() > 1;
    if (bSecond || bBoxWaits)
        ProgramQuit::force();
    // The close it asks for goes to the head of the run-control queue at once: no command that waits, or is given
    // meanwhile, begins before it has run or been cancelled. One request is handed on for any number of signals
    // read before it goes out.
    if (m_eRequest == Request::None)
        RunControl::quitAsked();
    if (bSecond || bBoxWaits) {
        qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, quitting%2")
                                  .arg(int(c))
                                  .arg(bBoxWaits ? QStringLiteral(", a box waits") : QString());
        m_eRequest = Request::Quit;
    } else if (m_eRequest != Request::Quit) {
        qDebug().noquote() << QStringLiteral("QuitOnSignal::slotSignalArrived: signal %1, closing").arg(int(c));
        m_eRequest = Request::Close;
    }
    deliverRequest();
}

bool QuitOnSignal::isListened(Request eRequest) const
{
    return eRequest == Request::Quit
               ? isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalQuitRequested))
               : isSignalConnected(QMetaMethod::fromSignal(&QuitOnSignal::signalCloseRequested));
}

void QuitOnSignal::deliverRequest()
{
    const Request eRequest = m_eRequest;
    if (eRequest == Request::None)
        return;
    const bool bClosedDialogs = closeWaitingDialogs();
    // The main loop is the one loop level; a dialog's or menu's exec() adds one.
    const bool bNested = QThread::currentThread()->loopLevel() > 1;
    if (bClosedDialogs || bNested || !isListened(eRequest)) {
        if (m_leaveLoops.isForever())
            m_leaveLoops.setRemainingTime(g_iLeaveLoopsAfterMs);
        if (bNested && m_leaveLoops.hasExpired()) {
            qDebug().noquote() << QStringLiteral("QuitOnSignal::deliverRequest: a nested event loop does not end, "
                                                 "leaving every loop");
            QCoreApplication::exit(0);
        }
        if (!std::exchange(m_bRetryScheduled, true)) {
            QTimer::singleShot(g_iRetryMs, this, [this]() {
                m_bRetryScheduled = false;
                deliverRequest();
            });
        }
        return;
    }
    m_eRequest = Request::None;
    m_leaveLoops = QDeadlineTimer(QDeadlineTimer::Forever);
    if (eRequest == Request::Quit)
        Q_EMIT signalQuitRequested();
    else
        Q_EMIT signalCloseRequested();
    RunControl::quitDelivered();
}
