// Milliseconds since the epoch of local time stamps at the rate a flood of messages asks for.
#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <limits>

// QDateTime::toMSecsSinceEpoch of a local time asks the C library (mktime, which looks at the zone file) for
// every call: a fifth of a plotter's time under a flood. This converter asks once per local hour: it keeps that
// hour's offset from UTC and subtracts it. An hour in which the offset changes, or whose wall-clock times occur
// twice (when the clocks go back), is not kept: its time stamps are converted by QDateTime as before, which
// knows from the stamp which of the two it is. One converter per user (it is not thread-safe).
class LocalEpochConverter
{
public:
    // The same as tTime.toMSecsSinceEpoch(); tTime must be valid.
    qint64 toMSecsSinceEpoch(const QDateTime& tTime);

private:
    void learnHour(qint64 iHour);

    // The local hour kept: wall-clock milliseconds since 1970-01-01 00:00 divided by an hour, rounded down.
    qint64 m_iHour = std::numeric_limits<qint64>::min();
    // Wall-clock time minus epoch time throughout that hour.
    qint64 m_iOffsetMs = 0;
    // Whether the offset holds for the whole hour and none of its wall-clock times occurs twice.
    bool m_bUniform = false;
};
