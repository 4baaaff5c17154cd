// One timer of a script, calling a global function with a text when it fires.
#pragma once

#include <QObject>
#include <QString>

#include <map>

class TimerEntry;
// Due time (Timer's clock, ms) -> running entry; entries due at the same time fire in the order started.
using TimerSchedule = std::multimap<qint64, TimerEntry*>;

// One timer of a script: when it runs out it asks the host to call a global function with a text. The entry
// holds its kind, interval and due time; Timer keeps all running entries of a script in one schedule under one
// system timer, so that starting, stopping and deleting any number of them costs little.
class TimerEntry : public QObject
{
    Q_OBJECT

public:
    TimerEntry(const QString& strCallback, const QString& strParam, QObject* pReceiver);
    ~TimerEntry() override;

    // Equal when function name and parameter are equal; receiver and timer do not count.
    bool isEqual(const QString& strCallback, const QString& strParam) const;
    bool isActive() const { return m_bActive; }
    bool isSingleShot() const { return m_bSingleShot; }
    int interval() const { return m_iInterval; }

    QObject* m_pReceiver = nullptr; // not owned
    QString m_strCallback;
    QString m_strParam;
    int m_iIndex = -1;              // its place in the timer list, kept by the list
    bool m_bSingleShot = false;     // stopped and repeating until started
    int m_iInterval = 0;
    bool m_bActive = false;
    TimerSchedule::iterator m_itDue; // its place in the schedule while active
    quint64 m_uFiring = 0;          // the pass of Timer that is to fire it; 0 once stopped
    // An expiry waits for the host's running call to return; at most one per timer, cancelled by a stop.
    bool m_bExpiryWaiting = false;

Q_SIGNALS:
    void timerElapsed(QString strCallback, QString strParam);

public Q_SLOTS:
    void timeout();
};
