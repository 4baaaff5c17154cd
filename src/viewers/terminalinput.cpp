// Hands out received text in slices that end on character boundaries.
#include "viewers/terminalinput.h"

#include "app/characterboundary.h"

void TerminalInput::append(const QString& strText)
{
    if (strText.isEmpty())
        return;
    m_lTexts.append(strText);
    m_iSize += strText.size();
}

QString TerminalInput::take(qsizetype iMax)
{
    if (m_lTexts.isEmpty())
        return QString();
    const QString& strFirst = m_lTexts.first();
    if (m_iOffset == 0 && strFirst.size() <= iMax) {
        m_iSize -= strFirst.size();
        return m_lTexts.takeFirst();
    }
    qsizetype iEnd = qMin(strFirst.size(), m_iOffset + qMax<qsizetype>(iMax, 1));
    // Before a pair the cut would split, or after it where the slice would hold nothing else.
    const qsizetype iCut = characterBoundary(strFirst, iEnd);
    iEnd = iCut > m_iOffset ? iCut : iEnd + 1;
    QString strSlice = strFirst.mid(m_iOffset, iEnd - m_iOffset);
    m_iSize -= strSlice.size();
    if (iEnd == strFirst.size()) {
        m_lTexts.removeFirst();
        m_iOffset = 0;
    } else {
        m_iOffset = iEnd;
    }
    return strSlice;
}

void TerminalInput::clear()
{
    m_lTexts.clear();
    m_iOffset = 0;
    m_iSize = 0;
}
