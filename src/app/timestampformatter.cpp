// Formats the per-second prefix once and appends only the milliseconds, and writes relative times in seconds.
#include "app/timestampformatter.h"

#include <QTime>

namespace {

const QString g_strPrefixFormat = QStringLiteral("yyyy.MM.dd hh:mm:ss.");
const QString g_strDateFormat = QStringLiteral("yyyy.MM.dd ");
const QString g_strTimeFormat = QStringLiteral("hh:mm:ss.");

template <class Char>
void putThreeDigits(Char* p, int iValue)
{
    p[0] = Char('0' + iValue / 100);
    p[1] = Char('0' + iValue / 10 % 10);
    p[2] = Char('0' + iValue % 10);
}

// Floor division: a moment before the epoch still belongs to the second that began before it.
qint64 floorDiv(qint64 iValue, qint64 iDivisor)
{
    const qint64 iQuotient = iValue / iDivisor;
    return (iValue % iDivisor != 0 && iValue < 0) ? iQuotient - 1 : iQuotient;
}

} // namespace

void TimeStampFormatter::prepare(const QDate& date, int iSecondOfDay)
{
    if (date.toJulianDay() == m_iJulianDay && iSecondOfDay == m_iSecondOfDay)
        return;
    m_iJulianDay = date.toJulianDay();
    m_iSecondOfDay = iSecondOfDay;
    // The calendar's own formatting, once per second, so that years of other widths read as toString writes them.
    // Date and time apart: joined into a local date-time, a time in a daylight-saving gap would move.
    m_strPrefix = date.toString(g_strDateFormat) + QTime::fromMSecsSinceStartOfDay(iSecondOfDay * 1000).toString(g_strTimeFormat);
}

void TimeStampFormatter::append(QString& str, const QDateTime& tTime)
{
    // date() and time() split the stored local value; no time-zone look-up happens for them.
    const QTime time = tTime.time();
    const QDate date = tTime.date();
    if (!time.isValid() || !date.isValid())
        return;
    const int iMSecs = time.msecsSinceStartOfDay();
    prepare(date, iMSecs / 1000);
    const qsizetype iOld = str.size();
    str.resize(iOld + m_strPrefix.size() + 3);
    char16_t* p = reinterpret_cast<char16_t*>(str.data()) + iOld;
    std::char_traits<char16_t>::copy(p, reinterpret_cast<const char16_t*>(m_strPrefix.constData()),
                                     size_t(m_strPrefix.size()));
    putThreeDigits(p + m_strPrefix.size(), iMSecs % 1000);
}

QString TimeStampFormatter::format(const QDateTime& tTime)
{
    QString str;
    append(str, tTime);
    return str;
}

void TimeStampFormatter::appendLocal(QByteArray& ba, qint64 iMSecsSinceEpoch, LocalCache& cache)
{
    const qint64 iSecond = floorDiv(iMSecsSinceEpoch, 1000);
    if (!cache.bValid || iSecond != cache.iSecond) {
        const QByteArray baPrefix =
            QDateTime::fromMSecsSinceEpoch(iSecond * 1000).toString(g_strPrefixFormat).toLatin1();
        cache.iLength = int(qMin<qsizetype>(baPrefix.size(), qsizetype(sizeof(cache.acPrefix))));
        std::char_traits<char>::copy(cache.acPrefix, baPrefix.constData(), size_t(cache.iLength));
        cache.iSecond = iSecond;
        cache.bValid = true;
    }
    const qsizetype iOld = ba.size();
    ba.resize(iOld + cache.iLength + 3);
    char* p = ba.data() + iOld;
    std::char_traits<char>::copy(p, cache.acPrefix, size_t(cache.iLength));
    putThreeDigits(p + cache.iLength, int(iMSecsSinceEpoch - iSecond * 1000));
}

void TimeStampFormatter::appendRelative(QString& str, qint64 iMSecs)
{
    // Whole milliseconds: the integer parts give the digits exactly, without the rounding of a double.
    const quint64 uAbs = iMSecs < 0 ? quint64(0) - quint64(iMSecs) : quint64(iMSecs);
    char16_t acDigits[24];
    char16_t* pEnd = acDigits + 24;
    char16_t* p = pEnd;
    quint64 uSeconds = uAbs / 1000;
    do {
        *--p = char16_t(u'0' + uSeconds % 10);
        uSeconds /= 10;
    } while (uSeconds != 0);
    if (iMSecs < 0)
        *--p = u'-';
    const qsizetype iOld = str.size();
    const qsizetype iLength = pEnd - p;
    str.resize(iOld + iLength + 4);
    char16_t* pOut = reinterpret_cast<char16_t*>(str.data()) + iOld;
    std::char_traits<char16_t>::copy(pOut, p, size_t(iLength));
    pOut[iLength] = u'.';
    putThreeDigits(pOut + iLength + 1, int(uAbs % 1000));
}
