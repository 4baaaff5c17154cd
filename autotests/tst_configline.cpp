// Connection lines: where a line runs between two objects, how it is hit and drawn, how lines come from the
// "TargetItem" lists of a project file and go back into it, and that no line outlives either of its objects.

#include "scenefixture.h"

#include "scene/configline.h"
#include "scene/configscene.h"
#include "scene/configview.h"

#include <QGraphicsView>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace {

// Compares both end points, each coordinate within 1e-6, in order, so a line that runs the other
// way does not match even when it covers the same segment.
bool sameLine(const QLineF& actual, const QLineF& expected)
{
    const auto near = [](QPointF a, QPointF b) { return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6; };
    return near(actual.p1(), expected.p1()) && near(actual.p2(), expected.p2());
}

// Prints both end points so that a failed check shows the line it got next to the one it expected.
QString describe(const QLineF& line)
{
    return QStringLiteral("(%1, %2) - (%3, %4)").arg(line.x1()).arg(line.y1()).arg(line.x2()).arg(line.y2());
}

// Collects every item on the scene that is a ConfigLine; the dynamic_cast drops objects and any
// other item, so a count here shows lines the viewer lost track of but left on the scene.
QList<ConfigLine*> linesOnScene(QGraphicsScene* pScene)
{
    QList<ConfigLine*> lLines;
    for (QGraphicsItem* pItem : pScene->items()) {
        if (auto* pLine = dynamic_cast<ConfigLine*>(pItem))
            lLines.append(pLine);
    }
    return lLines;
}

} // namespace

