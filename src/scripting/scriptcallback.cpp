// Compiles the callback's expressions once and matches messages against them.
#include "scripting/scriptcallback.h"

ScriptCallback::ScriptCallback(const QString& strPayloadRegExp, const QString& strMetadataRegExp,
                               const QString& strCallback)
    : m_strPayloadRegExp(strPayloadRegExp)
    , m_strMetadataRegExp(strMetadataRegExp)
    , m_strCallback(strCallback)
    , m_rePayload(strPayloadRegExp)
    , m_reMetadata(strMetadataRegExp)
{
    // An invalid expression skips optimize() and makes matches() always false.
    m_bInvalid = !m_rePayload.isValid() || !m_reMetadata.isValid();
    if (!m_bInvalid) {
        m_rePayload.optimize();
        m_reMetadata.optimize();
    }
}

bool ScriptCallback::operator==(const ScriptCallback& other) const
{
    // Only the three texts are compared; the compiled expressions follow from them.
    return m_strPayloadRegExp == other.m_strPayloadRegExp && m_strMetadataRegExp == other.m_strMetadataRegExp &&
           m_strCallback == other.m_strCallback;
}

// An unanchored search: payload expression "abc" matches "xabcx". An empty expression text skips
// its test, so ("", "") matches every message.
bool ScriptCallback::matches(const QString& strPayload, const QString& strMetadata) const
{
    if (m_bInvalid)
        return false;
    if (!m_strPayloadRegExp.isEmpty() && !strPayload.contains(m_rePayload))
        return false;
    return m_strMetadataRegExp.isEmpty() || strMetadata.contains(m_reMetadata);
}

QString ScriptCallback::errorText() const
{
    // The payload expression's error is reported first; the text is empty when both expressions
    // are valid.
    if (!m_rePayload.isValid())
        return QStringLiteral("\"%1\": %2").arg(m_strPayloadRegExp, m_rePayload.errorString());
    if (!m_reMetadata.isValid())
        return QStringLiteral("\"%1\": %2").arg(m_strMetadataRegExp, m_reMetadata.errorString());
    return QString();
}
