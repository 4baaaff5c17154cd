// Local time stamps turned into milliseconds since the epoch with the offset kept per hour: the result must be
// exactly QDateTime's for every moment, also in the hours in which the clocks go forward or back (by an hour or
// by half an hour), where the kept offset must not be used, and for stamps given in UTC or with an offset.

#include "app/localepochconverter.h"

#include <QtTest>

#include "localtimezone.h"

namespace {

qint64 utcMs(int iYear, int iMonth, int iDay, int iHour, int iMinute)
{
    return QDateTime(QDate(iYear, iMonth, iDay), QTime(iHour, iMinute), Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

class TestLocalEpochConverter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsSet("TZ"))
            m_baSavedZone = qgetenv("TZ");
    }

    void cleanup() { setLocalTimeZone(m_baSavedZone); }

    // Every row walks one converter through twelve hours around a change of the zone's offset, in steps that are
    // no divisor of an hour, forwards and then backwards, so that the kept hour changes in both directions.
    void sameAsQDateTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("around");

        const QByteArray baEurope("CET-1CEST,M3.5.0,M10.5.0/3");
        const QByteArray baAmerica("EST5EDT,M3.2.0,M11.1.0");
        // Daylight saving of half an hour, east of Greenwich by ten and a half hours.
        const QByteArray baHalfHour("LHST-10:30LHDT-11,M10.1.0,M4.1.0");
        QTest::newRow("clocks go forward, east") << baEurope << utcMs(2026, 3, 29, 1, 0);
        QTest::newRow("clocks go back, east") << baEurope << utcMs(2026, 10, 25, 1, 0);
        QTest::newRow("clocks go forward, west") << baAmerica << utcMs(2026, 3, 8, 7, 0);
        QTest::newRow("clocks go back, west") << baAmerica << utcMs(2026, 11, 1, 6, 0);
        QTest::newRow("half an hour forward") << baHalfHour << utcMs(2026, 10, 3, 15, 30);
        QTest::newRow("half an hour back") << baHalfHour << utcMs(2026, 4, 4, 15, 0);
        QTest::newRow("half-hour zone without daylight saving") << QByteArray("IST-5:30") << utcMs(2026, 12, 13, 0, 0);
        QTest::newRow("UTC around the epoch") << QByteArray("UTC0") << qint64(0);
    }

    void sameAsQDateTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, around);
        setLocalTimeZone(zone);
        LocalEpochConverter converter;
        constexpr qint64 iStepMs = 7 * 60000 + 13500;
        const qint64 iFirst = around - 6 * 3600000;
        const qint64 iLast = around + 6 * 3600000;
        // The first moment at which the converter and QDateTime differ, as a text; empty when none does.
        auto mismatch = [&converter](qint64 iMs) {
            const QDateTime tLocal = QDateTime::fromMSecsSinceEpoch(iMs, Qt::LocalTime);
            // Also a stamp made from its date and time, as a file or a peer gives it.
            const QDateTime tWall(tLocal.date(), tLocal.time(), Qt::LocalTime);
            const qint64 iConverted = converter.toMSecsSinceEpoch(tLocal);
            const qint64 iWallConverted = converter.toMSecsSinceEpoch(tWall);
            if (iConverted == iMs && iWallConverted == tWall.toMSecsSinceEpoch())
                return QString();
            return QStringLiteral("%1 (%2): %3, from date and time %4 instead of %5")
                .arg(iMs)
                .arg(tLocal.toString(Qt::ISODateWithMs))
                .arg(iConverted)
                .arg(iWallConverted)
                .arg(tWall.toMSecsSinceEpoch());
        };
        for (qint64 iMs = iFirst; iMs <= iLast; iMs += iStepMs) {
            const QString strMismatch = mismatch(iMs);
            QVERIFY2(strMismatch.isEmpty(), qPrintable(strMismatch));
        }
        for (qint64 iMs = iLast; iMs >= iFirst; iMs -= iStepMs) {
            const QString strMismatch = mismatch(iMs);
            QVERIFY2(strMismatch.isEmpty(), qPrintable(strMismatch));
        }
    }

    void otherTimeSpecs_data()
    {
        QTest::addColumn<QDateTime>("time");
        const QDate day(2026, 12, 13);
        QTest::newRow("UTC") << QDateTime(day, QTime(10, 0, 0, 250), Qt::UTC);
        QTest::newRow("offset from UTC") << QDateTime(day, QTime(10, 0, 0, 250), Qt::OffsetFromUTC, 3600 * 5 + 1800);
        QTest::newRow("before the epoch") << QDateTime::fromMSecsSinceEpoch(-1001, Qt::UTC);
    }

    void otherTimeSpecs()
    {
        QFETCH(QDateTime, time);
        setLocalTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
        LocalEpochConverter converter;
        // Kept hour of a local stamp first: the other specs must not use it.
        converter.toMSecsSinceEpoch(QDateTime(time.date(), time.time(), Qt::LocalTime));
        QCOMPARE(converter.toMSecsSinceEpoch(time), time.toMSecsSinceEpoch());
    }

    // The zone of the process changes while a converter keeps an hour: a new hour is learnt in the new zone.
    void zoneChangeTakesEffectAtTheNextHour()
    {
        setLocalTimeZone("UTC0");
        LocalEpochConverter converter;
        const qint64 iMs = utcMs(2026, 12, 13, 10, 30);
        QCOMPARE(converter.toMSecsSinceEpoch(QDateTime::fromMSecsSinceEpoch(iMs, Qt::LocalTime)), iMs);
        setLocalTimeZone("IST-5:30");
        const qint64 iLater = iMs + 3600000;
        QCOMPARE(converter.toMSecsSinceEpoch(QDateTime::fromMSecsSinceEpoch(iLater, Qt::LocalTime)), iLater);
    }

private:
    QByteArray m_baSavedZone;
};

QTEST_GUILESS_MAIN(TestLocalEpochConverter)
#include "tst_localepochconverter.moc"
