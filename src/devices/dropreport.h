// Counts what a driver drops on purpose and logs it at most once a second, so that a busy link cannot flood
// the log.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

// Counts what a driver drops on purpose (data for a peer that has gone, received data the consumer has no room
// for) and logs the count at most once a
// second, so that a busy link cannot flood the log. What is counted within a second is logged when it ends.
// Lives and is used in the driver's thread.
class DropReport : public QObject
{
    Q_OBJECT

public:
    // strWhere begins each log line (class, operation and device); strWhat follows it, with %1 for the count and,
    // where it holds one, %2 for the number of drops it adds up.
    explicit DropReport(const QString& strWhere, QObject* pParent = nullptr);
    DropReport(const QString& strWhere, const QString& strWhat, QObject* pParent = nullptr);
    ~DropReport() override;

    // bNewDrop false: the bytes continue the last drop (one run of dropped bytes that arrived in portions).
    void add(qint64 iBytes, bool bNewDrop = true);
    // Logs what has been counted and not logged yet, at once.
    void flush();
    // The text (with %1 for the count) of a line whose bytes all continue a drop an earlier line counted, so that
    // each drop is counted in one line only and no line speaks of no drops.
    void setContinuedText(const QString& strContinued) { m_strContinued = strContinued; }

    qint64 pendingBytes() const { return m_iPending; }
    // Everything counted since construction.
    qint64 total() const { return m_iTotal; }

private:
    QString m_strWhere;
    QString m_strWhat;
    QString m_strContinued;
    qint64 m_iPending = 0;
    qint64 m_iPendingDrops = 0;
    qint64 m_iTotal = 0;
    QElapsedTimer m_clockLastLine;
    QTimer m_timerFlush;
};
