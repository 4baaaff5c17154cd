// Received text that waits to be processed for a terminal's view, taken in slices.
#pragma once

#include <QList>
#include <QString>

// Texts as they were received, in order, until the terminal takes them in slices: a line of megabytes is worked
// through over several turns of the event loop instead of in one. The texts are kept as received (shared, not
// copied); a slice never ends between the two halves of a surrogate pair.
class TerminalInput
{
public:
    void append(const QString& strText);
    bool isEmpty() const { return m_lTexts.isEmpty(); }
    // Characters waiting.
    qsizetype size() const { return m_iSize; }
    // The next at most iMax characters (more only where one character needs two units and iMax is 1), from one
    // received text.
    QString take(qsizetype iMax);
    void clear();

private:
    QList<QString> m_lTexts;
    qsizetype m_iOffset = 0; // taken of the first text
    qsizetype m_iSize = 0;
};
