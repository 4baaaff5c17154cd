// Finds a variable's text in a message and reads it as a decimal or hexadecimal number within the plot's
// range.
#include "viewers/plottervalue.h"

#include "app/message.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>

// The finder is built from the three search texts; if it reports an error, the warning is given
// once here, and extract then always returns false.
PlotterValue::PlotterValue(const QString& strName, const QString& strDelimiter, const QString& strExpression,
                           const QString& strDelExpression, bool bHex, bool bSigned, quint64 uBytes,
                           bool bLittleEndian)
    : m_strName(strName)
    , m_finder(strDelimiter, strExpression, strDelExpression)
    , m_bHex(bHex)
    , m_bSigned(bSigned)
    , m_uBytes(uBytes)
    , m_bLittleEndian(bLittleEndian)
{
    const QString strError = m_finder.errorText();
    if (!strError.isEmpty())
        qWarning().noquote() << QStringLiteral("Plotter variable \"%1\": %2; it gives no values").arg(strName, strError);
}

bool PlotterValue::extract(const Message& mMsg, double* pdValue) const
{
    // With an invalid pattern, no search is run at all.
    if (!m_finder.isPatternValid())
        return false;
    // The found text goes to valueOfText; an empty text gives no point.
    return valueOfText(m_finder.find(mMsg), pdValue);
}

bool PlotterValue::valueOfText(const QString& strText, double* pdValue) const
{
    if (strText.isEmpty())
        return false;
    const double dValue = m_bHex ? hexValue(strText, m_uBytes, m_bLittleEndian, m_bSigned) : strText.toDouble();
    // Rejects inf and nan, whether they come from the text or from the conversion.
    if (!std::isfinite(dValue))
        return false;
    // The flag is mutable so this const method can limit the warning to once per variable; every
    // later value beyond the bound is skipped silently.
    if (std::fabs(dValue) > s_dMaxMagnitude) {
        if (!m_bBeyondLogged)
            qWarning().noquote() << QStringLiteral("Plotter variable \"%1\": %2 is beyond +-%3, which no axis can "
                                                   "show; such values are skipped")
                                        .arg(m_strName)
                                        .arg(dValue)
                                        .arg(s_dMaxMagnitude);
        m_bBeyondLogged = true;
        return false;
    }
    *pdValue = dValue;
    return true;
}

bool PlotterValue::fitsOneAxis(double dValue, double dLow, double dHigh) const
{
    // The span is measured with the value included. For example, a range of 0 to 10 and a value of
    // 1e250 give a span of 1e250, which is not below the bound, so the value is refused.
    const double dLower = std::min(dLow, dValue);
    const double dUpper = std::max(dHigh, dValue);
    if (dUpper - dLower < s_dMaxMagnitude)
        return true;
    if (!m_bTooWideLogged)
        qWarning().noquote() << QStringLiteral("Plotter variable \"%1\": %2 and the range %3 to %4 of its axis span more "
                                               "than %5, which no axis can show together; such values are skipped")
                                    .arg(m_strName)
                                    .arg(dValue)
                                    .arg(dLow)
                                    .arg(dHigh)
                                    .arg(s_dMaxMagnitude);
    m_bTooWideLogged = true;
    return false;
}

double PlotterValue::hexValue(const QString& strText, quint64 uBytes, bool bLittleEndian, bool bSigned)
{
    // Sixteen leading zeros pad a short text so that right() can always take the full width; for
    // example, "1A" with 2 bytes has a width of 4 and becomes "001A".
    QString strHex = QStringLiteral("0000000000000000") + strText;
    // Twice a stored count of 2^32 or more still fits: the width is 64 bits wide.
    const quint64 uWidth = uBytes > (std::numeric_limits<quint64>::max() / 2) ? std::numeric_limits<quint64>::max()
                                                                                : uBytes * 2;
    // Only ever shortens the text; a width beyond its length keeps the whole padded text.
    if (uWidth < quint64(strHex.size()))
        strHex = strHex.right(qsizetype(uWidth));
    if (bLittleEndian) {
        QString strSwapped;
        strSwapped.reserve(strHex.size());
        // The pairs in reverse order; a last single digit of an odd length is dropped.
        for (qsizetype j = strHex.size() / 2 - 1; j >= 0; --j)
            strSwapped.append(QStringView(strHex).mid(2 * j, 2));
        strHex = strSwapped;
    }
    bool bOk = false;
    // Text that is not hexadecimal, or that has more than 16 significant digits, fails to convert
    // and reads as 0.
    quint64 uValue = strHex.toULongLong(&bOk, 16);
    if (!bOk)
        uValue = 0;
    if (!bSigned)
        return double(uValue);
    // The value is cut to the byte width and read as two's complement; for example, "FF" with 1
    // byte gives 255 unsigned and -1 signed.
    switch (uBytes) {
    case 1:
        return double(qint8(quint8(uValue)));
    case 2:
        return double(qint16(quint16(uValue)));
    case 4:
        return double(qint32(quint32(uValue)));
    case 8:
        return double(qint64(uValue));
    default:
        return 0.0;
    }
}
