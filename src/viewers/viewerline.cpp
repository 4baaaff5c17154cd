#include "viewers/viewerline.h"

namespace {

const QString g_strSeparator = QStringLiteral(":  ");

} // namespace

QString ViewerLine::timeText(const Message& mMsg, bool bAbsolute, qint64 iStartTime)
{
    if (bAbsolute)
        return mMsg.m_tTimestamp.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
    // Whole milliseconds: the integer parts give the digits exactly, without rounding of a double.
    const qint64 iDiff = mMsg.m_tTimestamp.toMSecsSinceEpoch() - iStartTime;
    const qint64 iAbs = iDiff < 0 ? -iDiff : iDiff;
    return QStringLiteral("%1%2.%3")
        .arg(iDiff < 0 ? QStringLiteral("-") : QString())
        .arg(iAbs / 1000)
        .arg(iAbs % 1000, 3, 10, QLatin1Char('0'));
}

QString ViewerLine::payloadText(const Message& mMsg)
{
    if (!mMsg.m_strPayload.isEmpty())
        return mMsg.m_strPayload;
    return QString::fromLatin1(mMsg.m_baPayload.toHex().toUpper());
}

QString ViewerLine::join(const QString& strTime, const QString& strSource, const QString& strText)
{
    QString strLine;
    strLine.reserve(strTime.size() + strSource.size() + strText.size() + 6);
    strLine += strTime;
    strLine += g_strSeparator;
    strLine += strSource;
    strLine += g_strSeparator;
    strLine += strText;
    return strLine;
}

QString ViewerLine::batch(const QStringList& lLines, qsizetype iMax, bool bCut)
{
    const qsizetype iFirst = iMax >= lLines.size() ? 0 : lLines.size() - qMax<qsizetype>(iMax, 0);
    qsizetype iSize = 0;
    for (qsizetype i = iFirst; i < lLines.size(); ++i)
        iSize += lLines.at(i).size() + 4;
    QString strBatch;
    strBatch.reserve(iSize);
    static const QString strDoNotCut = QStringLiteral("donotcut");
    for (qsizetype i = iFirst; i < lLines.size(); ++i) {
        const QString& strLine = lLines.at(i);
        if (bCut && strLine.size() >= s_iCutLength && !strLine.contains(strDoNotCut)) {
            strBatch += QStringView(strLine).left(s_iCutLength);
            strBatch += QStringLiteral("...");
        } else {
            strBatch += strLine;
        }
        strBatch += QLatin1Char('\n');
    }
    // What "\n$" finds: the final line feed, and the one before it when the last line ended with one.
    if (strBatch.endsWith(QLatin1Char('\n')))
        strBatch.chop(1);
    if (strBatch.endsWith(QLatin1Char('\n')))
        strBatch.chop(1);
    return strBatch;
}

void ViewerLine::appendBounded(QStringList& lLines, const QString& strLine, qsizetype iMax)
{
    if (iMax <= 0) {
        lLines.clear();
        return;
    }
    lLines.append(strLine);
    while (lLines.size() > iMax)
        lLines.removeFirst();
}
