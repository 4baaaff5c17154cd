// Colours the lines of log and trace viewers by their rules, spreading the work over event-loop turns.
#pragma once

#include "app/turnbudget.h"
#include "viewers/syntaxhighlighterrule.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QTimer>

class QTextDocument;

// Colours the lines of a log or trace viewer with the rules stored for its object (the object's own group
// of the project file, or the group "SyntaxHighlighter-Local" of its local rule file). The rules are read
// once at construction; a window builds a new highlighter to apply changed rules.
//
// Highlighting costs every rule a search per line, so a refresh of thousands of lines (or a whole view when the
// rules change) would hold the event loop for long. Each event-loop turn spends at most s_iTurnBudgetMs in
// it: a line that comes after that is marked and highlighted in a later turn, the newest lines (the ones shown)
// first.
class SyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit SyntaxHighlighter(QTextDocument* pDocument = nullptr, const QString& strSettingsFile = QString(),
                               const QString& strSettingsKey = QString());
    ~SyntaxHighlighter() override;

    void readSettings();
    // Lines still waiting for their colours.
    qsizetype pendingBlocks() const;
    // Highlights every waiting line now.
    void highlightPending();

    static inline int s_iTurnBudgetMs = 10;

    QString m_strSettingsFile;
    QString m_strSettingsKey; // the object's item group
    QList<SyntaxHighlighterRule> m_lRules;

protected:
    void highlightBlock(const QString& strText) override;

private:
    // The format of rule iRule in a line that rule iFirst matched first: iRule's font and text colour on
    // iFirst's background.
    QTextCharFormat format(qsizetype iFirst, qsizetype iRule);

    void highlightSomePending();
    void highlightPendingUntil(bool bBudget);
    void highlightRules(const QString& strText);

    QHash<quint64, QTextCharFormat> m_hFormats;
    TurnBudget m_turn;
    bool m_bCatchingUp = false;
    QTimer m_timerPending;  // zero-interval: the next turn highlights waiting lines
};
