// The trace viewer object and window, and the highlighter the viewers share, on a real project file.

#include "numberedviewlines.h"
#include "scenefixture.h"

#include "scene/plaintextedit.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/configitemtraceviewer.h"
#include "viewers/syntaxhighlighter.h"
#include "viewers/viewerinsertion.h"
#include "viewers/viewerline.h"

#include <QBrush>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextLayout>

namespace {

const QDateTime g_tTime(QDate(2024, 3, 5), QTime(14, 7, 9, 42));

Message trace(const QString& strPayload, const QString& strMetadata = QStringLiteral("trace"))
{
    // The source is Script1 and the metadata defaults to "trace", which the filter test shows is
    // accepted.
    return Message(QStringLiteral("Script1"), QString(), g_tTime, strPayload, strMetadata);
}

// The formats the highlighter gave the first block of the document.
QList<QTextLayout::FormatRange> formats(QTextDocument* pDocument, int iBlock = 0)
{
    // An empty list means the highlighter gave that block no format.
    return pDocument->findBlockByNumber(iBlock).layout()->formats();
}

} // namespace

class TestTraceViewer : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    // Writes a trace viewer item with object group TraceViewer1 and its time mode into the project
    // file, and then opens the project. Settings are read before the signal is connected, so the
    // time mode is known before the first message arrives. Returns nullptr when the item is
    // missing or of another class; callers check this with QVERIFY.
    ChildWindowTraceViewer* openViewer(bool bAbsolute = true)
    {
        writeItem(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), QStringLiteral("Trace"),
                  QStringLiteral("TraceViewerObject"), QStringList(), QPointF(), true,
                  QStringLiteral("TraceViewer1"));
        Settings(m_fixture.projectFile()).setValue(QStringLiteral("TraceViewer1/AbsoluteDateAndTime"), bAbsolute);
        m_fixture.openProject();
        auto* pItem = object();
        if (!pItem)
            return nullptr;
        pItem->window()->readSettings();
        pItem->connectSignalToDevice();
        return pItem->window();
    }

    ConfigItemTraceViewer* object() const
    {
        // dynamic_cast yields nullptr for a missing item or one of another class.
        return dynamic_cast<ConfigItemTraceViewer*>(m_fixture.item(QStringLiteral("ConfigItem1")));
    }

    static QStringList viewLines(ChildWindowTraceViewer* pWindow)
    {
        const QString strText = pWindow->m_pPlainTextEdit->toPlainText();
        // Splitting empty text would give one empty string. Returning an empty list lets an empty
        // view compare equal to QStringList().
        return strText.isEmpty() ? QStringList() : strText.split(QLatin1Char('\n'));
    }

    // Rules in the object group of LogViewer-like object "Viewer1" under item group ConfigItem9.
    QString writeRules(const QList<QStringList>& lRules)
    {
        // Rule i is stored with the 1-based suffix i + 1. The foreground is stored as a QBrush and
        // the background as a colour name; the highlighter test reads both back as colours.
        // ItemName under ConfigItem9 tells the highlighter which object group holds the rules.
        Settings settings(m_fixture.projectFile());
        settings.setValue(QStringLiteral("ConfigItem9/ItemName"), QStringLiteral("Viewer1"));
        for (int i = 0; i < lRules.size(); ++i) {
            const QString strN = QString::number(i + 1);
            settings.setValue(QStringLiteral("Viewer1/Expression") + strN, lRules.at(i).at(0));
            settings.setValue(QStringLiteral("Viewer1/FGColor") + strN, QBrush(QColor(lRules.at(i).at(1))));
            settings.setValue(QStringLiteral("Viewer1/BGColor") + strN, lRules.at(i).at(2));
        }
        return QStringLiteral("ConfigItem9");
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        m_fixture.m_lKinds.clear();
    }

    void cleanup() { m_fixture.cleanup(); }

    void filterTakesTraceCommandsOnly_data()
    {
        // The rows show that only commands are taken, and only when the metadata begins with
        // lower-case "trace": "tracer" passes, while "Trace" and " trace" do not.
        QTest::addColumn<int>("iKind"); // 0 message, 1 response, 2 command
        QTest::addColumn<QString>("strMetadata");
        QTest::addColumn<bool>("bShown");
        QTest::newRow("trace") << 2 << QStringLiteral("trace") << true;
        QTest::newRow("trace, donotcut") << 2 << QStringLiteral("trace, donotcut") << true;
        QTest::newRow("tracer") << 2 << QStringLiteral("tracer") << true;
        QTest::newRow("Trace") << 2 << QStringLiteral("Trace") << false;
        QTest::newRow("blank trace") << 2 << QStringLiteral(" trace") << false;
        QTest::newRow("empty") << 2 << QString() << false;
        QTest::newRow("message trace") << 0 << QStringLiteral("trace") << false;
        QTest::newRow("response trace") << 1 << QStringLiteral("trace") << false;
    }

    void filterTakesTraceCommandsOnly()
    {
        QFETCH(int, iKind);
        QFETCH(QString, strMetadata);
        QFETCH(bool, bShown);
        ChildWindowTraceViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        const Message msg = trace(QStringLiteral("hello"), strMetadata);
        if (iKind == 0)
            object()->receiveMessage(msg);
        else if (iKind == 1)
            object()->receiveResponse(msg);
        else
            object()->receiveCommand(msg);
        // Received lines wait in the window until slotActualize moves them into the view.
        pWindow->slotActualize();
        // A line is the time, ":  ", the source, ":  " and the payload.
        QCOMPARE(viewLines(pWindow),
                 bShown ? QStringList{QStringLiteral("2024.03.05 14:07:09.042:  Script1:  hello")} : QStringList());
    }

    void relativeTimes_data()
    {
        QTest::addColumn<qint64>("iOffset");
        QTest::addColumn<QString>("strTime");
        QTest::newRow("1.234") << qint64(1234) << QStringLiteral("1.234");
        QTest::newRow("0.005") << qint64(5) << QStringLiteral("0.005");
        QTest::newRow("-0.250") << qint64(-250) << QStringLiteral("-0.250");
    }

    void relativeTimes()
    {
        QFETCH(qint64, iOffset);
        QFETCH(QString, strTime);
        ChildWindowTraceViewer* pWindow = openViewer(false);
        QVERIFY(pWindow);
        // Puts the start iOffset milliseconds before the message time. For example, 1234 prints as
        // "1.234", and -250 (start after the message) prints as "-0.250".
        pWindow->m_iStartTime = g_tTime.toMSecsSinceEpoch() - iOffset;
        // With an empty payload the line still ends with the second separator.
        pWindow->processMessage(trace(QString()));
        pWindow->slotActualize();
        QCOMPARE(viewLines(pWindow), QStringList{strTime + QStringLiteral(":  Script1:  ")});
    }

    void longTracesCutUnlessTheSenderSaysNot()
    {
        ChildWindowTraceViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        // The prefix is 36 UTF-16 units, so a 3000-character payload exceeds the cut. The first
        // line keeps 2048 units of the whole line, prefix included, plus "...". The donotcut line
        // is kept whole.
        const QString strLong(3000, QLatin1Char('a'));
        const QString strPrefix = QStringLiteral("2024.03.05 14:07:09.042:  Script1:  ");
        pWindow->processMessage(trace(strLong));
        pWindow->processMessage(trace(strLong, QStringLiteral("trace, donotcut")));
        // A character beyond the BMP across the cut is left out whole.
        QString strPair = strLong;
        // Puts a two-unit character at line positions 2047 and 2048. Cutting at 2048 would split
        // it, so the expected cut moves back to 2047 units.
        strPair.replace(2047 - strPrefix.size(), 2, QStringLiteral("\U0001F600"));
        pWindow->processMessage(trace(strPair));
        pWindow->slotActualize();
        QCOMPARE(viewLines(pWindow),
                 QStringList({(strPrefix + strLong).left(2048) + QStringLiteral("..."), strPrefix + strLong,
                              (strPrefix + strPair).left(2047) + QStringLiteral("...")}));
    }

    // The cut never leaves the first half of a pair of UTF-16 units on its own.
    void cutKeepsCharactersBeyondTheBmpWhole()
    {
        ChildWindowTraceViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        // After the 36-unit prefix, the leading "a" offsets the two-unit characters so that one
        // straddles the cut. The QVERIFY below checks that this setup really puts a low surrogate
        // at the cut.
        QString strTrace = QStringLiteral("a");
        while (strTrace.size() < 3000)
            strTrace += QString::fromUtf8("\xf0\x9f\x98\x80");
        const QString strLine = QStringLiteral("2024.03.05 14:07:09.042:  Script1:  ") + strTrace;
        QVERIFY(strLine.at(ViewerLine::s_iCutLength).isLowSurrogate());
        pWindow->processMessage(trace(strTrace));
        // The check is on the pending lines, before slotActualize, so it covers the cut applied
        // when a message is received.
        QCOMPARE(pWindow->m_lPendingLines, QStringList{strLine.left(ViewerLine::s_iCutLength - 1) + QStringLiteral("...")});
    }

    void pauseKeepsTheLastTenThousandAndStopDrops()
    {
        ChildWindowTraceViewer* pWindow = openViewer();
        QVERIFY(pWindow);
        // While paused, lines are still collected but capped at the newest 10000. Of 15000 lines,
        // 0 to 4999 are dropped, so the first kept one ends in ":  5000".
        pWindow->slotPause();
        for (int i = 0; i < 15000; ++i)
            pWindow->processMessage(trace(QString::number(i)));
        QCOMPARE(pWindow->m_lPendingLines.size(), 10000);
        pWindow->slotActualize();
        QVERIFY(viewLines(pWindow).isEmpty());
        pWindow->slotPlay();
        pWindow->slotActualize();
        // So many lines go into the view over the next turns of the event loop.
        QTRY_COMPARE(viewLines(pWindow).size(), 10000);
        QStringList lLines = viewLines(pWindow);
        QCOMPARE(lLines.size(), 10000);
        QVERIFY(lLines.first().endsWith(QStringLiteral(":  5000")));
        // While stopped, received messages are dropped rather than queued, so "lost" never reaches
        // the view after play.
        pWindow->slotStop();
        pWindow->processMessage(trace(QStringLiteral("lost")));
        pWindow->slotPlay();
        pWindow->slotActualize();
        QVERIFY(!viewLines(pWindow).last().endsWith(QStringLiteral("lost")));
        pWindow->slotDelete();
        QVERIFY(viewLines(pWindow).isEmpty());
    }

    // A refresh whose lines go into the view over several turns: stopping meanwhile keeps what it took, clearing
    // or a start with relative time drops what waits.
    void refreshIsInsertedOverTurns_data()
    {
        QTest::addColumn<QString>("strBetween");
        QTest::addColumn<int>("iShown");
        QTest::newRow("stop between") << QStringLiteral("stop") << 1800;
        QTest::newRow("clear between") << QStringLiteral("clear") << 0;
        QTest::newRow("relative start between") << QStringLiteral("start") << 0;
    }

    void refreshIsInsertedOverTurns()
    {
        QFETCH(QString, strBetween);
        QFETCH(int, iShown);
        // Only the "start" row opens in relative mode, because startDevice clears the view only
        // with relative time.
        ChildWindowTraceViewer* pWindow = openViewer(strBetween != QStringLiteral("start"));
        QVERIFY(pWindow);
        // A zero budget limits each turn to one portion. The scope guard restores the static even
        // when a failed QCOMPARE returns early, so later tests run with the normal budget.
        const int iBudget = ViewerInsertion::s_iTurnBudgetMs;
        ViewerInsertion::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { ViewerInsertion::s_iTurnBudgetMs = iBudget; });
        for (int i = 0; i < 1800; ++i)
            pWindow->processMessage(trace(QString::number(i)));
        pWindow->slotActualize();
        // After the first turn exactly one portion of the 1800 lines is in the view.
        QCOMPARE(viewLines(pWindow).size(), int(ViewerInsertion::s_iPortionLines));
        if (strBetween == QStringLiteral("stop"))
            pWindow->slotStop();
        else if (strBetween == QStringLiteral("clear"))
            pWindow->slotDelete();
        else
            object()->startDevice();
        // The view is expected to settle at iShown lines: stopping still inserts all 1800 lines
        // taken, while clearing or a relative start drops what waits.
        checkNumberedViewLines(pWindow->m_pPlainTextEdit, iShown);
    }

    void startWithRelativeTimeClearsTheView()
    {
        ChildWindowTraceViewer* pWindow = openViewer(false);
        QVERIFY(pWindow);
        pWindow->processMessage(trace(QStringLiteral("x")));
        pWindow->slotActualize();
        QCOMPARE(viewLines(pWindow).size(), 1);
        // With relative time, the start clears the view and resets m_iStartTime to about now; a
        // minute of tolerance allows for slow machines.
        object()->startDevice();
        QVERIFY(viewLines(pWindow).isEmpty());
        QVERIFY(qAbs(pWindow->m_iStartTime - QDateTime::currentMSecsSinceEpoch()) < 60000);
    }

    void highlighterReadsTheObjectRules()
    {
        Settings settings(m_fixture.projectFile());
        // The middle rule has an empty expression, leaving two rules, with the first rule's
        // colours read back as written.
        writeRules({{QStringLiteral("ERROR"), QStringLiteral("red"), QStringLiteral("yellow")},
                    {QString(), QStringLiteral("blue"), QStringLiteral("white")},
                    {QStringLiteral("[0-9]+"), QStringLiteral("green"), QStringLiteral("black")}});
        QTextDocument document;
        SyntaxHighlighter highlighter(&document, m_fixture.projectFile(), QStringLiteral("ConfigItem9"));
        QCOMPARE(highlighter.m_lRules.size(), 2); // the empty expression is skipped
        QCOMPARE(highlighter.m_lRules.at(0).m_colorForeground, QColor(QStringLiteral("red")));
        QCOMPARE(highlighter.m_lRules.at(0).m_colorBackground, QColor(QStringLiteral("yellow")));
    }

    void highlighterColoursLinesBehindTheirOwnTimeStamp()
    {
        writeRules({{QStringLiteral("ERROR"), QStringLiteral("red"), QStringLiteral("yellow")},
                    {QStringLiteral("[0-9]+"), QStringLiteral("green"), QStringLiteral("black")}});
        QTextDocument document;
        // The first block holds no ":  "; later blocks still match behind their own time stamps.
        document.setPlainText(QStringLiteral("plain\n12.5:  Src:  ERROR 42\n1.0:  Src:  fine\nnothing"));
        SyntaxHighlighter highlighter(&document, m_fixture.projectFile(), QStringLiteral("ConfigItem9"));
        highlighter.rehighlight();
        // A loaded machine may spend the turn's budget before the last line; those lines wait for a later turn.
        highlighter.highlightPending();
        QVERIFY(formats(&document, 0).isEmpty());

        const QList<QTextLayout::FormatRange> lError = formats(&document, 1);
        QVERIFY(!lError.isEmpty());
        // Whole line from the first matching rule, then its matches, then the second rule's match "42" on
        // the first rule's background; the time stamp digits are not searched.
        QCOMPARE(lError.first().start, 0);
        QCOMPARE(lError.first().format.foreground().color(), QColor(QStringLiteral("red")));
        bool bDigits = false;
        for (const QTextLayout::FormatRange& range : lError) {
            if (range.format.foreground().color() == QColor(QStringLiteral("green"))) {
                // In "12.5:  Src:  ERROR 42", the prefix "12.5:  Src:  " is 13 units and "ERROR "
                // is 6 more, so "42" starts at 19 with length 2. It keeps the yellow background of
                // the ERROR rule.
                QCOMPARE(range.start, 19);
                QCOMPARE(range.length, 2);
                QCOMPARE(range.format.background().color(), QColor(QStringLiteral("yellow")));
                bDigits = true;
            }
        }
        QVERIFY(bDigits);
        // "1.0" lies in the time stamp: the digit rule finds nothing behind it.
        QVERIFY(formats(&document, 2).isEmpty());
    }

    // A refresh whose lines take longer to colour than one turn allows: all its text is in the view at once, the
    // colours follow over the next turns and end as one pass gives them. Pausing or stopping meanwhile keeps the
    // view as it is; clearing drops what waits; new rules (a reconnect) colour the whole view in turns as well.
    void highlightingIsSlicedAcrossTurns_data()
    {
        QTest::addColumn<QString>("strBetween");
        QTest::newRow("nothing between") << QString();
        QTest::newRow("pause between") << QStringLiteral("pause");
        QTest::newRow("stop between") << QStringLiteral("stop");
        QTest::newRow("clear between") << QStringLiteral("clear");
        QTest::newRow("reconnect between") << QStringLiteral("reconnect");
    }

    void highlightingIsSlicedAcrossTurns()
    {
        QFETCH(QString, strBetween);
        {
            // Scoped so that this Settings object is gone before openViewer opens the same file.
            Settings settings(m_fixture.projectFile());
            // The rule is written under the viewer's own object group, TraceViewer1.
            settings.setValue(QStringLiteral("TraceViewer1/Expression1"), QStringLiteral("ERROR"));
            settings.setValue(QStringLiteral("TraceViewer1/FGColor1"), QBrush(QColor(Qt::red)));
            settings.setValue(QStringLiteral("TraceViewer1/BGColor1"), QBrush(QColor(Qt::yellow)));
        }
        ChildWindowTraceViewer* pWindow = openViewer();
        QVERIFY(pWindow && pWindow->m_pSyntaxHighlighter);
        QCOMPARE(pWindow->m_pSyntaxHighlighter->m_lRules.size(), 1);
        const int iBudget = SyntaxHighlighter::s_iTurnBudgetMs;
        // With a zero budget, 300 blocks cannot all be coloured in the turn of slotActualize;
        // pendingBlocks confirms that work remains.
        SyntaxHighlighter::s_iTurnBudgetMs = 0;
        const auto restore = qScopeGuard([iBudget]() { SyntaxHighlighter::s_iTurnBudgetMs = iBudget; });
        constexpr int kLines = 300;
        for (int i = 0; i < kLines; ++i)
            pWindow->processMessage(trace((i % 2 ? QStringLiteral("ERROR %1") : QStringLiteral("fine %1")).arg(i)));
        pWindow->slotActualize();
        const QStringList lShown = viewLines(pWindow);
        QCOMPARE(lShown.size(), kLines);
        QVERIFY(pWindow->m_pSyntaxHighlighter->pendingBlocks() > 0);

        if (strBetween == QStringLiteral("pause"))
            pWindow->slotPause();
        else if (strBetween == QStringLiteral("stop"))
            pWindow->slotStop();
        else if (strBetween == QStringLiteral("clear"))
            pWindow->slotDelete();
        else if (strBetween == QStringLiteral("reconnect"))
            object()->connectSignalToDevice();
        SyntaxHighlighter* pHighlighter = pWindow->m_pSyntaxHighlighter;
        // Every row waits until nothing is pending. The extra processEvents calls let any
        // remaining queued work run before the checks.
        QTRY_COMPARE(pHighlighter->pendingBlocks(), qsizetype(0));
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTextDocument* pDocument = pWindow->m_pPlainTextEdit->document();
        // After clearing, the view is empty and the highlighter still colours the first new line.
        if (strBetween == QStringLiteral("clear")) {
            QVERIFY(viewLines(pWindow).isEmpty());
            pWindow->processMessage(trace(QStringLiteral("ERROR after")));
            pWindow->slotActualize();
            QTRY_VERIFY(!formats(pDocument, 0).isEmpty());
            return;
        }
        // A further slotActualize with nothing new must leave the text as it was before the action
        // in between.
        pWindow->slotActualize();
        QCOMPARE(viewLines(pWindow), lShown);
        for (int i = 0; i < kLines; ++i) {
            const QList<QTextLayout::FormatRange> lFormats = formats(pDocument, i);
            // Formats lie exactly on the odd blocks, starting at 0 with red on yellow, as a single
            // full pass would give.
            QCOMPARE(lFormats.isEmpty(), i % 2 == 0);
            if (i % 2 == 1) {
                QCOMPARE(lFormats.first().start, 0);
                QCOMPARE(lFormats.first().format.foreground().color(), QColor(Qt::red));
                QCOMPARE(lFormats.first().format.background().color(), QColor(Qt::yellow));
            }
        }
    }

    void highlighterWithoutItemNameHasNoRules()
    {
        QTextDocument document;
        // ConfigItem7 has no ItemName, so no object group names any rules.
        SyntaxHighlighter highlighter(&document, m_fixture.projectFile(), QStringLiteral("ConfigItem7"));
        QVERIFY(highlighter.m_lRules.isEmpty());
    }
};

QTEST_MAIN(TestTraceViewer)
#include "tst_traceviewer.moc"
