#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the event loop on SIGINT or SIGTERM, so that a daemon stopped from its terminal or by its service
// manager still logs its end and removes its pid file. The handler only writes to a socket pair; the
// quit happens in the event loop.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject* pParent = nullptr);
    ~QuitOnSignal() override;

private:
    void slotSignalArrived();

    QSocketNotifier* m_pNotifier = nullptr;
};