// Each slot below runs between init and cleanup of the same fixture, so every test opens its own
// project file and starts with no objects or lines.
class TestConfigLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The fixture's one-time setup runs once for the whole run, while init and cleanup wrap each
    // test.
    void initTestCase() { SceneFixture::initTestCase(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void geometry_data();
    void geometry();
    void hitShapeAndBounds();
    void arrowHeadAndOpacity();
    void linesComeFromTheFileAndGoBack();
    void connectingTwiceKeepsOneLine();
    void deletingALineLeavesTheOthers();
    void deletingAnObjectRemovesItsLinesAtBothEnds();
    void movingAnObjectRefitsItsLines();
    void clickedLineIsRemembered();

private:
    SceneFixture m_fixture;
};

// Each row gives both objects' positions and scales and the line expected between them; at scale 1
// an object spans 64 units, so the "right" row runs from the source's right-edge middle (64, 32)
// to the target's left-edge middle (200, 32).
void TestConfigLine::geometry_data()
{
    QTest::addColumn<QPointF>("posSource");
    QTest::addColumn<double>("dScaleSource");
    QTest::addColumn<QPointF>("posTarget");
    QTest::addColumn<double>("dScaleTarget");
    QTest::addColumn<QLineF>("expected");

    QTest::newRow("right") << QPointF(0, 0) << 1.0 << QPointF(200, 0) << 1.0 << QLineF(64, 32, 200, 32);
    // At scale 0.75 the object spans 48 units, so the start moves to (48, 24) while the target's
    // left edge stays at x 200 and its middle rises to 24.
    QTest::newRow("right, scaled") << QPointF(0, 0) << 0.75 << QPointF(200, 0) << 0.75 << QLineF(48, 24, 200, 24);
    // Source at (0, 200), target at (0, 0): the line leaves the source's top middle (32, 200) and
    // meets the target's bottom middle (32, 64).
    QTest::newRow("above: middle of top to middle of bottom")
        << QPointF(0, 200) << 1.0 << QPointF(0, 0) << 1.0 << QLineF(32, 200, 32, 64);
    QTest::newRow("left") << QPointF(200, 0) << 1.0 << QPointF(0, 0) << 1.0 << QLineF(200, 32, 64, 32);
    QTest::newRow("below") << QPointF(0, 0) << 1.0 << QPointF(0, 200) << 1.0 << QLineF(32, 64, 32, 200);
    // 45 degrees still counts as "to the right", 315 as "below": the ray leaves through a corner.
    QTest::newRow("45 degrees") << QPointF(0, 0) << 1.0 << QPointF(100, -100) << 1.0 << QLineF(64, 0, 100, -36);
    // At (100, 100) the target's top-left corner (100, 100) is the end point and the source leaves
    // through its bottom-right corner (64, 64).
    QTest::newRow("315 degrees") << QPointF(0, 0) << 1.0 << QPointF(100, 100) << 1.0 << QLineF(64, 64, 100, 100);
    // Source centre (26, 36), target centre (364, 84): slightly below, so still "to the right".
    const double dSin = -48.0 / std::hypot(338.0, 48.0);
    // Half the diagonal of the unscaled 64-unit square.
    const double dRadius = 32.0 * std::sqrt(2.0);
    // Each end sits on a vertical edge, offset from its middle by 32√2 times that sine in unscaled
    // units and then times the object's own scale: about 20 + 38.36 × 0.5 ≈ 39.18 at the source
    // and 20 + 25.64 × 2 ≈ 71.27 at the target, so the line slopes down.
    QTest::newRow("mixed scales")
        << QPointF(10, 20) << 0.5 << QPointF(300, 20) << 2.0
        << QLineF(42, 20 + (32 - dRadius * dSin) * 0.5, 300, 20 + (32 + dRadius * dSin) * 2.0);
}

void TestConfigLine::geometry()
{
    QFETCH(QPointF, posSource);
    QFETCH(double, dScaleSource);
    QFETCH(QPointF, posTarget);
    QFETCH(double, dScaleTarget);
    QFETCH(QLineF, expected);
    // fittedLine is static and works from positions and scales alone, so no scene or objects are
    // needed here.
    const QLineF line = ConfigLine::fittedLine(posSource, dScaleSource, posTarget, dScaleTarget);
    QVERIFY2(sameLine(line, expected), qPrintable(describe(line) + QStringLiteral(" expected ") + describe(expected)));
}

// A click within 15 units of the segment hits it; the bounds hold the segment and the arrow head.
void TestConfigLine::hitShapeAndBounds()
{
    // A free line with no objects at either end, enough for shape, flags and bounds.
    ConfigLine line(0, 0, 100, 0, nullptr, nullptr, true);
    QVERIFY(line.shape().contains(QPointF(50, 14)));
    QVERIFY(line.shape().contains(QPointF(50, -14)));
    QVERIFY(!line.shape().contains(QPointF(50, 16)));
    QVERIFY(line.flags().testFlag(QGraphicsItem::ItemIsSelectable));
    // The bounds grow on every side by half of pen width plus 15.
    const qreal dExtra = (line.pen().widthF() + 15) / 2;
    QCOMPARE(line.boundingRect(), QRectF(-dExtra, -dExtra, 100 + 2 * dExtra, 2 * dExtra));
    // The arrow tip lies 5 units past the end, and 105 still falls inside because the margin is at
    // least 7.5 for any pen width of zero or more.
    QVERIFY(line.boundingRect().contains(QPointF(105, 0)));
}

// The arrow head sits at the target end, its tip 5 units beyond it; an inactive line is drawn faintly.
void TestConfigLine::arrowHeadAndOpacity()
{
    QGraphicsScene scene;
    auto* pLine = new ConfigLine(10, 50, 110, 50, nullptr, nullptr, true);
    scene.addItem(pLine);
    // The scene is rendered 1:1 onto a 140 by 100 image, so pixel coordinates equal scene
    // coordinates.
    QImage image(140, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        scene.render(&painter, QRectF(0, 0, 140, 100), QRectF(0, 0, 140, 100));
    }
    // A pixel counts as drawn when its grey level is below half.
    const auto dark = [&image](int x, int y) { return qGray(image.pixel(x, y)) < 128; };
    QVERIFY(dark(111, 50));  // beyond the end point, towards the tip
    QVERIFY(dark(103, 51));  // the head is wide near its base
    QVERIFY(!dark(20, 52));  // the segment itself is thin
    QVERIFY(!dark(117, 50)); // nothing beyond the tip
    QCOMPARE(pLine->opacity(), 1.0);

    // Deactivating must both clear the flag and drop opacity to 0.25, and activating again must
    // restore full opacity.
    pLine->setActive(false);
    QVERIFY(!pLine->m_bActive);
    QCOMPARE(pLine->opacity(), 0.25);
    pLine->setActive(true);
    QCOMPARE(pLine->opacity(), 1.0);
}

// "TargetItem" gives receivers, senders and lines; ".inactive" is the line state both ways, a key without an
// object keeps its entry, a repeated key is read once.
void TestConfigLine::linesComeFromTheFileAndGoBack()
{
    const QString strFile = m_fixture.projectFile();
    // The first "ConfigItem2" is active and its repeat is skipped, so the first state wins;
    // "ConfigItem9" names no object.
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Source"), QStringLiteral("FilterObject"),
                        {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem2.inactive"),
                         QStringLiteral("ConfigItem3Xinactive"), QStringLiteral("ConfigItem9")},
                        QPointF(0, 0));
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("Right"), QStringLiteral("LogViewerObject"), {},
                        QPointF(200, 0));
    writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("Below"), QStringLiteral("LogViewerObject"), {},
                        QPointF(0, 200));
    m_fixture.openProject();

    ConfigItem* pSource = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigItem* pRight = m_fixture.item(QStringLiteral("ConfigItem2"));
    ConfigItem* pBelow = m_fixture.item(QStringLiteral("ConfigItem3"));
    QVERIFY(pSource && pRight && pBelow);
    // The entries keep every key in file order, including "ConfigItem9", with its state, while
    // targets hold only the objects that exist.
    QCOMPARE(pSource->m_lTargetEntries,
             QList<TargetEntry>({{QStringLiteral("ConfigItem2"), true}, {QStringLiteral("ConfigItem3"), false},
                                 {QStringLiteral("ConfigItem9"), true}}));
    // Each connection is recorded at both ends, as a receiver on the source and a sender on each
    // target.
    QCOMPARE(pSource->m_lTargets, QList<ConfigItem*>({pRight, pBelow}));
    QCOMPARE(pRight->m_lSources, QList<ConfigItem*>({pSource}));
    QCOMPARE(pBelow->m_lSources, QList<ConfigItem*>({pSource}));

    // Two lines, not three, because the entry without an object gets none; the viewer's list and
    // the scene must agree on that count.
    QCOMPARE(pSource->m_lTargetLines.size(), 2);
    QCOMPARE(m_fixture.viewer()->m_lConfigLines.size(), 2);
    QCOMPARE(linesOnScene(m_fixture.viewer()->m_pConfigScene).size(), 2);
    ConfigLine* pToRight = pSource->m_lTargetLines.at(0);
    ConfigLine* pToBelow = pSource->m_lTargetLines.at(1);
    QCOMPARE(pRight->m_lSourceLines, QList<ConfigLine*>({pToRight}));
    QCOMPARE(pToRight->m_pTarget, pRight);
    QVERIFY(pToRight->m_bActive);
    QVERIFY(!pToBelow->m_bActive);
    QCOMPARE(pToBelow->opacity(), 0.25);
    // Fitted once the scene was read (the test kinds are drawn at scale 0.75).
    QVERIFY2(sameLine(pToRight->line(), QLineF(48, 24, 200, 24)), qPrintable(describe(pToRight->line())));

    // Switching lines changes the entries, which the next write stores.
    pToRight->setActive(false);
    pToBelow->setActive(true);
    // The write rebuilds "TargetItem" from the entries, so the switched states show up as
    // ".inactive" added or removed while the missing "ConfigItem9" survives in its place.
    m_fixture.viewer()->writeSettings();
    QCOMPARE(Settings(strFile).value(QStringLiteral("ConfigItem1/TargetItem")).toStringList(),
             QStringList({QStringLiteral("ConfigItem2.inactive"), QStringLiteral("ConfigItem3"),
                          QStringLiteral("ConfigItem9")}));

    // And the next opening reads the same states back.
    m_fixture.m_pProject.reset();
    // Reopening from the file proves the states came from the stored list, not from the old
    // objects, which were dropped by the reset.
    m_fixture.openProject();
    pSource = m_fixture.item(QStringLiteral("ConfigItem1"));
    QCOMPARE(pSource->m_lTargetLines.size(), 2);
    QVERIFY(!pSource->m_lTargetLines.at(0)->m_bActive);
    QVERIFY(pSource->m_lTargetLines.at(1)->m_bActive);
}

