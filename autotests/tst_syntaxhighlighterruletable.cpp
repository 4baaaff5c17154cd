// The rule table: rows as stored, moving, adding and removing rows, and the font and colour choosers. Nothing
// reaches the file before the dialog's OK.

#include "modaldialogs.h"
#include "rulefixture.h"
#include "testfiles.h"

#include "viewers/syntaxhighlighterruletablebase.h"

#include <QColorDialog>
#include <QFontDialog>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Looks up the inner table widget by its object name; findChild returns null when no child has
// that name, and every caller here dereferences the result at once.
QTableWidget* tableOf(const SyntaxHighlighterRuleTableBase* pTable)
{
    return pTable->findChild<QTableWidget*>(QStringLiteral("tableWidgetSyntaxHighlighter"));
}

// Reads the expressions from entries() rather than from the widget's cells, so moves and removals
// are checked against the list the table keeps.
QStringList rowTexts(const SyntaxHighlighterRuleTableBase* pTable)
{
    QStringList lTexts;
    for (const SyntaxHighlighterRuleEntry& entry : pTable->entries())
        lTexts.append(entry.m_strExpression);
    return lTexts;
}

} // namespace

class TestSyntaxHighlighterRuleTable : public QObject
{
    Q_OBJECT

private:
    // Re-initialised and cleaned around every test function by init() and cleanup(); it supplies
    // the project file and global file paths the checks read.
    RuleFixture m_fixture;

    // Each call builds a new table on the fixture's project file and item key, so it shows
    // whatever writeObject stored before the call.
    std::unique_ptr<SyntaxHighlighterRuleTableBase> table() const
    {
        return std::make_unique<SyntaxHighlighterRuleTableBase>(m_fixture.projectFile(), RuleFixture::s_strItemKey);
    }

