// Collects the changes to a terminal's view between refreshes and applies them in one bounded edit.
#pragma once

#include "app/turnbudget.h"
#include "viewers/terminaltext.h"

#include <QString>

class QPlainTextEdit;
class QTextCursor;

// Text on its way into a terminal's view: what the messages since the last refresh changed, applied in one
// edit. It holds at most what the view can keep (iMaxLines lines, iMaxChars characters); when it holds that much
// the refresh replaces the document instead of pushing the old lines out one by one. Seen as a TerminalTextView
// it is the view as it will be after the refresh.
//
// The view keeps the last iMaxLines lines as far as they fit into iMaxChars characters; older whole lines go
// first. Without the character bound a peer that never ends its lines would fill the view with iMaxLines lines
// of the longest length, and the document would spend hundreds of milliseconds per refresh compacting the text
// it keeps.
class TerminalViewBuffer : public TerminalTextView
{
public:
    TerminalViewBuffer(QPlainTextEdit* pView, qsizetype iMaxLines, qsizetype iMaxChars = s_iMaxChars);

    void take(const TerminalTextResult& result);
    // Puts the pending change into the view, cursor and scroll position at its end. With a budget (not negative)
    // it stops once the event loop's turn has spent that many milliseconds (this insertion and all other work
    // charged to the turn), at a portion boundary, so that the event loop can turn; true when something is left
    // for the next call.
    bool flush(int iBudgetMs = -1);
    // Drops what is pending (the view is being cleared).
    void clear();
    bool hasPending() const { return !m_strPending.isEmpty() || m_iErase > 0 || m_bReplace; }
    const QString& pending() const { return m_strPending; }

    // The most characters inserted in one step of a sliced flush.
    static constexpr qsizetype s_iPortionChars = 16384;
    // The most characters the view keeps: 10000 lines of 200 characters, or 512 lines at the longest length.
    static constexpr qsizetype s_iMaxChars = qsizetype(1) << 21;

    qsizetype size() const override;
    QChar fromEnd(qsizetype i) const override;

private:
    qsizetype documentLength() const;
    // Keeps the last lines of the pending text that fit into the view's bounds.
    void trim();
    bool overBounds(qsizetype iFactor) const
    {
        return m_iPendingBreaks >= iFactor * m_iMaxLines || m_strPending.size() > iFactor * m_iMaxChars;
    }
    // Removes the view's first lines that iChars more characters holding iBreaks line breaks would push out of
    // its bounds.
    void dropLinesPushedOutBy(QTextCursor& cursor, qsizetype iBreaks, qsizetype iChars);
    // Takes the next portion of the pending text for the view.
    QString takePortion();

    QPlainTextEdit* m_pView = nullptr; // not owned
    qsizetype m_iMaxLines = 0;
    qsizetype m_iMaxChars = 0;
    QString m_strPending;
    qsizetype m_iPendingBreaks = 0;
    qsizetype m_iErase = 0;  // characters to remove from the end of the document first
    bool m_bReplace = false; // the pending text replaces the whole document
    TurnBudget m_turn;
};
