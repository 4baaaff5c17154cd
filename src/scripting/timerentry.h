// One timer of a script, calling a global function with a text when it fires.
#pragma once

#include <QObject>
#include <QString>

class QTimer;

// One timer of a script: when its QTimer fires it asks the host to call a global function with a text.
class TimerEntry : public QObject
{
    Q_OBJECT

public:
    TimerEntry(const QString& strCallback, const QString& strParam, QObject* pReceiver);
    ~TimerEntry() override;

    // Equal when function name and parameter are equal; receiver and timer do not count.
    bool isEqual(const QString& strCallback, const QString& strParam) const;

    QObject* m_pReceiver = nullptr; // not owned
    QString m_strCallback;
    QString m_strParam;
    QTimer* m_pTimer = nullptr;     // owned; stopped and repeating until started
    int m_iIndex = -1;              // its place in the timer list, kept by the list

Q_SIGNALS:
    void timerElapsed(QString strCallback, QString strParam);

public Q_SLOTS:
    void timeout();
};
