// Turns SIGINT, SIGTERM and SIGHUP into an orderly close of the program, and a second signal into a quit.
#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QSocketNotifier;

// Turns SIGINT, SIGTERM and SIGHUP into a normal end, so that a program stopped from its terminal, by the
// terminal's hang-up or by its service manager still closes its projects, logs its end and removes its pid file.
// The first signal asks for the close sequence (signalCloseRequested); a second one, or one that comes while a
// box waits for an answer, ends the program without asking (signalQuitRequested). A close cancelled at its save
// question leaves the program as it was: the next signal is a first one again.
//
// Neither runs inside the event loop of a dialog, a box or a menu: the code that opened it still holds the objects
// the close deletes. The dialogs that wait are closed as cancelled, their callers return, and the request goes out
// once only the outermost event loop runs. A request that comes before anybody listens (during start-up) waits in
// the same way until the main window listens.
// Running script calls are stopped in either case, so that a sleeping script does not hold the end up. Commands
// that wait for their turn (behind a device stop's turns) come after the close: it goes first.
// The handler only writes to a socket pair; everything else happens in the event loop.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* pParent = nullptr);
    // The signals stay caught (and do nothing) from here on: a signal that comes while the program finishes a
    // clean close does not turn its exit code into a killed one.
    ~QuitOnSignal() override;

Q_SIGNALS:
    void signalCloseRequested();
    void signalQuitRequested();

private:
    enum class Request { None, Close, Quit };

    void slotSignalArrived();
    // Sends the request that waits once nothing runs above the outermost event loop; until then closes the
    // dialogs and menus that wait and tries again shortly.
    void deliverRequest();
    bool isListened(Request eRequest) const;

    QSocketNotifier* m_pNotifier = nullptr;
    Request m_eRequest = Request::None;
    bool m_bRetryScheduled = false;
    // When a nested loop that does not end is left by ending every loop; forever while no request waits.
    QDeadlineTimer m_leaveLoops{QDeadlineTimer::Forever};
    // From the signal's reading to its request: the commands that wait (behind a stop's turns) come after the
    // close, which then holds them itself.
};
