// The translator window's tree takes the mouse and the keys its own way: a double click only tells the window
// (no row expands, collapses or is activated), a released key reports the current row. A plain tree given the
// same input shows that the input would expand a row.

#include "translation/treewidgettranslatorobject.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

QStringList g_lDebugLines;

void collectDebug(QtMsgType eType, const QMessageLogContext&, const QString& strMessage)
{
    if (eType == QtDebugMsg)
        g_lDebugLines.append(strMessage);
}

// A protocol row with two message rows below it, and a second protocol row, shown on the screen.
void fill(QTreeWidget& tree)
{
    tree.setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Function"), QStringLiteral("Result")});
    auto* pProtocol = new QTreeWidgetItem(&tree, {QStringLiteral("Bus")});
    new QTreeWidgetItem(pProtocol, {QStringLiteral("Speed"), QStringLiteral("01")});
    new QTreeWidgetItem(pProtocol, {QStringLiteral("Where"), QStringLiteral("02")});
    new QTreeWidgetItem(&tree, {QStringLiteral("Other")});
    tree.resize(400, 300);
    tree.show();
}

// What a user's double click on a row's text delivers to the tree.
void doubleClick(QTreeWidget& tree, QTreeWidgetItem* pItem)
{
    const QPoint pos = tree.visualItemRect(pItem).center();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
    QTest::mouseDClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, pos);
}

} // namespace

class TestTreeWidgetTranslatorObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { qInstallMessageHandler(nullptr); }

    // The input of the tests below expands a row of a plain tree; otherwise they would prove nothing.
    void plainTreeExpandsOnDoubleClick()
    {
        QTreeWidget tree;
        fill(tree);
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTreeWidgetItem* pRow = tree.topLevelItem(0);
        QCOMPARE(tree.itemAt(tree.visualItemRect(pRow).center()), pRow);
        doubleClick(tree, pRow);
        QVERIFY(pRow->isExpanded());
    }

    void doubleClickOnlyTellsTheWindow_data()
    {
        QTest::addColumn<bool>("bExpanded");
        QTest::newRow("collapsed row") << false;
        QTest::newRow("expanded row") << true;
    }

    void doubleClickOnlyTellsTheWindow()
    {
        QFETCH(bool, bExpanded);
        TreeWidgetTranslatorObject tree(nullptr);
        fill(tree);
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QTreeWidgetItem* pRow = tree.topLevelItem(0);
        pRow->setExpanded(bExpanded);
        QCOMPARE(tree.itemAt(tree.visualItemRect(pRow).center()), pRow);
        QSignalSpy spyDoubleClicked(&tree, &TreeWidgetTranslatorObject::treeWidgetDoubleClicked);
        QSignalSpy spyItemDoubleClicked(&tree, &QTreeWidget::itemDoubleClicked);
        QSignalSpy spyActivated(&tree, &QTreeWidget::itemActivated);
        g_lDebugLines.clear();
        qInstallMessageHandler(collectDebug);
        doubleClick(tree, pRow);
        qInstallMessageHandler(nullptr);
        QCOMPARE(pRow->isExpanded(), bExpanded);
        QCOMPARE(spyDoubleClicked.size(), 1);
        QCOMPARE(spyItemDoubleClicked.size(), 0);
        QCOMPARE(spyActivated.size(), 0);
        QCOMPARE(g_lDebugLines.count(QStringLiteral("TreeWidgetTranslatorObject::mouseDoubleClickEvent")), 1);
        // The click before it made the row the current one, as in any tree.
        QCOMPARE(tree.currentItem(), pRow);
    }

    void releasedKeyReportsTheCurrentRow()
    {
        TreeWidgetTranslatorObject tree(nullptr);
        fill(tree);
        QVERIFY(QTest::qWaitForWindowExposed(&tree));
        QSignalSpy spyReleased(&tree, &TreeWidgetTranslatorObject::itemReleased);
        tree.setFocus();
        QTest::keyRelease(&tree, Qt::Key_A);
        QCOMPARE(spyReleased.size(), 1);
        QCOMPARE(spyReleased.at(0).at(0).value<QTreeWidgetItem*>(), tree.currentItem());

        tree.setCurrentItem(tree.topLevelItem(1));
        // The press moves the current row as in any tree; the release reports where it is now.
        QTest::keyClick(&tree, Qt::Key_Up);
        QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
        QCOMPARE(spyReleased.size(), 2);
        QCOMPARE(spyReleased.at(1).at(0).value<QTreeWidgetItem*>(), tree.topLevelItem(0));
    }
};

QTEST_MAIN(TestTreeWidgetTranslatorObject)
#include "tst_treewidgettranslatorobject.moc"
