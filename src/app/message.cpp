// Message construction, its type registration for queued connections, and the parameter look-ups in its text.
#include "app/message.h"

#include "app/parameterfinder.h"
#include "app/settings.h"

#include <QRegularExpression>

// The text constructor leaves m_baPayload empty and the byte constructor below leaves m_strPayload
// empty; the other fields keep their defaults.
Message::Message(const QString& strSource, const QString& strTarget, const QDateTime& tTimestamp,
                 const QString& strPayload, const QString& strMetadata)
    : m_strSource(strSource)
    , m_strTarget(strTarget)
    , m_tTimestamp(tTimestamp)
    , m_strPayload(strPayload)
    , m_strMetadata(strMetadata)
{
}

Message::Message(const QString& strSource, const QString& strTarget, const QDateTime& tTimestamp,
                 const QByteArray& baPayload, const QString& strMetadata)
    : m_strSource(strSource)
    , m_strTarget(strTarget)
    , m_tTimestamp(tTimestamp)
    , m_baPayload(baPayload)
    , m_strMetadata(strMetadata)
{
}

QString Message::findParameter(const QString& strSeparator, const QString& strPattern, const QString& strKey) const
{
    // A new finder is built on each call, so no state of a look-up stays in the message.
    return ParameterFinder(strSeparator, strPattern, strKey).find(*this);
}

static QString valueAfterName(const QString& strText, const QString& strSeparator, const QString& strName, bool* pbFound)
{
    // Empty parts are skipped, so "a;;b" split at ";" gives two parts.
    const QStringList lParts = strText.split(strSeparator, Qt::SkipEmptyParts);
    for (const QString& strPart : lParts) {
        // A prefix match: the name "id" also matches the part "idx=3" and yields "x=3".
        if (!strPart.startsWith(strName))
            continue;
        *pbFound = true;
        QString strValue = strPart.mid(strName.size());
        // Only one '=' is removed, so "id==5" gives "=5".
        if (strValue.startsWith(QLatin1Char('=')))
            strValue.remove(0, 1);
        return strValue;
    }
    *pbFound = false;
    return QString();
}

QString Message::getParameter(const QString& strSeparator, const QString& strName) const
{
    bool bFound = false;
    // Only the text payload and then the metadata are searched, never m_baPayload.
    QString strValue = valueAfterName(m_strPayload, strSeparator, strName, &bFound);
    if (bFound)
        return strValue;
    // An empty result can mean either an empty value or no match in either text.
    return valueAfterName(m_strMetadata, strSeparator, strName, &bFound);
}

void registerMessageMetaType()
{
    qRegisterMetaType<Message>("Message");
}
