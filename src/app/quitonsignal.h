#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGINT and SIGTERM into a normal end, so that a program stopped from its terminal or by its service
// manager still closes its projects, logs its end and removes its pid file. The first signal asks for the
// close sequence (signalCloseRequested, or a plain quit when nobody listens); a second one quits at once.
// The handler only writes to a socket pair; everything else happens in the event loop.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* pParent = nullptr);
    ~QuitOnSignal() override;

Q_SIGNALS:
    void signalCloseRequested();

private:
    void slotSignalArrived();

    QSocketNotifier* m_pNotifier = nullptr;
    bool m_bCloseRequested = false;
};
