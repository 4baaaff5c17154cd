// The time stamps of the viewers, their log files and the program's own log lines, formatted without the calendar
// on every stamp: the text must be exactly what QDateTime::toString gives for "yyyy.MM.dd hh:mm:ss.zzz", also
// when stamps of one second follow each other, across midnight, a day change and a change of time zone.

#include "app/timestampformatter.h"

#include <QTimeZone>
#include <QtTest>

#include "localtimezone.h"

namespace {

const QString g_strFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz");

} // namespace

class TestTimeStampFormatter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void sameAsToString_data();
    void sameAsToString();
    void localMomentsSameAsToString_data();
    void localMomentsSameAsToString();
    void timeZoneChange();
    void relative_data();
    void relative();
    void invalidTimeWritesNothing();

private:
    QByteArray m_baSavedZone;
};

void TestTimeStampFormatter::initTestCase()
{
    if (qEnvironmentVariableIsSet("TZ"))
        m_baSavedZone = qgetenv("TZ");
}

void TestTimeStampFormatter::cleanup()
{
    setLocalTimeZone(m_baSavedZone);
}

// Each row is a sequence of times formatted one after the other by the same formatter, so that the kept second
// of one stamp is tested against the next.
void TestTimeStampFormatter::sameAsToString_data()
{
    QTest::addColumn<QList<QDateTime>>("times");
    const QDate day(2026, 12, 13);
    QTest::newRow("midnight") << QList<QDateTime>{QDateTime(day, QTime(0, 0, 0, 0)), QDateTime(day, QTime(0, 0, 0, 1))};
    QTest::newRow("last millisecond of a second, then the next second")
        << QList<QDateTime>{QDateTime(day, QTime(12, 34, 56, 0)), QDateTime(day, QTime(12, 34, 56, 999)),
                            QDateTime(day, QTime(12, 34, 57, 0)), QDateTime(day, QTime(12, 34, 56, 998))};
    QTest::newRow("day change") << QList<QDateTime>{QDateTime(day, QTime(23, 59, 59, 999)),
                                                    QDateTime(day.addDays(1), QTime(0, 0, 0, 0))};
    QTest::newRow("same second on another day")
        << QList<QDateTime>{QDateTime(day, QTime(8, 0, 1, 5)), QDateTime(day.addDays(1), QTime(8, 0, 1, 5)),
                            QDateTime(day.addYears(-30), QTime(8, 0, 1, 5))};
    QTest::newRow("year change") << QList<QDateTime>{QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59, 500)),
                                                     QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0, 500))};
    QTest::newRow("leap day") << QList<QDateTime>{QDateTime(QDate(2028, 2, 29), QTime(1, 2, 3, 4))};
    QTest::newRow("utc and local of one moment")
        << QList<QDateTime>{QDateTime(day, QTime(10, 0, 0, 250), Qt::UTC),
                            QDateTime(day, QTime(10, 0, 0, 250), Qt::UTC).toLocalTime(),
                            QDateTime(day, QTime(10, 0, 0, 250), Qt::OffsetFromUTC, 3600 * 5 + 1800)};
    QTest::newRow("before the epoch") << QList<QDateTime>{QDateTime::fromMSecsSinceEpoch(-1, Qt::UTC),
                                                          QDateTime::fromMSecsSinceEpoch(-1001, Qt::UTC)};
    QTest::newRow("year of five digits") << QList<QDateTime>{QDateTime(QDate(12345, 6, 7), QTime(8, 9, 10, 11))};
}

void TestTimeStampFormatter::sameAsToString()
{
    QFETCH(QList<QDateTime>, times);
    TimeStampFormatter formatter;
    for (const QDateTime& tTime : times) {
        QCOMPARE(formatter.format(tTime), tTime.toString(g_strFormat));
        // Appended behind what a buffer holds already.
        QString strLine = QStringLiteral("head ");
        formatter.append(strLine, tTime);
        QCOMPARE(strLine, QStringLiteral("head ") + tTime.toString(g_strFormat));
    }
}

