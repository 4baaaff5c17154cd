// The text on its way into a terminal's view: the lines a refresh pushes out of the view's block limit go
// without being laid out, and the view ends as the document's own limit would leave it; the view keeps no more
// characters than its bound, also of a line that never ends; and what several messages change between two
// refreshes adds up as the same text in one message would.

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

const QString g_strEsc = QStringLiteral("\x1b");

// iLength characters counting on from iFrom, so that every part of a long line reads differently.
QString digits(qsizetype iFrom, qsizetype iLength)
{
    QString str(iLength, Qt::Uninitialized);
    for (qsizetype i = 0; i < iLength; ++i)
        str[i] = QLatin1Char(char('0' + (iFrom + i) % 10));
    return str;
}

// The last lines of strText that the view keeps: at most iMaxLines lines, and of those the last whole ones that
// fit into iMaxChars characters.
QString lastLinesThatFit(const QString& strText, qsizetype iMaxLines, qsizetype iMaxChars)
{
    QStringList lLines = strText.split(QLatin1Char('\n'));
    if (lLines.size() > iMaxLines)
        lLines = lLines.mid(lLines.size() - iMaxLines);
    while (lLines.size() > 1 && lLines.join(QLatin1Char('\n')).size() > iMaxChars)
        lLines.removeFirst();
    return lLines.join(QLatin1Char('\n'));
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

    void viewKeepsNoMoreCharactersThanItsBound_data()
    {
        QTest::addColumn<int>("iMessages");
        QTest::addColumn<int>("iLength");
        QTest::addColumn<bool>("bLineEnds");
        QTest::addColumn<int>("iRefreshEvery");
        QTest::newRow("endless line in one message") << 1 << 100000 << false << 1;
        QTest::newRow("endless line, a refresh after each message") << 40 << 3000 << false << 1;
        QTest::newRow("endless line, one refresh") << 40 << 3000 << false << 40;
        QTest::newRow("long lines, some refreshes") << 60 << 2500 << true << 7;
        QTest::newRow("short lines: the line limit decides") << 300 << 20 << true << 9;
    }

    // The view keeps 50 lines and 20000 characters. A line longer than a terminal's line goes on in the next line,
    // and what no longer fits goes as whole lines, oldest first.
    void viewKeepsNoMoreCharactersThanItsBound()
    {
        QFETCH(int, iMessages);
        QFETCH(int, iLength);
        QFETCH(bool, bLineEnds);
        QFETCH(int, iRefreshEvery);
        constexpr int iMaxLines = 50;
        constexpr qsizetype iMaxChars = 20000;
        QPlainTextEdit view;
        view.document()->setMaximumBlockCount(iMaxLines);
        TerminalViewBuffer buffer(&view, iMaxLines, iMaxChars);
        TerminalTextState state;
        QString strAll; // everything as a view without bounds would show it
        TerminalTextState allState;
        for (int i = 0; i < iMessages; ++i) {
            QString strText = digits(qsizetype(i) * iLength, iLength);
            if (bLineEnds)
                strText += QLatin1Char('\n');
            buffer.take(TerminalText::process(strText, state, buffer));
            TerminalText::apply(strAll, TerminalText::process(strText, allState, TerminalTextString(strAll)));
            if ((i + 1) % iRefreshEvery == 0 || i + 1 == iMessages)
                QVERIFY(!buffer.flush());
            QVERIFY(buffer.pending().size() <= 2 * iMaxChars + strText.size());
        }
        QTextDocument* pDocument = view.document();
        QVERIFY(pDocument->characterCount() - 1 <= iMaxChars);
        QVERIFY(pDocument->blockCount() <= iMaxLines);
        QCOMPARE(pDocument->toPlainText(), lastLinesThatFit(strAll, iMaxLines, iMaxChars));
        QCOMPARE(view.textCursor().position(), pDocument->characterCount() - 1);
    }

    void changesBetweenRefreshesAddUp_data()
    {
        QTest::addColumn<QString>("strShown");
        QTest::addColumn<QStringList>("lMessages");
        QTest::addColumn<QString>("strExpected");
        QTest::newRow("two backspaces") << QStringLiteral("abc") << QStringList{QStringLiteral("\b"), QStringLiteral("\b")}
                                        << QStringLiteral("a");
        QTest::newRow("three backspaces") << QStringLiteral("abc")
                                          << QStringList{QStringLiteral("\b"), QStringLiteral("\b"), QStringLiteral("\b")}
                                          << QString();
        QTest::newRow("more backspaces than shown, then text")
            << QStringLiteral("ab") << QStringList{QStringLiteral("\b"), QStringLiteral("\b"), QStringLiteral("\b"), QStringLiteral("c")}
            << QStringLiteral("c");
        QTest::newRow("into new text and what is shown")
            << QStringLiteral("abc") << QStringList{QStringLiteral("de"), QStringLiteral("\b\b\b"), QStringLiteral("\b")}
            << QStringLiteral("a");
        QTest::newRow("erasure after erasure") << QStringLiteral("> pass")
                                               << QStringList{QStringLiteral("\b \b"), QStringLiteral("\b \b")}
                                               << QStringLiteral("> pa");
        QTest::newRow("backspace joins the lines") << QStringLiteral("x\n")
                                                   << QStringList{QStringLiteral("\b"), QStringLiteral("y")}
                                                   << QStringLiteral("xy");
        QTest::newRow("CR, then LF") << QStringLiteral("AT") << QStringList{QStringLiteral("\r"), QStringLiteral("\nOK\r"), QStringLiteral("\n")}
                                     << QStringLiteral("AT\nOK\n");
        QTest::newRow("line ends after line ends") << QStringLiteral("a\n")
                                                   << QStringList{QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("b\r"), QStringLiteral("\r")}
                                                   << QStringLiteral("a\nb\n");
        QTest::newRow("clear screen in parts") << QStringLiteral("old ")
                                               << QStringList{g_strEsc + QStringLiteral("[2"), QStringLiteral("J") + g_strEsc,
                                                              QStringLiteral("[H>")}
                                               << QStringLiteral("old >");
        QTest::newRow("erase line, then backspaces") << QStringLiteral("ab")
                                                     << QStringList{QStringLiteral("c") + g_strEsc, QStringLiteral("[K\b"), QStringLiteral("\b")}
                                                     << QStringLiteral("a");
    }

    // Messages that reach the terminal between two refreshes leave the view as the same text in one message does,
    // and as a refresh after each of them does.
    void changesBetweenRefreshesAddUp()
    {
        QFETCH(QString, strShown);
        QFETCH(QStringList, lMessages);
        QFETCH(QString, strExpected);
        // 0: one refresh after all messages, 1: a refresh after each, 2: the messages joined into one.
        for (int iWay = 0; iWay < 3; ++iWay) {
            QPlainTextEdit view;
            view.document()->setMaximumBlockCount(50);
            TerminalViewBuffer buffer(&view, 50);
            TerminalTextState state;
            buffer.take(TerminalText::process(strShown, state, buffer));
            QVERIFY(!buffer.flush());
            QCOMPARE(view.toPlainText(), strShown);
            const QStringList lTexts = iWay == 2 ? QStringList{lMessages.join(QString())} : lMessages;
            for (const QString& strText : lTexts) {
                buffer.take(TerminalText::process(strText, state, buffer));
                if (iWay == 1)
                    QVERIFY(!buffer.flush());
            }
            QVERIFY(!buffer.flush());
            QVERIFY2(view.toPlainText() == strExpected,
                     qPrintable(QStringLiteral("way %1: %2").arg(iWay).arg(view.toPlainText().toHtmlEscaped())));
        }
    }
};

QTEST_MAIN(TestTerminalViewBuffer)
#include "tst_terminalviewbuffer.moc"
