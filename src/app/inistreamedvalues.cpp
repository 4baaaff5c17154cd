// Looks at the first bytes of every "@Variant" and "@DateTime" value as QSettings would unescape them and
// accepts only the kinds of value whose stream has a fixed size.
#include "app/inistreamedvalues.h"

#include "app/regularfile.h"

#include <QFileInfo>
#include <QList>

#include <optional>

namespace {

int digitValue(QChar c, int iBase)
{
    const char16_t u = c.unicode();
    const int iValue = (u >= u'0' && u <= u'9') ? u - u'0'
                       : (u >= u'a' && u <= u'f') ? u - u'a' + 10
                       : (u >= u'A' && u <= u'F') ? u - u'A' + 10
                                                  : 99;
    return iValue < iBase ? iValue : -1;
}

// The stream's first bytes as QSettings sees them: the text after the prefix unescaped by its rules (an unknown
// escape is dropped, "\x" and "\0" take every digit that follows, quotes are dropped) and made Latin-1, where a
// character beyond it becomes "?". Only the type number and the first byte of the value are looked at.
QByteArray streamStart(const QString& strText, qsizetype iFrom, qsizetype iWanted)
{
    QByteArray baBytes;
    auto append = [&baBytes](uint uValue) { baBytes.append(uValue > 0xFF ? '?' : char(uValue)); };
    qsizetype i = iFrom;
    while (i < strText.size() && baBytes.size() < iWanted) {
        const QChar c = strText.at(i++);
        if (c == u'"')
            continue;
        if (c != u'\\') {
            append(c.unicode());
            continue;
        }
        if (i >= strText.size())
            break;
        const QChar e = strText.at(i++);
        static const char s_aEscapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'},
                                             {'t', '\t'}, {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''},
                                             {'\\', '\\'}};
        bool bKnown = false;
        for (const auto& escape : s_aEscapes) {
            if (e == QLatin1Char(escape[0])) {
                append(uchar(escape[1]));
                bKnown = true;
                break;
            }
        }
        if (bKnown)
            continue;
        const int iBase = e == u'x' ? 16 : (e >= u'0' && e <= u'7') ? 8 : 0;
        if (iBase == 0)
            continue;
        uint uValue = iBase == 8 ? uint(digitValue(e, 8)) : 0;
        bool bDigits = iBase == 8;
        for (int iDigit; i < strText.size() && (iDigit = digitValue(strText.at(i), iBase)) >= 0; ++i) {
            uValue = uValue > 0xFFFFFF ? 0xFFFFFFFF : uValue * uint(iBase) + uint(iDigit);
            bDigits = true;
        }
        if (bDigits)
            append(uValue);
    }
    return baBytes;
}

quint32 typeNumber(const QByteArray& baStart)
{
    return (quint32(uchar(baStart.at(0))) << 24) | (quint32(uchar(baStart.at(1))) << 16)
           | (quint32(uchar(baStart.at(2))) << 8) | quint32(uchar(baStart.at(3)));
}

// "@Variant(": the oldest stream form, with the old type numbers and no null flag before the value.
bool variantIsFixedSize(const QByteArray& baStart)
{
    if (baStart.size() < 4)
        return true; // the stream ends before a type: nothing is allocated
    const quint32 uType = typeNumber(baStart);
    switch (uType) {
    case 0:                     // invalid
    case 1: case 2: case 3:     // bool, int, uint
    case 4: case 5: case 6:     // long long, unsigned long long, double
    case 7:                     // character
    case 14: case 15: case 16:  // date, time, date and time (no time zone in this form)
    case 64:                    // font: in this form a family name and fixed fields
    case 19: case 20: case 21: case 22: case 23: case 24: case 25: case 26: // rectangles, sizes, lines, points
    case 67:                    // colour
        return true;
    case 66: // brush: a plain style; a texture or a gradient carries an image or a list of stops
        return baStart.size() < 5 || uchar(baStart.at(4)) <= 14;
    default:
        return uType >= 129 && uType <= 135; // long, short, char, unsigned long/short/char, float
    }
}

// "@DateTime(": a newer stream form, type number and null flag first; a date and time with a time zone carries
// the zone's name.
bool dateTimeIsFixedSize(const QByteArray& baStart)
{
    if (baStart.size() < 4)
        return true;
    if (typeNumber(baStart) != 16)
        return false;
    return baStart.size() < 18 || uchar(baStart.at(17)) != 3;
}

} // namespace

namespace IniStreamedValues {

QString firstUnsafe(const QByteArray& baIniText)
{
    const QList<QByteArray> lLines = baIniText.split('\n');
    for (qsizetype iLine = 0; iLine < lLines.size(); ++iLine) {
        const QByteArray& baLine = lLines.at(iLine);
        if (!baLine.contains('@'))
            continue;
        const qsizetype iEquals = baLine.indexOf('=');
        if (iEquals < 0)
            continue;
        const QString strValue = QString::fromUtf8(baLine.mid(iEquals + 1));
        for (const QString& strPrefix : {QStringLiteral("@Variant("), QStringLiteral("@DateTime(")}) {
            const bool bVariant = strPrefix.size() == 9;
            for (qsizetype iAt = strValue.indexOf(strPrefix); iAt >= 0; iAt = strValue.indexOf(strPrefix, iAt + 1)) {
                const QByteArray baStart = streamStart(strValue, iAt + strPrefix.size(), bVariant ? 5 : 18);
                if (bVariant ? variantIsFixedSize(baStart) : dateTimeIsFixedSize(baStart))
                    continue;
                return QStringLiteral("line %1: %2 holds a value of kind %3 that is not read")
                    .arg(iLine + 1)
                    .arg(QString::fromUtf8(baLine.left(iEquals).trimmed()))
                    .arg(baStart.size() >= 4 ? typeNumber(baStart) : 0);
            }
        }
    }
    return QString();
}

bool fileIsSafe(const QString& strFile, QString* pstrWhy)
{
    const QFileInfo info(strFile);
    if (!info.exists())
        return true;
    QByteArray baText;
    QString strWhy;
    if (!readRegularFile(strFile, s_iMaxFileBytes, &baText, &strWhy)) {
        // A directory or an unreadable file gives QSettings nothing to read: its reader reports it.
        if (info.isDir() || (info.isFile() && info.size() <= s_iMaxFileBytes && !info.isReadable()))
            return true;
    } else {
        strWhy = firstUnsafe(baText);
    }
    if (strWhy.isEmpty())
        return true;
    if (pstrWhy)
        *pstrWhy = strFile + QStringLiteral(", ") + strWhy;
    return false;
}

} // namespace IniStreamedValues
