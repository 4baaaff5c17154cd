// Appends received text, and sends typed keys or, on Return, the lines of the view.
#include "scene/plaintextedit.h"

#include "scene/childwindow.h"

#include <QKeyEvent>

namespace {

bool isReturn(const QKeyEvent* pEvent)
{
    return pEvent->key() == Qt::Key_Return || pEvent->key() == Qt::Key_Enter;
}

} // namespace

PlainTextEdit::PlainTextEdit(ChildWindow* pChildWindow, bool bCaptureKeys)
    : m_pChildWindow(pChildWindow)
    , m_bCaptureKeys(bCaptureKeys)
{
}

void PlainTextEdit::appendPlainText(const QString& strText)
{
    QPlainTextEdit::appendPlainText(strText);
}

void PlainTextEdit::keyPressEvent(QKeyEvent* event)
{
    if (!m_bCaptureKeys) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (m_bLineMode) {
        QPlainTextEdit::keyPressEvent(event);
        if (isReturn(event))
            emitLines();
        return;
    }
    const QString strKey = isReturn(event) ? m_strLineDelimiter : event->text();
    if (!strKey.isEmpty())
        emit keyPressed(strKey);
    if (m_bEcho && strKey != m_strLineDelimiter)
        QPlainTextEdit::keyPressEvent(event);
}

// Everything in the view is sent, one line per line break, and the view is emptied. The break that Return
// has just inserted ends the last line only when the cursor stood at the end; inside the text it splits it.
void PlainTextEdit::emitLines()
{
    QString strText = toPlainText();
    if (strText.endsWith(QLatin1Char('\n')))
        strText.chop(1);
    const QStringList lLines = strText.split(QLatin1Char('\n'), Qt::KeepEmptyParts);
    for (const QString& strLine : lLines)
        emit keyPressed(strLine + m_strLineDelimiter);
    clear();
}

void PlainTextEdit::focusInEvent(QFocusEvent* event)
{
    if (m_pChildWindow)
        m_pChildWindow->focusIn();
    QPlainTextEdit::focusInEvent(event);
}