void TestConfigLine::connectingTwiceKeepsOneLine()
{
    const QString strFile = m_fixture.projectFile();
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("A"));
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("B"));
    m_fixture.openProject();
    ConfigItem* pA = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigItem* pB = m_fixture.item(QStringLiteral("ConfigItem2"));
    ConfigLine* pFirst = nullptr;
    // The second round repeats every call; all four lists must stay at one, and
    // connectSenderWithLine must hand back the line made in the first round.
    for (int i = 0; i < 2; ++i) {
        pA->addReceiver(pB);
        pB->addSender(pA);
        ConfigLine* pLine = pB->connectSenderWithLine(pA);
        if (!pFirst)
            pFirst = pLine;
        QCOMPARE(pLine, pFirst);
        pA->connectReceiverWithLine(pB, true);
    }
    QCOMPARE(pA->m_lTargets.size(), 1);
    QCOMPARE(pA->m_lTargetEntries.size(), 1);
    QCOMPARE(pB->m_lSources.size(), 1);
    QCOMPARE(pA->m_lTargetLines, QList<ConfigLine*>({pFirst}));
    QCOMPARE(pB->m_lSourceLines, QList<ConfigLine*>({pFirst}));
    QCOMPARE(m_fixture.viewer()->m_lConfigLines, QList<ConfigLine*>({pFirst}));
    // Connecting again keeps the line active.
    QVERIFY(pFirst->m_bActive);
}