    // Five rows r0..r4 stored in the object group, every scope in Synch.
    std::unique_ptr<SyntaxHighlighterRuleTableBase> fiveRows() const
    {
        // The keys are numbered from 1 while the rows are r0..r4; for i = 2 the loop writes
        // Expression3 = "r2", Font3 = Courier New 11 pt, FGColor3 = (20, 0, 0) and BGColor3 = (0,
        // 0, 20).
        QVariantMap keys = {{QStringLiteral("SyncFileLocal"), true},
                            {QStringLiteral("SyncFileProject"), true},
                            {QStringLiteral("SyncFileGlobal"), true}};
        for (int i = 0; i < 5; ++i) {
            const QString strN = QString::number(i + 1);
            keys.insert(QStringLiteral("Expression") + strN, QStringLiteral("r%1").arg(i));
            keys.insert(QStringLiteral("Font") + strN, QFont(QStringLiteral("Courier New"), 9 + i));
            keys.insert(QStringLiteral("FGColor") + strN, QBrush(QColor(10 * i, 0, 0)));
            keys.insert(QStringLiteral("BGColor") + strN, QBrush(QColor(0, 0, 10 * i)));
        }
        // The keys must be in the file before table() runs, because the new table shows what the
        // file held when it was built.
        m_fixture.writeObject(keys);
        return table();
    }

private Q_SLOTS:
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void storedRulesShowInTheirFontsAndColours()
    {
        auto pTable = fiveRows();
        QTableWidget* pWidget = tableOf(pTable.get());
        QCOMPARE(pWidget->rowCount(), 5);
        QCOMPARE(pWidget->columnCount(), 4);
        QStringList lHeaders;
        for (int i = 0; i < 4; ++i)
            lHeaders.append(pWidget->horizontalHeaderItem(i)->text());
        QCOMPARE(lHeaders, QStringList({QStringLiteral("Text"), QStringLiteral("Font"), QStringLiteral("FG_Color"),
                                        QStringLiteral("BG_Color")}));
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(pWidget->item(i, 0)->text(), QStringLiteral("r%1").arg(i));
            // Column 1 also carries the expression text, drawn in the rule's stored font, so the
            // font size is read from its FontRole data.
            QCOMPARE(pWidget->item(i, 1)->text(), QStringLiteral("r%1").arg(i));
            QCOMPARE(pWidget->item(i, 1)->data(Qt::FontRole).value<QFont>().pointSize(), 9 + i);
            QCOMPARE(pWidget->item(i, 2)->background().color(), QColor(10 * i, 0, 0));
            QCOMPARE(pWidget->item(i, 3)->background().color(), QColor(0, 0, 10 * i));
            // The font cell is only enabled, so it can be neither selected as text nor edited,
            // while the expression cell in column 0 stays editable.
            QCOMPARE(pWidget->item(i, 1)->flags(), Qt::ItemIsEnabled);
            QVERIFY(pWidget->item(i, 0)->flags() & Qt::ItemIsEditable);
        }
        // Loading the rows selects nothing, so the move and remove slots start with no current row
        // unless a test sets one.
        QCOMPARE(pWidget->currentRow(), -1);
        // With these keys only the local add button is visible to the table; the project and
        // global buttons stay hidden.
        QVERIFY(!pTable->findChild<QPushButton*>(QStringLiteral("pushButtonAddProjectRule"))->isVisibleTo(pTable.get()));
        QVERIFY(!pTable->findChild<QPushButton*>(QStringLiteral("pushButtonAddGlobalRule"))->isVisibleTo(pTable.get()));
        QVERIFY(pTable->findChild<QPushButton*>(QStringLiteral("pushButtonAddLocalRule"))->isVisibleTo(pTable.get()));
    }

    // strOrder lists the rows afterwards by their digits; for "up from middle", row 2 swaps with
    // row 1 to give 02134 and the current row follows it to 1. Moves past either end leave the
    // order as it is, and with no current row nothing moves.
    void moves_data()
    {
        QTest::addColumn<QString>("strSlot");
        QTest::addColumn<int>("iCurrent");
        QTest::addColumn<QString>("strOrder"); // the rows afterwards, by their first numbers
        QTest::addColumn<int>("iNewCurrent");
        const QString strSame = QStringLiteral("01234");
        QTest::newRow("top from first") << "slotOrderTop" << 0 << strSame << 0;
        QTest::newRow("top from middle") << "slotOrderTop" << 2 << "20134" << 0;
        QTest::newRow("top from last") << "slotOrderTop" << 4 << "40123" << 0;
        QTest::newRow("up from first") << "slotOrderUp" << 0 << strSame << 0;
        QTest::newRow("up from middle") << "slotOrderUp" << 2 << "02134" << 1;
        QTest::newRow("up from last") << "slotOrderUp" << 4 << "01243" << 3;
        QTest::newRow("down from first") << "slotOrderDown" << 0 << "10234" << 1;
        QTest::newRow("down from middle") << "slotOrderDown" << 2 << "01324" << 3;
        QTest::newRow("down from last") << "slotOrderDown" << 4 << strSame << 4;
        QTest::newRow("bottom from first") << "slotOrderBottom" << 0 << "12340" << 4;
        QTest::newRow("bottom from middle") << "slotOrderBottom" << 2 << "01342" << 4;
        QTest::newRow("bottom from last") << "slotOrderBottom" << 4 << strSame << 4;
        QTest::newRow("no current row") << "slotOrderDown" << -1 << strSame << -1;
    }

    void moves()
    {
        QFETCH(QString, strSlot);
        QFETCH(int, iCurrent);
        QFETCH(QString, strOrder);
        QFETCH(int, iNewCurrent);
        auto pTable = fiveRows();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        QTableWidget* pWidget = tableOf(pTable.get());
        // Column 2 is chosen so that the check further down can see the current column reset to 0
        // after a row has moved.
        if (iCurrent >= 0)
            pWidget->setCurrentCell(iCurrent, 2);
        // The slot is called by name through the meta-object; invokeMethod returns false when no
        // invokable member has that name, which fails the test.
        QVERIFY(QMetaObject::invokeMethod(pTable.get(), strSlot.toLatin1().constData()));

        QStringList lExpected;
        for (QChar c : strOrder)
            lExpected.append(QStringLiteral("r") + c);
        QCOMPARE(rowTexts(pTable.get()), lExpected);
        QCOMPARE(pWidget->currentRow(), iNewCurrent);
        // The column is checked only when the current row has moved; a move that changes nothing
        // leaves the cell as it was.
        if (iNewCurrent >= 0 && iNewCurrent != iCurrent)
            QCOMPARE(pWidget->currentColumn(), 0);
        // The row keeps all four of its items.
        for (int i = 0; i < 5; ++i) {
            // Each character of strOrder is a single digit, so digitValue gives the original row
            // number whose font and colours must have moved with it.
            const int iNumber = strOrder.at(i).digitValue();
            QCOMPARE(pWidget->item(i, 1)->text(), QStringLiteral("r%1").arg(iNumber));
            QCOMPARE(pWidget->item(i, 1)->data(Qt::FontRole).value<QFont>().pointSize(), 9 + iNumber);
            QCOMPARE(pWidget->item(i, 2)->background().color(), QColor(10 * iNumber, 0, 0));
            QCOMPARE(pWidget->item(i, 3)->background().color(), QColor(0, 0, 10 * iNumber));
        }
        // Moving rows changes only the table; the project file must be byte for byte as it was
        // before.
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
    }

    // Each click appends one row at the end, so two clicks give rows 5 and 6, both with the
    // defaults checked below: empty text, Courier New 8 pt, black foreground and white background.
    void addLocalRuleTwice()
    {
        auto pTable = fiveRows();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        auto* pAdd = pTable->findChild<QPushButton*>(QStringLiteral("pushButtonAddLocalRule"));
        pAdd->click();
        pAdd->click();
        QTableWidget* pWidget = tableOf(pTable.get());
        QCOMPARE(pWidget->rowCount(), 7);
        for (int i = 5; i < 7; ++i) {
            QCOMPARE(pWidget->item(i, 0)->text(), QString());
            const QFont font = pWidget->item(i, 1)->data(Qt::FontRole).value<QFont>();
            QCOMPARE(font.family(), QStringLiteral("Courier New"));
            QCOMPARE(font.pointSize(), 8);
            QCOMPARE(pWidget->item(i, 2)->background().color(), QColor(Qt::black));
            QCOMPARE(pWidget->item(i, 3)->background().color(), QColor(Qt::white));
        }
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
        // Adding a local rule must not create the global settings file either.
        QVERIFY(!QFile::exists(m_fixture.globalFile()));
    }

    // The scope name is matched case for case: "local" and an empty name add no row.
    void addRuleNeedsAScopeName_data()
    {
        QTest::addColumn<QString>("strView");
        QTest::addColumn<int>("iAdded");
        QTest::newRow("Local") << QStringLiteral("Local") << 1;
        QTest::newRow("Project") << QStringLiteral("Project") << 1;
        QTest::newRow("Global") << QStringLiteral("Global") << 1;
        QTest::newRow("local") << QStringLiteral("local") << 0;
        QTest::newRow("empty") << QString() << 0;
    }

    void addRuleNeedsAScopeName()
    {
        QFETCH(QString, strView);
        QFETCH(int, iAdded);
        // The fixture stores no rules for this table, so the row count afterwards equals the
        // number of rows added.
        auto pTable = table();
        pTable->slotAddRule(strView);
        QCOMPARE(tableOf(pTable.get())->rowCount(), iAdded);
    }

    void removeRuleChangesTheTableOnly()
    {
        auto pTable = fiveRows();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        // With no current row this removes nothing, so all five rows remain.
        pTable->slotRemoveRule();
        QCOMPARE(tableOf(pTable.get())->rowCount(), 5);
        tableOf(pTable.get())->setCurrentCell(1, 0);
        // The button takes the same path as the slot, this time with row 1 current, so r1 is the
        // row that goes.
        pTable->findChild<QPushButton*>(QStringLiteral("pushButtonRemoveRule"))->click();
        QCOMPARE(rowTexts(pTable.get()), QStringList({QStringLiteral("r0"), QStringLiteral("r2"), QStringLiteral("r3"),
                                                      QStringLiteral("r4")}));
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
        // The file still holds the rule, so reading it again brings it back.
        pTable->readSettings();
        QCOMPARE(tableOf(pTable.get())->rowCount(), 5);
    }

    void fontChooser_data()
    {
        QTest::addColumn<bool>("bAccept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    // Row 2 is set up with a stored size of 11 (9 + 2), and its text is edited first, to show that
    // choosing a font keeps the edited text in column 1.
    void fontChooser()
    {
        QFETCH(bool, bAccept);
        auto pTable = fiveRows();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        QTableWidget* pWidget = tableOf(pTable.get());
        pWidget->item(2, 0)->setText(QStringLiteral("edited"));
        pWidget->setCurrentCell(2, 1);
        QFont chosen;
        // The answer is registered before the slot opens the dialog. It sets 21 pt, records the
        // font as the dialog resolved it, and then accepts or rejects.
        answerNextModal<QFontDialog>([bAccept, &chosen](QFontDialog* pDialog) {
            QFont font = pDialog->currentFont();
            font.setPointSize(21);
            pDialog->setCurrentFont(font);
            chosen = pDialog->currentFont();
            bAccept ? pDialog->accept() : pDialog->reject();
        });
        pTable->slotDoubleClickInWidget();
        QCOMPARE(pWidget->item(2, 1)->text(), QStringLiteral("edited"));
        const QFont font = pWidget->item(2, 1)->data(Qt::FontRole).value<QFont>();
        // When the dialog is cancelled the cell keeps its stored 11 pt; the family is compared
        // with the dialog's own resolved font, not with a fixed name.
        QCOMPARE(font.pointSize(), bAccept ? 21 : 11);
        if (bAccept)
            QCOMPARE(font.family(), chosen.family());
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
    }

    void colourChooser_data()
    {
        QTest::addColumn<int>("iColumn");
        QTest::addColumn<bool>("bAccept");
        QTest::addColumn<QString>("strTitle");
        QTest::newRow("foreground accepted") << 2 << true << QStringLiteral("Select Foreground Color");
        QTest::newRow("foreground cancelled") << 2 << false << QStringLiteral("Select Foreground Color");
        QTest::newRow("background accepted") << 3 << true << QStringLiteral("Select Background Color");
        QTest::newRow("background cancelled") << 3 << false << QStringLiteral("Select Background Color");
    }

    void colourChooser()
    {
        QFETCH(int, iColumn);
        QFETCH(bool, bAccept);
        QFETCH(QString, strTitle);
        auto pTable = fiveRows();
        const QByteArray baBefore = readAll(m_fixture.projectFile());
        QTableWidget* pWidget = tableOf(pTable.get());
        // The colour before the double click is both the colour the dialog must start with and the
        // colour a cancel must leave in place.
        const QColor before = pWidget->item(3, iColumn)->background().color();
        pWidget->setCurrentCell(3, iColumn);
        QString strShownTitle;
        QColor shownStart;
        // The answer records the title and starting colour the dialog showed, then picks (1, 2, 3)
        // and accepts or rejects.
        answerNextModal<QColorDialog>([bAccept, &strShownTitle, &shownStart](QColorDialog* pDialog) {
            strShownTitle = pDialog->windowTitle();
            shownStart = pDialog->currentColor();
            pDialog->setCurrentColor(QColor(1, 2, 3));
            bAccept ? pDialog->accept() : pDialog->reject();
        });
        pTable->slotDoubleClickInWidget();
        QCOMPARE(strShownTitle, strTitle);
        QCOMPARE(shownStart, before);
        QCOMPARE(pWidget->item(3, iColumn)->background().color(), bAccept ? QColor(1, 2, 3) : before);
        // Whether accepted or cancelled, the cell's brush must end up solid.
        QCOMPARE(pWidget->item(3, iColumn)->background().style(), Qt::SolidPattern);
        QCOMPARE(readAll(m_fixture.projectFile()), baBefore);
    }

    // Built, but connected to nothing: the table keeps Qt's own context-menu policy.
    void contextMenuEntries()
    {
        auto pTable = fiveRows();
        QTableWidget* pWidget = tableOf(pTable.get());
        QCOMPARE(pWidget->contextMenuPolicy(), Qt::DefaultContextMenu);
        pWidget->setCurrentCell(1, 0);
        QStringList lEntries;
        // The slot blocks while its menu runs, so this timer reads the open popup, records the
        // entries (a separator as "-"), triggers the third entry, "Remove Rule", and closes the
        // menu so the slot returns.
        QTimer::singleShot(50, this, [&lEntries]() {
            auto* pMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(pMenu);
            for (QAction* pAction : pMenu->actions())
                lEntries.append(pAction->isSeparator() ? QStringLiteral("-") : pAction->text());
            pMenu->actions().at(2)->trigger();
            pMenu->close();
        });
        pTable->slotShowContextMenu(QPoint(5, 5));
        QCOMPARE(lEntries, QStringList({QStringLiteral("SyntaxHighlighter"), QStringLiteral("-"),
                                        QStringLiteral("Remove Rule"), QStringLiteral("-"),
                                        QStringLiteral("Add Local Rule"), QStringLiteral("Add Project Rule"),
                                        QStringLiteral("Add Global Rule")}));
        // Row 1 was current, so triggering "Remove Rule" from the menu takes out r1 just as the
        // button does.
        QCOMPARE(rowTexts(pTable.get()), QStringList({QStringLiteral("r0"), QStringLiteral("r2"),
                                                      QStringLiteral("r3"), QStringLiteral("r4")}));
    }
};

QTEST_MAIN(TestSyntaxHighlighterRuleTable)
#include "tst_syntaxhighlighterruletable.moc"
