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
    // The stamp of a moment given in milliseconds since the epoch, in local time, as Latin-1 bytes.
    void appendLocal(QByteArray& ba, qint64 iMSecsSinceEpoch);

    // Seconds relative to a start with exactly three decimals: "12.345", "0.005", "-0.005".
    static void appendRelative(QString& str, qint64 iMSecs);

private:
    void prepare(const QDate& date, int iSecondOfDay);
    void prepareLocal(qint64 iSecond);

    // Key of the kept text: the day and the second of the day of the stamp.
    qint64 m_iJulianDay = 0;
    int m_iSecondOfDay = -1;
    QString m_strPrefix;  // "yyyy.MM.dd hh:mm:ss."
    // The same for appendLocal, keyed by the second since the epoch.
    qint64 m_iLocalSecond = 0;
    bool m_bLocalValid = false;
    QByteArray m_baLocalPrefix;
};