// The program's log lines stamp the current moment in local time.
void TestTimeStampFormatter::localMomentsSameAsToString_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QList<qint64>>("moments");
    const qint64 iDay = QDateTime(QDate(2026, 12, 13), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
    const QList<qint64> lMoments{iDay, iDay + 999, iDay + 1000, iDay + 86399999, iDay + 86400000, 0, -1, -1000, -1001};
    QTest::newRow("UTC") << QByteArray("UTC0") << lMoments;
    QTest::newRow("west of Greenwich") << QByteArray("EST5EDT,M3.2.0,M11.1.0") << lMoments;
    QTest::newRow("half hour east") << QByteArray("IST-5:30") << lMoments;
    // Daylight saving ends: one local hour runs twice.
    const qint64 iFallBack = QDateTime(QDate(2026, 11, 1), QTime(5, 59, 59, 999), Qt::UTC).toMSecsSinceEpoch();
    QTest::newRow("daylight saving ends")
        << QByteArray("EST5EDT,M3.2.0,M11.1.0") << QList<qint64>{iFallBack, iFallBack + 1, iFallBack + 3600000};
}

void TestTimeStampFormatter::localMomentsSameAsToString()
{
    QFETCH(QByteArray, zone);
    QFETCH(QList<qint64>, moments);
    setLocalTimeZone(zone);
    TimeStampFormatter formatter;
    for (const qint64 iMoment : moments) {
        QByteArray baLine("> ");
        formatter.appendLocal(baLine, iMoment);
        QCOMPARE(QString::fromLatin1(baLine), QStringLiteral("> ") + QDateTime::fromMSecsSinceEpoch(iMoment).toString(g_strFormat));
    }
}

// A time stamp keeps the local time it was taken in; a stamp taken after the zone changed reads in the new zone,
// from the same formatter.
void TestTimeStampFormatter::timeZoneChange()
{
    setLocalTimeZone("UTC0");
    TimeStampFormatter formatter;
    const qint64 iMoment = QDateTime(QDate(2026, 6, 1), QTime(12, 0, 0, 123), Qt::UTC).toMSecsSinceEpoch();
    const QDateTime tBefore = QDateTime::fromMSecsSinceEpoch(iMoment);
    QCOMPARE(formatter.format(tBefore), QStringLiteral("2026.06.01 12:00:00.123"));
    QByteArray baBefore;
    formatter.appendLocal(baBefore, iMoment);
    QCOMPARE(baBefore, QByteArray("2026.06.01 12:00:00.123"));

    setLocalTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
    const QDateTime tAfter = QDateTime::fromMSecsSinceEpoch(iMoment + 1000);
    QCOMPARE(formatter.format(tAfter), tAfter.toString(g_strFormat));
    QCOMPARE(formatter.format(tAfter), QStringLiteral("2026.06.01 14:00:01.123"));
    QByteArray baAfter;
    formatter.appendLocal(baAfter, iMoment + 1000);
    QCOMPARE(baAfter, QByteArray("2026.06.01 14:00:01.123"));
    // The stamp taken before the change still reads as it was taken.
    QCOMPARE(formatter.format(tBefore), tBefore.toString(g_strFormat));
}

void TestTimeStampFormatter::relative_data()
{
    QTest::addColumn<qint64>("msecs");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0.000");
    QTest::newRow("five milliseconds") << qint64(5) << QStringLiteral("0.005");
    QTest::newRow("five milliseconds before") << qint64(-5) << QStringLiteral("-0.005");
    QTest::newRow("twelve seconds") << qint64(12345) << QStringLiteral("12.345");
    QTest::newRow("a second and a half before") << qint64(-1500) << QStringLiteral("-1.500");
    QTest::newRow("since the epoch") << qint64(1765584000123) << QStringLiteral("1765584000.123");
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << QStringLiteral("-9223372036854775.808");
}

void TestTimeStampFormatter::relative()
{
    QFETCH(qint64, msecs);
    QFETCH(QString, text);
    QString str = QStringLiteral("x");
    TimeStampFormatter::appendRelative(str, msecs);
    QCOMPARE(str, QStringLiteral("x") + text);
}

void TestTimeStampFormatter::invalidTimeWritesNothing()
{
    TimeStampFormatter formatter;
    QCOMPARE(formatter.format(QDateTime()), QDateTime().toString(g_strFormat));
    QCOMPARE(formatter.format(QDateTime()), QString());
}

QTEST_GUILESS_MAIN(TestTimeStampFormatter)
#include "tst_timestampformatter.moc"
