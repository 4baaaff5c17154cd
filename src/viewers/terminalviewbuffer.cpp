// Keeps the pending text trimmed to the view's line limit and inserts it in slices that let the event
// loop turn.
#include "viewers/terminalviewbuffer.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

qsizetype countBreaks(QStringView text)
{
    return text.count(QLatin1Char('\n'));
}

} // namespace

TerminalViewBuffer::TerminalViewBuffer(QPlainTextEdit* pView, qsizetype iMaxLines, qsizetype iMaxChars)
    : m_pView(pView)
    , m_iMaxLines(iMaxLines)
    , m_iMaxChars(std::max<qsizetype>(iMaxChars, 1))
{
}

qsizetype TerminalViewBuffer::documentLength() const
{
    // The document counts the end of its last block as one more character.
    return m_pView->document()->characterCount() - 1;
}

qsizetype TerminalViewBuffer::size() const
{
    const qsizetype iDocument = m_bReplace ? 0 : documentLength() - m_iErase;
    return iDocument + m_strPending.size();
}

QChar TerminalViewBuffer::fromEnd(qsizetype i) const
{
    if (i < m_strPending.size())
        return m_strPending.at(m_strPending.size() - 1 - i);
    const qsizetype iPosition = documentLength() - m_iErase - 1 - (i - m_strPending.size());
    const QChar c = m_pView->document()->characterAt(int(iPosition));
    return c == QChar::ParagraphSeparator ? QChar(QLatin1Char('\n')) : c;
}

void TerminalViewBuffer::take(const TerminalTextResult& result)
{
    if (result.m_iErase > 0) {
        const qsizetype iFromPending = std::min(result.m_iErase, m_strPending.size());
        m_iPendingBreaks -= countBreaks(QStringView(m_strPending).right(iFromPending));
        m_strPending.chop(iFromPending);
        // What was pushed out or is to be replaced cannot be erased any more.
        if (!m_bReplace)
            m_iErase = std::min(m_iErase + result.m_iErase - iFromPending, documentLength());
    }
    if (result.m_strAppend.isEmpty())
        return;
    // A text that fills the view alone replaces it; only its last lines are kept, without copying the rest.
    if (result.m_iBreaks >= m_iMaxLines) {
        qsizetype iPos = result.m_strAppend.size();
        for (qsizetype i = 0; i < m_iMaxLines; ++i)
            iPos = result.m_strAppend.lastIndexOf(QLatin1Char('\n'), iPos - 1);
        m_strPending = result.m_strAppend.mid(iPos + 1);
        m_iPendingBreaks = m_iMaxLines - 1;
        m_bReplace = true;
        m_iErase = 0;
        return;
    }
    m_strPending += result.m_strAppend;
    m_iPendingBreaks += result.m_iBreaks;
    // Trimmed in steps, so that a long stream between two refreshes costs each character one copy at most.
    if (overBounds(2))
        trim();
}

void TerminalViewBuffer::trim()
{
    // With iMaxLines line breaks or more than iMaxChars characters pending, the view will hold nothing but
    // pending lines.
    qsizetype iPos = 0;
    for (qsizetype iDrop = m_iPendingBreaks - m_iMaxLines + 1; iDrop > 0; --iDrop)
        iPos = m_strPending.indexOf(QLatin1Char('\n'), iPos) + 1;
    const qsizetype iCharsFrom = m_strPending.size() - m_iMaxChars;
    if (iPos < iCharsFrom) {
        // From the first line that fits whole; a last line longer than the bound alone keeps its end.
        const qsizetype iBreak = m_strPending.indexOf(QLatin1Char('\n'), iCharsFrom - 1);
        iPos = iBreak >= 0 && iBreak + 1 < m_strPending.size() ? iBreak + 1 : iCharsFrom;
    }
    m_iPendingBreaks -= countBreaks(QStringView(m_strPending).left(iPos));
    m_strPending.remove(0, iPos);
    m_bReplace = true;
    m_iErase = 0;
}

bool TerminalViewBuffer::flush(int iBudgetMs)
{
    const TurnBudget::Charge charge(m_turn);
    if (overBounds(1))
        trim();
    QTextDocument* pDocument = m_pView->document();
    QTextCursor cursor(pDocument);
    if (m_bReplace) {
        pDocument->setPlainText(takePortion());
        m_bReplace = false;
    } else if (m_iErase > 0) {
        const qsizetype iEnd = documentLength();
        cursor.setPosition(int(iEnd - m_iErase));
        cursor.setPosition(int(iEnd), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        m_iErase = 0;
    }
    // Portions appended one after the other give the document the same text as one insertion of all of them. At
    // least one portion per call, so that a sliced flush always gets on.
    bool bFirst = true;
    while (!m_strPending.isEmpty() && (bFirst || iBudgetMs < 0 || !m_turn.spent(iBudgetMs))) {
        const qsizetype iBreaksBefore = m_iPendingBreaks;
        const QString strPortion = takePortion();
        dropLinesPushedOutBy(cursor, iBreaksBefore - m_iPendingBreaks, strPortion.size());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(strPortion);
        bFirst = false;
    }
    cursor.movePosition(QTextCursor::End);
    m_pView->setTextCursor(cursor);
    m_pView->ensureCursorVisible();
    return hasPending();
}

void TerminalViewBuffer::dropLinesPushedOutBy(QTextCursor& cursor, qsizetype iBreaks, qsizetype iChars)
{
    // The document's own block limit would drop the same lines after the insertion, but it walks a cursor over
    // them block by block and lays out every one: tens of milliseconds for a few hundred lines. Selected by
    // position inside an edit block, no line is laid out.
    const QTextDocument* pDocument = m_pView->document();
    const qsizetype iBlocks = pDocument->blockCount();
    const qsizetype iDrop = pDocument->maximumBlockCount() > 0 ? iBlocks + iBreaks - pDocument->maximumBlockCount() : 0;
    const qsizetype iExcess = documentLength() + iChars - m_iMaxChars;
    if (iDrop <= 0 && iExcess <= 0)
        return;
    // One block stays for the text to go on from; the limit takes care of a portion that fills the view alone.
    QTextBlock firstKept = pDocument->findBlockByNumber(int(std::clamp<qsizetype>(iDrop, 0, iBlocks - 1)));
    if (iExcess > firstKept.position()) {
        // The first line that begins at or after the excess, as far as one is left.
        QTextBlock block = pDocument->findBlock(int(std::min(iExcess, documentLength())));
        if (block.position() < iExcess && block.next().isValid())
            block = block.next();
        firstKept = block.isValid() ? block : pDocument->lastBlock();
    }
    if (firstKept.position() <= 0)
        return;
    cursor.beginEditBlock();
    cursor.setPosition(0);
    cursor.setPosition(firstKept.position(), QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cursor.endEditBlock();
}

QString TerminalViewBuffer::takePortion()
{
    qsizetype iLength = m_strPending.size();
    if (iLength > s_iPortionChars) {
        // Up to a line end when there is one in the portion.
        const qsizetype iBreak = m_strPending.lastIndexOf(QLatin1Char('\n'), s_iPortionChars - 1);
        iLength = iBreak >= 0 ? iBreak + 1 : s_iPortionChars;
    }
    QString strPortion = m_strPending.left(iLength);
    m_iPendingBreaks -= countBreaks(strPortion);
    // Removing at the front moves no characters.
    m_strPending.remove(0, iLength);
    return strPortion;
}

void TerminalViewBuffer::clear()
{
    m_strPending.clear();
    m_iPendingBreaks = 0;
    m_iErase = 0;
    m_bReplace = false;
}
