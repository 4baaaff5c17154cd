#include "scripting/errorposition.h"

#include <QRegularExpression>

QString mapErrorPosition(const QString& strText, const IncludeLineList& lLines)
{
    if (lLines.isEmpty())
        return strText;
    // No multi-line option: only a position on the text's last line matches.
    static const QRegularExpression rePosition(QStringLiteral("\\@.*:.*$"));
    const QRegularExpressionMatch match = rePosition.match(strText);
    if (!match.hasMatch())
        return strText;
    const QString strMatched = match.captured();
    bool bOk = false;
    const qlonglong n = QStringView(strMatched).mid(strMatched.lastIndexOf(QLatin1Char(':')) + 1).toLongLong(&bOk);
    if (!bOk || n < 1)
        return strText;
    const IncludeLine& record = (n - 1 < lLines.size()) ? lLines.at(qsizetype(n - 1)) : lLines.constLast();
    QString strResult = strText;
    strResult.replace(match.capturedStart(), match.capturedLength(),
                      QStringLiteral("@%1:%2").arg(record.file).arg(record.line));
    return strResult;
}
