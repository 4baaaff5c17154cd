// Puts a refresh's lines into a log or trace view a portion per event-loop turn, in order.
#include "viewers/viewerinsertion.h"

#include "viewers/viewerline.h"

#include <QPlainTextEdit>

ViewerInsertion::ViewerInsertion(QPlainTextEdit* pView, QObject* pParent)
    : QObject(pParent)
    , m_pView(pView)
{
    m_timerNext.setSingleShot(true);
    m_timerNext.setInterval(0);
    connect(&m_timerNext, &QTimer::timeout, this, &ViewerInsertion::insertSome);
}

void ViewerInsertion::take(const QStringList& lLines, qsizetype iMax, bool bCut)
{
    if (iMax <= 0 || lLines.isEmpty())
        return;
    const qsizetype iFirst = qMax<qsizetype>(0, lLines.size() - iMax);
    // A batch that fills the view pushes out everything shown or waiting before it.
    if (lLines.size() - iFirst >= iMax) {
        m_lLines.clear();
        m_bReplace = true;
    }
    const qsizetype iBefore = m_lLines.size();
    for (qsizetype i = iFirst; i < lLines.size(); ++i)
        m_lLines.append(ViewerLine::shown(lLines.at(i), bCut));
    // What "\n$" finds in the batch besides its own final line feed: one that ends its last line.
    QString& strLast = m_lLines.last();
    if (strLast.endsWith(QLatin1Char('\n')))
        strLast.chop(1);
    // A batch that is no text at all adds nothing to the view.
    if (m_lLines.size() == iBefore + 1 && strLast.isEmpty())
        m_lLines.removeLast();
    // Lines beyond what the view keeps would be pushed out again before anyone saw them.
    if (m_lLines.size() >= iMax) {
        m_lLines.remove(0, m_lLines.size() - iMax);
        m_bReplace = true;
    }
    insertSome();
}

void ViewerInsertion::clear()
{
    m_lLines.clear();
    m_bReplace = false;
    m_timerNext.stop();
}

void ViewerInsertion::insertSome()
{
    if (!m_pView) {
        clear();
        return;
    }
    // A quit's hand-over goes first, and the window closes after it: the lines wait, and are thrown away with it
    // unless the quit is cancelled.
    if (m_turn.waits()) {
        if (!m_lLines.isEmpty())
            m_timerNext.start();
        return;
    }
    if (m_bReplace) {
        m_pView->clear();
        m_bReplace = false;
    }
    bool bFirst = true;
    while (!m_lLines.isEmpty() && (bFirst || !m_turn.spent(s_iTurnBudgetMs))) {
        const TurnBudget::Charge charge(m_turn);
        insertPortion();
        bFirst = false;
    }
    if (!m_lLines.isEmpty())
        m_timerNext.start();
}

void ViewerInsertion::insertPortion()
{
    qsizetype iCount = 0;
    qsizetype iChars = 0;
    while (iCount < m_lLines.size() && iCount < s_iPortionLines
           && (iCount == 0 || iChars + m_lLines.at(iCount).size() <= s_iPortionChars)) {
        iChars += m_lLines.at(iCount).size() + 1;
        ++iCount;
    }
    QString strPortion;
    strPortion.reserve(iChars);
    for (qsizetype i = 0; i < iCount; ++i) {
        if (i > 0)
            strPortion += QLatin1Char('\n');
        strPortion += m_lLines.at(i);
    }
    // Taking from the front moves none of the lines behind.
    m_lLines.remove(0, iCount);
    // Portions appended one after the other make the same blocks as one append of all of them.
    m_pView->appendPlainText(strPortion);
}
