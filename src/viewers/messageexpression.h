// A regular expression that filters and editors search messages with, compiled once; an invalid
// pattern is reported once and never searched.
#pragma once

#include <QRegularExpression>
#include <QString>

// A regular expression from a project file or a script, compiled once when it is read or appended. An invalid
// pattern is reported once, here, and never searched afterwards: Qt would warn again on every search.
class MessageExpression
{
public:
    // strCaller names the reader in the one warning of an invalid pattern.
    MessageExpression(const QString& strPattern, const QString& strCaller);

    QString pattern() const { return m_re.pattern(); }
    // The pattern as a text of its own, for a caller in another thread than the one that may drop the expression.
    QString patternCopy() const;
    bool isValid() const { return m_bValid; }
    const QRegularExpression& regularExpression() const { return m_re; }
    // A match anywhere in strText; never one for an invalid pattern.
    bool isFoundIn(const QString& strText) const { return m_bValid && strText.contains(m_re); }

private:
    QRegularExpression m_re;
    bool m_bValid = false;
};
