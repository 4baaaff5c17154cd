// One message callback of a script: the function to call for messages whose payload and metadata match.
#pragma once

#include <QRegularExpression>
#include <QString>

// A message callback of a script: the global function to call for messages whose text payload and metadata
// contain matches of two regular expressions (an empty expression matches everything). The expressions are
// compiled once, when registered; an invalid one never matches.
class ScriptCallback
{
public:
    ScriptCallback() = default;
    ScriptCallback(const QString& strPayloadRegExp, const QString& strMetadataRegExp, const QString& strCallback);

    // Equal when all three texts are equal.
    bool operator==(const ScriptCallback& other) const;

    bool matches(const QString& strPayload, const QString& strMetadata) const;
    // Whether one of the two expressions is invalid (such a registration never matches).
    bool isInvalid() const { return m_bInvalid; }
    QString errorText() const;

    QString m_strPayloadRegExp;
    QString m_strMetadataRegExp;
    QString m_strCallback;

private:
    QRegularExpression m_rePayload;
    QRegularExpression m_reMetadata;
    bool m_bInvalid = false;
};
