#pragma once

#include "viewers/syntaxhighlighterrule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class QTextDocument;

// Colours the lines of a log or trace viewer with the rules stored for its object (the object's own group
// of the project file, or the group "SyntaxHighlighter-Local" of its local rule file). The rules are read
// once at construction; a window builds a new highlighter to apply changed rules.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SyntaxHighlighter(QTextDocument* pDocument = nullptr, const QString& strSettingsFile = QString(),
                               const QString& strSettingsKey = QString());
    ~SyntaxHighlighter() override;

    void readSettings();

    QString m_strSettingsFile;
    QString m_strSettingsKey; // the object's item group
    QList<SyntaxHighlighterRule> m_lRules;

protected:
    void highlightBlock(const QString& strText) override;

private:
    // The format of rule iRule in a line that rule iFirst matched first: iRule's font and text colour on
    // iFirst's background.
    QTextCharFormat format(qsizetype iFirst, qsizetype iRule);

    QHash<quint64, QTextCharFormat> m_hFormats;
};
