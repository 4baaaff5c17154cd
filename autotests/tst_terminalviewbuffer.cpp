// The text on its way into a terminal's view: the lines a refresh pushes out of the view's block limit go
// without being laid out, and the view ends as the document's own limit would leave it.

#include "viewers/terminaltext.h"
#include "viewers/terminalviewbuffer.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// Notes the text of every block the view lays out.
class NotingLayout : public QPlainTextDocumentLayout
{
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;
    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        m_lLaidOut.append(block.text());
        return QPlainTextDocumentLayout::blockBoundingRect(block);
    }
    mutable QStringList m_lLaidOut;
};

QString lines(int iFirst, int iCount, bool bLastEnds = true)
{
    QString strText;
    for (int i = iFirst; i < iFirst + iCount; ++i)
        strText += QStringLiteral("line %1").arg(i) + QLatin1Char('\n');
    if (!bLastEnds)
        strText.chop(1);
    return strText;
}

} // namespace

class TestTerminalViewBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pushedOutLinesAreNotLaidOut_data()
    {
        QTest::addColumn<int>("iShown");
        QTest::addColumn<int>("iAdded");
        QTest::addColumn<bool>("bLastEnds");
        QTest::newRow("view not full") << 10 << 5 << true;
        QTest::newRow("view just full") << 40 << 9 << true;
        QTest::newRow("some pushed out") << 50 << 20 << true;
        QTest::newRow("most pushed out") << 50 << 49 << true;
        QTest::newRow("open last line") << 50 << 20 << false;
    }

    // The view keeps 50 lines; iShown are shown, then a refresh brings iAdded more.
    void pushedOutLinesAreNotLaidOut()
    {
        QFETCH(int, iShown);
        QFETCH(int, iAdded);
        QFETCH(bool, bLastEnds);
        constexpr int iMaxLines = 50;
        QPlainTextEdit view;
        auto* pDocument = new QTextDocument(&view);
        auto* pLayout = new NotingLayout(pDocument);
        pDocument->setDocumentLayout(pLayout);
        view.setDocument(pDocument);
        pDocument->setMaximumBlockCount(iMaxLines);
        view.resize(300, 200);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        // What the document's own limit leaves of the same text.
        QTextDocument reference;
        reference.setMaximumBlockCount(iMaxLines);
        QTextCursor referenceCursor(&reference);

        TerminalViewBuffer buffer(&view, iMaxLines);
        TerminalTextState state;
        const QStringList lTexts = {lines(1, iShown), lines(1 + iShown, iAdded, bLastEnds)};
        for (const QString& strText : lTexts) {
            buffer.take(TerminalText::process(strText, state, buffer));
            pLayout->m_lLaidOut.clear();
            const QStringList lBefore = pDocument->toPlainText().split(QLatin1Char('\n'));
            QVERIFY(!buffer.flush());
            referenceCursor.movePosition(QTextCursor::End);
            referenceCursor.insertText(strText);
            QCOMPARE(pDocument->toPlainText(), reference.toPlainText());
            QCOMPARE(pDocument->blockCount(), reference.blockCount());
            // The lines that went were not laid out on their way.
            const QString strFirstKept = pDocument->firstBlock().text();
            for (const QString& strLine : lBefore) {
                if (strLine == strFirstKept)
                    break;
                // The empty block a new document starts with.
                if (strLine.isEmpty())
                    continue;
                QVERIFY2(!pLayout->m_lLaidOut.contains(strLine), qPrintable(strLine));
            }
        }
        QCOMPARE(view.textCursor().position(), pDocument->characterCount() - 1);
    }
};

QTEST_MAIN(TestTerminalViewBuffer)
#include "tst_terminalviewbuffer.moc"
