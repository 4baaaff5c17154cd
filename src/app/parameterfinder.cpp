// Builds the expressions once, checks them, and searches the payload or the metadata cut at the separator.
#include "app/parameterfinder.h"

#include "app/characterboundary.h"
#include "app/message.h"

#include <QStringTokenizer>

ParameterFinder::ParameterFinder(const QString& strSeparator, const QString& strPattern, const QString& strKey)
    : m_strSeparator(strSeparator)
    , m_rePattern(strPattern)
    , m_reKey(strKey)
    , m_bPatternValid(m_rePattern.isValid())
    , m_bKeyValid(m_reKey.isValid())
    , m_bHasKey(!strKey.isEmpty())
{
    // Compiled here rather than at the first message, so every search runs the same code.
    if (m_bPatternValid)
        m_rePattern.optimize();
    if (m_bKeyValid && m_bHasKey)
        m_reKey.optimize();
}

QString ParameterFinder::errorText() const
{
    QString strError;
    if (!m_bPatternValid)
        strError += QStringLiteral("invalid expression \"%1\": %2")
                        .arg(m_rePattern.pattern(), m_rePattern.errorString());
    if (!m_bKeyValid) {
        if (!strError.isEmpty())
            strError += QStringLiteral("; ");
        strError += QStringLiteral("invalid removal expression \"%1\": %2")
                        .arg(m_reKey.pattern(), m_reKey.errorString());
    }
    return strError;
}

QString ParameterFinder::find(const Message& mMsg) const
{
    return find(mMsg.m_strPayload, mMsg.m_strMetadata);
}

QString ParameterFinder::find(QStringView svPayload, QStringView svMetadata) const
{
    if (!m_bPatternValid)
        return QString();
    if (m_rePattern.match(svPayload).hasMatch())
        return findInParts(svPayload);
    if (m_rePattern.match(svMetadata).hasMatch())
        return findInParts(svMetadata);
    return QString();
}

QString ParameterFinder::findInParts(QStringView svSource) const
{
    if (m_strSeparator.isEmpty()) {
        // Every character is a part of its own, as splitting at an empty separator gives; a character beyond the
        // BMP is one too, not two halves in which nothing can match.
        for (qsizetype i = 0; i < svSource.size();) {
            const qsizetype iNext = characterBoundary(svSource, i + 1) == i ? i + 2 : i + 1;
            const QRegularExpressionMatch match = m_rePattern.match(svSource.sliced(i, iNext - i));
            if (match.hasMatch())
                return capturedValue(match);
            i = iNext;
        }
        return QString();
    }
    for (QStringView svPart : QStringTokenizer(svSource, m_strSeparator, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = m_rePattern.match(svPart);
        if (match.hasMatch())
            return capturedValue(match);
    }
    return QString();
}

QString ParameterFinder::capturedValue(const QRegularExpressionMatch& match) const
{
    QString strValue;
    // As the list of captured texts has it: a match whose groups took part in nothing gives the whole match.
    const int iGroups = match.lastCapturedIndex();
    if (iGroups <= 0) {
        strValue = match.capturedView(0).toString();
    } else {
        for (int i = 1; i <= iGroups; ++i)
            strValue += match.capturedView(i);
    }
    if (m_bHasKey && m_bKeyValid)
        strValue.remove(m_reKey);
    return strValue;
}
