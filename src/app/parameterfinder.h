// A parameter search compiled once and run against every message without copying its text, for the plotter
// and Message::findParameter.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringView>

class Message;

// The compiled form of Message::findParameter: the separator, the expression and the removal expression, built
// once and searched for every message. The text payload is the source when it holds a match of the expression,
// else the metadata; the source is cut at the separator (empty parts dropped, an empty separator cuts between
// every two characters) and the first part holding a match gives the whole match, or its groups joined, with
// every match of the removal expression removed. Parts are searched as views of the source, never copied.
//
// An invalid expression finds nothing and an invalid removal expression removes nothing; neither is searched,
// so Qt's warning about an invalid expression is never printed per message.
class ParameterFinder
{
public:
    ParameterFinder() = default;
    ParameterFinder(const QString& strSeparator, const QString& strPattern, const QString& strKey);

    QString find(const Message& mMsg) const;
    QString find(QStringView svPayload, QStringView svMetadata) const;

    bool isPatternValid() const { return m_bPatternValid; }
    bool isKeyValid() const { return m_bKeyValid; }
    // Empty when both expressions are valid, else a line naming the invalid one and Qt's reason.
    QString errorText() const;

private:
    QString findInParts(QStringView svSource) const;
    QString capturedValue(const QRegularExpressionMatch& match) const;

    QString m_strSeparator;
    QRegularExpression m_rePattern;
    QRegularExpression m_reKey;
    bool m_bPatternValid = false;
    bool m_bKeyValid = false;
    bool m_bHasKey = false;
};
