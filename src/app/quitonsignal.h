// Turns SIGINT and SIGTERM into an orderly close of the program, and a second signal into an immediate quit.
#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a normal end, so that a program stopped from its terminal or by its service
// manager still closes its projects, logs its end and removes its pid file. The first signal asks for the
// close sequence (signalCloseRequested); a second one, or one that comes while a box waits for an answer, ends
// the program at once without asking (signalQuitRequested, or a plain exit when nobody listens). A request that
// comes before anybody listens (during start-up, while a script pumps events) is kept: the start-up asks for it
// before the event loop runs.
// Running script calls are stopped in either case, so that a sleeping script does not hold the end up.
// The handler only writes to a socket pair; everything else happens in the event loop.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* pParent = nullptr);
    ~QuitOnSignal() override;

    // A close or a quit was asked for while nobody listened.
    bool isClosePending() const { return m_bClosePending; }
    bool isQuitPending() const { return m_bQuitPending; }

Q_SIGNALS:
    void signalCloseRequested();
    void signalQuitRequested();

private:
    void slotSignalArrived();

    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bCloseRequested = false;
    bool m_bClosePending = false;
    bool m_bQuitPending = false;
};
