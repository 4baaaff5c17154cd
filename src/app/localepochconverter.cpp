// Converts local time stamps with the offset of their hour, asked of the C library once per hour.
#include "app/localepochconverter.h"

#include <QDate>
#include <QTime>

namespace {

constexpr qint64 kHourMs = 3600000;
constexpr qint64 kDayMs = 24 * kHourMs;
// Julian day of 1970-01-01.
constexpr qint64 kEpochJulianDay = 2440588;
// Farther than any change of a zone's offset reaches (they move clocks by two hours at most): no change within
// this distance of an hour means the hour is uniform and none of its times occurs twice.
constexpr qint64 kSafeDistanceMs = 3 * kHourMs;

qint64 floorDiv(qint64 iValue, qint64 iDivisor)
{
    const qint64 iQuotient = iValue / iDivisor;
    return (iValue % iDivisor != 0 && iValue < 0) ? iQuotient - 1 : iQuotient;
}

// The local offset from UTC at a moment, in milliseconds: unambiguous in this direction.
qint64 offsetAtEpochMs(qint64 iEpochMs)
{
    return qint64(QDateTime::fromMSecsSinceEpoch(iEpochMs, Qt::LocalTime).offsetFromUtc()) * 1000;
}

} // namespace

qint64 LocalEpochConverter::toMSecsSinceEpoch(const QDateTime& tTime)
{
    if (tTime.timeSpec() != Qt::LocalTime)
        return tTime.toMSecsSinceEpoch();
    // The stored wall-clock time, split without a look at the zone.
    const QDate date = tTime.date();
    const QTime time = tTime.time();
    const qint64 iWallMs = (date.toJulianDay() - kEpochJulianDay) * kDayMs + time.msecsSinceStartOfDay();
    const qint64 iHour = floorDiv(iWallMs, kHourMs);
    if (iHour != m_iHour)
        learnHour(iHour);
    return m_bUniform ? iWallMs - m_iOffsetMs : tTime.toMSecsSinceEpoch();
}

void LocalEpochConverter::learnHour(qint64 iHour)
{
    m_iHour = iHour;
    m_bUniform = false;
    const qint64 iWallMs = iHour * kHourMs;
    const QDateTime tStart(QDate::fromJulianDay(floorDiv(iWallMs, kDayMs) + kEpochJulianDay),
                           QTime::fromMSecsSinceStartOfDay(int(iWallMs - floorDiv(iWallMs, kDayMs) * kDayMs)),
                           Qt::LocalTime);
    if (!tStart.isValid())
        return;
    const qint64 iStartMs = tStart.toMSecsSinceEpoch();
    m_iOffsetMs = iWallMs - iStartMs;
    for (const qint64 iAt : {iStartMs - kSafeDistanceMs, iStartMs, iStartMs + kHourMs - 1,
                             iStartMs + kHourMs + kSafeDistanceMs}) {
        if (offsetAtEpochMs(iAt) != m_iOffsetMs)
            return;
    }
    m_bUniform = true;
}
