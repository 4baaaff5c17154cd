#pragma once

#include <QList>
#include <QObject>
#include <QString>

class TimerEntry;

// The timers of one script, addressed by their index in the list: removing one moves the later ones down.
// Indexes out of range are ignored by every operation.
class Timer : public QObject
{
    Q_OBJECT

public:
    Timer() = default;
    ~Timer() override;

    // The index of an equal entry (which keeps its state), or of a new stopped one whose expiry calls
    // pReceiver's timerElapsed(QString,QString).
    int create(const QString& strCallback, const QString& strParam, QObject* pReceiver);
    void remove(int i);
    void stop(int i);
    // Stops and starts again, keeping single-shot or cyclic.
    void restart(int i, int iMs);
    void startCyclic(int i, int iMs);
    void startSingle(int i, int iMs);
    void stopAll();
    void clear();

    QList<TimerEntry*> m_lEntries; // owned

private:
    TimerEntry* entry(int i) const;
};
