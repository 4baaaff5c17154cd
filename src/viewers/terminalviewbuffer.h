#pragma once

#include "viewers/terminaltext.h"

#include <QString>

class QPlainTextEdit;

// Text on its way into a terminal's view: what the messages since the last refresh changed, applied in one
// edit. It holds at most what the view can keep (iMaxLines lines); when it holds that many line breaks the
// refresh replaces the document instead of pushing the old lines out one by one. Seen as a TerminalTextView it
// is the view as it will be after the refresh.
class TerminalViewBuffer : public TerminalTextView
{
public:
    TerminalViewBuffer(QPlainTextEdit* pView, qsizetype iMaxLines);

    void take(const TerminalTextResult& result);
    // Puts the pending change into the view, cursor and scroll position at its end.
    void flush();
    // Drops what is pending (the view is being cleared).
    void clear();
    bool hasPending() const { return !m_strPending.isEmpty() || m_iErase > 0 || m_bReplace; }
    const QString& pending() const { return m_strPending; }

    qsizetype size() const override;
    QChar fromEnd(qsizetype i) const override;

private:
    qsizetype documentLength() const;
    // Keeps the last m_iMaxLines lines of the pending text.
    void trim();

    QPlainTextEdit* m_pView = nullptr; // not owned
    qsizetype m_iMaxLines = 0;
    QString m_strPending;
    qsizetype m_iPendingBreaks = 0;
    qsizetype m_iErase = 0;  // characters to remove from the end of the document first
    bool m_bReplace = false; // the pending text replaces the whole document
};