void TestConfigLine::deletingALineLeavesTheOthers()
{
    const QString strFile = m_fixture.projectFile();
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("A"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem3")});
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("B"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem3")});
    writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("C"));
    m_fixture.openProject();
    ConfigItem* pA = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigItem* pB = m_fixture.item(QStringLiteral("ConfigItem2"));
    ConfigItem* pC = m_fixture.item(QStringLiteral("ConfigItem3"));
    ConfigLine* pFromB = pB->m_lTargetLines.constFirst();

    // Removing A's line from C's end also clears it from A, from the viewer's list and from the
    // scene, and leaves B's line to C untouched.
    pC->deleteSourceLine(pA);
    QVERIFY(pA->m_lTargetLines.isEmpty());
    QCOMPARE(pC->m_lSourceLines, QList<ConfigLine*>({pFromB}));
    QCOMPARE(m_fixture.viewer()->m_lConfigLines, QList<ConfigLine*>({pFromB}));
    QCOMPARE(linesOnScene(m_fixture.viewer()->m_pConfigScene), QList<ConfigLine*>({pFromB}));

    // The same removal works from the source end through deleteTargetLine.
    pB->deleteTargetLine(pC);
    QVERIFY(pC->m_lSourceLines.isEmpty());
    QVERIFY(m_fixture.viewer()->m_lConfigLines.isEmpty());
    QVERIFY(linesOnScene(m_fixture.viewer()->m_pConfigScene).isEmpty());
}

// An object that goes takes its lines with it at both ends, and no other object keeps it as sender or receiver.
void TestConfigLine::deletingAnObjectRemovesItsLinesAtBothEnds()
{
    const QString strFile = m_fixture.projectFile();
    // The graph is A→B, A→E, B→D and E→B, giving four lines, three of which touch B.
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("A"), QStringLiteral("FilterObject"),
                        {QStringLiteral("ConfigItem2"), QStringLiteral("ConfigItem4")});
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("B"), QStringLiteral("FilterObject"),
                        {QStringLiteral("ConfigItem3")});
    writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("D"));
    writeItem(strFile, QStringLiteral("ConfigItem4"), QStringLiteral("E"), QStringLiteral("FilterObject"),
                        {QStringLiteral("ConfigItem2")});
    m_fixture.openProject();
    ConfigItem* pA = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigItem* pB = m_fixture.item(QStringLiteral("ConfigItem2"));
    ConfigItem* pD = m_fixture.item(QStringLiteral("ConfigItem3"));
    ConfigItem* pE = m_fixture.item(QStringLiteral("ConfigItem4"));
    QCOMPARE(m_fixture.viewer()->m_lConfigLines.size(), 4);
    // A's lines follow its entries, so index 1 is the line to ConfigItem4.
    ConfigLine* pAToE = pA->m_lTargetLines.at(1);
    // A remembered line that ends at B must be forgotten when B goes.
    g_pLastClickedLine = pB->m_lSourceLines.constFirst();

    // The fixture stops holding B before it is freed.
    m_fixture.items().removeAll(pB);
    delete pB;

    QCOMPARE(pA->m_lTargets, QList<ConfigItem*>({pE}));
    // Deleting an object drops its entry as well, unlike a key that has no object when the file is
    // read.
    QCOMPARE(pA->m_lTargetEntries, QList<TargetEntry>({{QStringLiteral("ConfigItem4"), true}}));
    QCOMPARE(pA->m_lTargetLines, QList<ConfigLine*>({pAToE}));
    QVERIFY(pE->m_lTargets.isEmpty());
    QVERIFY(pE->m_lTargetLines.isEmpty());
    QVERIFY(pD->m_lSources.isEmpty());
    QVERIFY(pD->m_lSourceLines.isEmpty());
    QCOMPARE(pE->m_lSources, QList<ConfigItem*>({pA}));
    QCOMPARE(m_fixture.viewer()->m_lConfigLines, QList<ConfigLine*>({pAToE}));
    QCOMPARE(linesOnScene(m_fixture.viewer()->m_pConfigScene), QList<ConfigLine*>({pAToE}));
    QCOMPARE(g_pLastClickedLine, nullptr);
}

