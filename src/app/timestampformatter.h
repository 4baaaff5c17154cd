// Fast time stamps for log lines and viewers: the date and second are formatted once per second and reused.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

// Writes time stamps as "yyyy.MM.dd hh:mm:ss.zzz", the text QDateTime::toString gives for that format, at the
// cost a saturated link allows: the date and the seconds are formatted through the calendar once per second
// and kept; every later stamp of the same second only appends its milliseconds. One formatter per writer (it
// is not thread-safe).
class TimeStampFormatter
{
public:
    // The stamp of tTime in its own time spec (as toString gives it); nothing for an invalid time.
    void append(QString& str, const QDateTime& tTime);
    QString format(const QDateTime& tTime);
    // The kept text of appendLocal. Trivially destructible, so that a cache in thread-local storage is never
    // destroyed while a late log line of the thread's exit still wants it.
    struct LocalCache
    {
        qint64 iSecond = 0;
        bool bValid = false;
        int iLength = 0;
        char acPrefix[40] = {};
    };

    // The stamp of a moment given in milliseconds since the epoch, in local time, as Latin-1 bytes.
    void appendLocal(QByteArray& ba, qint64 iMSecsSinceEpoch) { appendLocal(ba, iMSecsSinceEpoch, m_localCache); }
    static void appendLocal(QByteArray& ba, qint64 iMSecsSinceEpoch, LocalCache& cache);

    // Seconds relative to a start with exactly three decimals: "12.345", "0.005", "-0.005".
    static void appendRelative(QString& str, qint64 iMSecs);

private:
    void prepare(const QDate& date, int iSecondOfDay);

    // Key of the kept text: the day and the second of the day of the stamp.
    qint64 m_iJulianDay = 0;
    int m_iSecondOfDay = -1;
    QString m_strPrefix;  // "yyyy.MM.dd hh:mm:ss."
    // The same for appendLocal, keyed by the second since the epoch.
    LocalCache m_localCache;
};
