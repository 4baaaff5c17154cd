// Finds the position at the end of each line of an error or stack text and looks it up in the line map.
#include "scripting/errorposition.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

// One line of a stack: its position ("...@file:line" at its end) mapped.
QString mapLine(const QString& strLine, const IncludeLineList& lLines)
{
    static const QRegularExpression rePosition(QStringLiteral("\\@.*:.*$"));
    const QRegularExpressionMatch match = rePosition.match(strLine);
    if (!match.hasMatch())
        return strLine;
    const QString strMatched = match.captured();
    bool bOk = false;
    const qlonglong n = QStringView(strMatched).mid(strMatched.lastIndexOf(QLatin1Char(':')) + 1).toLongLong(&bOk);
    if (!bOk || n < 1)
        return strLine;
    const IncludeLine& record = (n - 1 < lLines.size()) ? lLines.at(qsizetype(n - 1)) : lLines.constLast();
    QString strResult = strLine;
    strResult.replace(match.capturedStart(), match.capturedLength(),
                      QStringLiteral("@%1:%2").arg(record.file).arg(record.line));
    return strResult;
}

} // namespace

QString hostCodeFileName()
{
    return QStringLiteral(":/vorantis/hostcode.js");
}

QString mapErrorPosition(const QString& strText, const IncludeLineList& lLines)
{
    // The engine names a resource file by its address: ":/x" becomes "qrc:/x".
    static const QString strHostFrame = QStringLiteral("@qrc") + hostCodeFileName() + QLatin1Char(':');
    if (lLines.isEmpty() && !strText.contains(strHostFrame))
        return strText;
    // Every frame of a stack names the file and line it stands in, an included file's own among them.
    QStringList lTextLines;
    for (const QString& strLine : strText.split(QLatin1Char('\n'))) {
        if (strLine.contains(strHostFrame))
            continue;
        lTextLines.append(lLines.isEmpty() ? strLine : mapLine(strLine, lLines));
    }
    return lTextLines.join(QLatin1Char('\n'));
}
