// Sets up the log and trace views: fixed font, no wrapping, blue selection and a bounded block count.
#include "viewers/viewertextview.h"

#include "scene/plaintextedit.h"

#include <QFont>
#include <QPalette>
#include <QTextDocument>

PlainTextEdit* createViewerTextView(ChildWindow* pWindow, int iMaxLines, int iPointSize)
{
    auto* pView = new PlainTextEdit(pWindow, false);
    QPalette palette = pView->palette();
    palette.setBrush(QPalette::All, QPalette::Highlight, QBrush(Qt::blue));
    palette.setBrush(QPalette::All, QPalette::HighlightedText, QBrush(Qt::white));
    pView->setPalette(palette);
    pView->setReadOnly(true);
    pView->setWordWrapMode(QTextOption::NoWrap);
    pView->setLineWrapMode(QPlainTextEdit::NoWrap);
    pView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    pView->document()->setMaximumBlockCount(iMaxLines);
    pView->setFont(QFont(QStringLiteral("Courier New"), iPointSize));
    return pView;
}
