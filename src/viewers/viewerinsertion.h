// A refresh's lines inserted into a view over several turns, so the window never blocks for long.
#pragma once

#include "app/turnbudget.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

// The lines a refresh of a log or trace window hands to its view. Thousands of lines take longer to insert than
// one turn of the event loop should last, so they go in over several turns: at most s_iTurnBudgetMs of inserting
// per turn (and always at least one portion, so that the view gets on), in order, the next portion in the next turn.
// The view ends with the same text as if each refresh had appended its whole batch at once. A clear drops what
// still waits; pausing or stopping the window does not, for the lines were taken before.
class ViewerInsertion : public QObject
{
    Q_OBJECT

public:
    // pView is the window's view; the insertion belongs to pParent, the window.
    ViewerInsertion(QPlainTextEdit* pView, QObject* pParent);

    // Takes a refresh's batch: the last iMax lines of lLines (nothing when iMax is not positive), each followed
    // by a line feed, the final line feeds that "\n$" finds removed. With bCut a line of 2048 characters or more
    // that does not hold "donotcut" becomes its first 2048 characters and "...". A batch that alone fills the
    // view replaces what the view shows. The first portion goes into the view now.
    void take(const QStringList& lLines, qsizetype iMax, bool bCut);
    // The view is being cleared: what waits is dropped.
    void clear();
    // Lines taken but not yet in the view.
    qsizetype waiting() const { return m_lLines.size(); }

    static inline int s_iTurnBudgetMs = 10;
    // A portion holds at most this many lines or, past the first line, characters.
    static constexpr qsizetype s_iPortionLines = 500;
    static constexpr qsizetype s_iPortionChars = 65536;

private:
    // Inserts portions until the turn's share is spent; the rest waits for the next turn.
    void insertSome();
    void insertPortion();

    QPointer<QPlainTextEdit> m_pView; // not owned; a view gone first takes nothing more
    // Waiting lines, oldest first, each batch's last line already without the line feed "\n$" removes.
    QStringList m_lLines;
    // The view is to be emptied before the next portion: what waits fills it.
    bool m_bReplace = false;
    TurnBudget m_turn;
    QTimer m_timerNext; // zero-interval: the next turn goes on
};