void TestConfigLine::movingAnObjectRefitsItsLines()
{
    const QString strFile = m_fixture.projectFile();
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("A"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")});
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("B"), QStringLiteral("FilterObject"),
                                        {}, QPointF(200, 0));
    m_fixture.openProject();
    ConfigItem* pB = m_fixture.item(QStringLiteral("ConfigItem2"));
    ConfigLine* pLine = pB->m_lSourceLines.constFirst();

    // setPos alone does not refit; updateSourceLines does, moving the line to run from A's bottom
    // middle (0.75 × 32 = 24, 0.75 × 64 = 48) to B's top middle (24, 200).
    pB->setPos(0, 200);
    pB->updateSourceLines();
    QVERIFY2(sameLine(pLine->line(), QLineF(24, 48, 24, 200)), qPrintable(describe(pLine->line())));
}

void TestConfigLine::clickedLineIsRemembered()
{
    const QString strFile = m_fixture.projectFile();
    writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("A"), QStringLiteral("FilterObject"),
              {QStringLiteral("ConfigItem2")});
    writeItem(strFile, QStringLiteral("ConfigItem2"), QStringLiteral("B"), QStringLiteral("FilterObject"),
                                        {}, QPointF(300, 0));
    // The window must be shown so that the view gets exposed and receives the mouse click.
    m_fixture.m_pMainWindow->show();
    m_fixture.openProject();
    ConfigItem* pA = m_fixture.item(QStringLiteral("ConfigItem1"));
    ConfigLine* pLine = pA->m_lTargetLines.constFirst();
    // A remembered object is set first to show that clicking a line clears it.
    g_pLastClickedItem = pA;

    QGraphicsView* pView = m_fixture.viewer()->m_pConfigView;
    QVERIFY(QTest::qWaitForWindowExposed(pView));
    // The line runs from (48, 24) to (300, 24), so the click lands at scene point (174, 24) after
    // mapping into viewport coordinates.
    const QPoint ptOnLine = pView->mapFromScene(pLine->line().center());
    QTest::mouseClick(pView->viewport(), Qt::LeftButton, Qt::NoModifier, ptOnLine);
    QCOMPARE(g_pLastClickedLine, pLine);
    QCOMPARE(g_pLastClickedItem, nullptr);
    QVERIFY(pLine->isSelected());
}

// QTEST_MAIN builds the application and runs the slots; the moc include is needed because the
// Q_OBJECT class is declared in this file.
QTEST_MAIN(TestConfigLine)
#include "tst_configline.moc"
