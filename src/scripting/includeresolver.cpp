// Finds each included file where scripts expect it, inlines it once, marks includes it cannot read, and
// joins the lines into the source the engine evaluates.
#include "scripting/includeresolver.h"

#include "app/regularfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

const QRegularExpression& includeExpression()
{
    static const QRegularExpression re(QStringLiteral("^\\s*#include\\s*\""));
    return re;
}

const QRegularExpression& nameEndExpression()
{
    static const QRegularExpression re(QStringLiteral("\".*$"));
    return re;
}

QString absoluteClean(const QString& strPath)
{
    return QDir::cleanPath(QFileInfo(strPath).absoluteFilePath());
}

} // namespace

bool IncludeResolver::Source::exists(const QString& strPath) const
{
    return QFileInfo::exists(strPath);
}

bool IncludeResolver::Source::readLines(const QString& strPath, QStringList& lLines, QString* pstrWhy) const
{
    QByteArray baAll;
    if (!readRegularFile(strPath, s_iMaxFileSize, &baAll, pstrWhy))
        return false;
    lLines = QString::fromUtf8(baAll).split(QLatin1Char('\n'));
    if (lLines.size() > 1 && lLines.constLast().isEmpty())
        lLines.removeLast();
    for (QString& strLine : lLines) {
        if (strLine.endsWith(QLatin1Char('\r')))
            strLine.chop(1);
    }
    return true;
}

IncludeResolver::IncludeResolver(const QString& strProjectDir, const Source& source)
    : m_strProjectDir(strProjectDir)
    , m_source(source)
{
}

bool IncludeResolver::includedName(const QString& strText, QString* pstrName)
{
    const QRegularExpressionMatch match = includeExpression().match(strText);
    if (!match.hasMatch())
        return false;
    QString strName = strText.mid(match.capturedEnd());
    const QRegularExpressionMatch end = nameEndExpression().match(strName);
    if (end.hasMatch())
        strName.truncate(end.capturedStart());
    if (pstrName)
        *pstrName = strName;
    return true;
}

// The project directory first, then the name as it stands (against the working directory), then beside the
// file that holds the include line.
QString IncludeResolver::findInclude(const QString& strName, const QString& strIncludingFile) const
{
    const QString lCandidates[] = {
        absoluteClean(m_strProjectDir + QLatin1Char('/') + strName),
        absoluteClean(strName),
        absoluteClean(QFileInfo(strIncludingFile).absolutePath() + QLatin1Char('/') + strName),
    };
    for (const QString& strCandidate : lCandidates) {
        if (m_source.exists(strCandidate))
            return strCandidate;
    }
    return QString();
}

void IncludeResolver::insertFile(Script* pScript, const QString& strFile, const QStringList& lTexts,
                                 IncludeLineList& lOut, qsizetype iAt) const
{
    IncludeLineList lNew;
    lNew.reserve(qMax<qsizetype>(1, lTexts.size()));
    int iLine = 0;
    for (const QString& strText : lTexts)
        lNew.append(IncludeLine{pScript, strFile, ++iLine, strText});
    if (lNew.isEmpty())
        lNew.append(IncludeLine{pScript, strFile, 1, QString()});
    lOut.insert(iAt, lNew.size(), IncludeLine());
    std::copy(lNew.cbegin(), lNew.cend(), lOut.begin() + iAt);
}

bool IncludeResolver::runPass(Script* pScript, IncludeLineList& lLines, QStringList& lIncluded) const
{
    bool bFound = false;
    for (qsizetype i = 0; i < lLines.size(); ++i) {
        QString strName;
        if (!includedName(lLines.at(i).text, &strName))
            continue;
        bFound = true;
        const QString strPath = findInclude(strName, lLines.at(i).file);
        if (strPath.isEmpty()) {
            lLines[i].text.prepend(QStringLiteral("//"));
            if (m_fnMissing)
                m_fnMissing(lLines.at(i), strName);
            qDebug().noquote() << QStringLiteral("scriptIncludeFiles: include found, but file not!");
            continue;
        }
        if (lIncluded.contains(strPath)) {
            lLines.removeAt(i);
            continue;
        }
        lIncluded.append(strPath);
        QStringList lTexts;
        QString strWhy;
        if (!m_source.readLines(strPath, lTexts, &strWhy)) {
            lLines[i].text.prepend(QStringLiteral("// Error on open include file: "));
            qDebug().noquote() << QStringLiteral("scriptIncludeFiles: error on open include file: ") + strPath
                               << strWhy;
            if (m_fnUnreadable)
                m_fnUnreadable(lLines.at(i), strPath, strWhy);
            continue;
        }
        lLines.removeAt(i);
        insertFile(pScript, strPath, lTexts, lLines, i);
    }
    return bFound;
}

bool IncludeResolver::resolve(Script* pScript, const QString& strMainFile, IncludeLineList& lLines,
                              QString* pstrWhy) const
{
    lLines.clear();
    QStringList lTexts;
    if (!m_source.readLines(strMainFile, lTexts, pstrWhy))
        return false;
    insertFile(pScript, strMainFile, lTexts, lLines, 0);
    QStringList lIncluded;
    while (runPass(pScript, lLines, lIncluded)) {
    }
    return true;
}

QString IncludeResolver::joinLines(const IncludeLineList& lLines)
{
    qsizetype iSize = 0;
    for (const IncludeLine& record : lLines)
        iSize += record.text.size() + 1;
    QString strText;
    strText.reserve(iSize);
    for (const IncludeLine& record : lLines) {
        strText += record.text;
        strText += QLatin1Char('\n');
    }
    return strText;
}
