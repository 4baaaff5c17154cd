// A script's timers, addressed by index as scripts know them.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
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
    // Stops the entry and deletes it once control is back in the event loop: a timer function may remove
    // its own timer, or a reset may come while it runs, in the middle of the timer's signal.
    void retire(TimerEntry* pEntry);

    QList<QPointer<TimerEntry>> m_lRetired; // retired, maybe not yet deleted
    qsizetype m_iRetiredPruned = 0;          // size of m_lRetired after its last pruning
    // Function name and parameter -> entry: creating and finding a timer does not walk the list.
    QHash<std::pair<QString, QString>, TimerEntry*> m_hashEntries;
};
