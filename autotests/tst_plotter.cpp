// The plotter object, its window, its snapshots and its dialog, on real project files, offscreen.

#include "formwidgets.h"
#include "modaldialogs.h"
#include "testfiles.h"
#include "scenefixture.h"

#include "app/projectexplorer.h"
#include "viewers/childwindowplotter.h"
#include "viewers/configitemplotter.h"
#include "viewers/configureplotter.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableWidget>
#include <QColorDialog>
#include <QImage>
#include <QMessageBox>
#include <QPointer>
#include <QThread>
#include <QToolBar>

namespace {

// One second after the start used by the tests, and the start itself.
constexpr qint64 g_iStartMs = 1700000000000;

// Builds a message from device "Dev", stamped iMsAfterStart milliseconds after g_iStartMs. Windows
// in these tests start at g_iStartMs, so the plotted key is iMsAfterStart / 1000 seconds; for
// example, at(1500, ...) gives key 1.5, as statesOnGraphData checks.
Message at(qint64 iMsAfterStart, const QString& strText, const QString& strMetadata = QString())
{
    return Message(QStringLiteral("Dev"), QString(), QDateTime::fromMSecsSinceEpoch(g_iStartMs + iMsAfterStart),
                   strText, strMetadata);
}

// One plotted datum: the key is the time in seconds and the value is the parsed number. Equality
// is exact, because the tests compare values that come straight from short decimal texts.
struct Point
{
    double dKey;
    double dValue;
    bool operator==(const Point& other) const { return dKey == other.dKey && dValue == other.dValue; }
};

// Copies a graph's data in the graph's own key order. A null graph gives an empty list, so a
// missing graph fails the comparison instead of crashing.
QList<Point> points(QCPGraph* pGraph)
{
    QList<Point> lPoints;
    if (!pGraph)
        return lPoints;
    for (auto it = pGraph->data()->constBegin(); it != pGraph->data()->constEnd(); ++it)
        lPoints.append({it->key, it->value});
    return lPoints;
}

} // namespace

namespace QTest {
// Lets QCOMPARE print a Point when a comparison fails. QTest takes the qstrdup copy and frees it.
template <>
char* toString(const Point& point)
{
    return qstrdup(QStringLiteral("(%1, %2)").arg(point.dKey).arg(point.dValue).toUtf8().constData());
}
} // namespace QTest

// Each test first writes its settings into the fixture's project file. It then opens the project,
// or builds a window of its own, so the window reads those settings when it is created.
class TestPlotter : public QObject
{
    Q_OBJECT

private:
    // Supplies the temporary project directory, the main window and the project file. It is set up
    // in init and torn down in cleanup for every test.
    SceneFixture m_fixture;

    QString file() const { return m_fixture.projectFile(); }

    // Item group ConfigItem1 "Plot", object group PlotterObject1 with T (group, ";") and H (removal "H=").
    void writeTwoVariables()
    {
        // Registers ConfigItem1 as an item of type PlotterObject whose object group is
        // PlotterObject1.
        writeItem(file(), QStringLiteral("ConfigItem1"), QStringLiteral("Plot"), QStringLiteral("PlotterObject"),
                  QStringList(), QPointF(), true, QStringLiteral("PlotterObject1"));
        Settings settings(file());
        settings.beginGroup(QStringLiteral("PlotterObject1"));
        settings.setValue(QStringLiteral("Title"), QStringLiteral("Plot"));
        // A fixed time axis from -10 to 0 seconds, which readSettingsBuildsGraphsAndAxes checks.
        settings.setValue(QStringLiteral("XRangeMin"), QStringLiteral("-10"));
        settings.setValue(QStringLiteral("XRangeMax"), QStringLiteral("0"));
        settings.setValue(QStringLiteral("XRangeDyn"), false);
        // T takes its number from the capture group. H has no group, so a match such as "H=40"
        // minus the removal text "H=" leaves 40.
        writeVariable(settings, 0, QStringLiteral("T"), QStringLiteral("T=([0-9.-]+)"), QString(),
                      QBrush(Qt::red), QStringLiteral("0"), QStringLiteral("30"));
        writeVariable(settings, 1, QStringLiteral("H"), QStringLiteral("H=[0-9]+"), QStringLiteral("H="),
                      QBrush(QColor(0, 128, 0)), QStringLiteral("10"), QStringLiteral("50"));
        // Overrides the false that writeVariable stored, so only H's axis is logarithmic.
        settings.setValue(QStringLiteral("VariableYRangeLog1"), true);
        settings.endGroup();
    }

    // Writes one variable's keys, each named by its family and the index. Every variable written
    // here has a dynamic Y range and uses 8 bytes, decimal, unsigned and big endian, split at ";".
    static void writeVariable(QSettings& settings, int i, const QString& strName, const QString& strExpression,
                              const QString& strRemoval, const QVariant& color, const QString& strMin,
                              const QString& strMax)
    {
        const QString strN = QString::number(i);
        settings.setValue(QStringLiteral("VariableName") + strN, strName);
        settings.setValue(QStringLiteral("VariableDelimiter") + strN, QStringLiteral(";"));
        settings.setValue(QStringLiteral("VariableExpression") + strN, strExpression);
        settings.setValue(QStringLiteral("VariableDelExpression") + strN, strRemoval);
        settings.setValue(QStringLiteral("VariableColor") + strN, color);
        settings.setValue(QStringLiteral("VariableYRangeMin") + strN, strMin);
        settings.setValue(QStringLiteral("VariableYRangeMax") + strN, strMax);
        settings.setValue(QStringLiteral("VariableYRangeDyn") + strN, true);
        settings.setValue(QStringLiteral("VariableYRangeLog") + strN, false);
        settings.setValue(QStringLiteral("VariableHex") + strN, false);
        settings.setValue(QStringLiteral("VariableSigned") + strN, false);
        settings.setValue(QStringLiteral("VariableBytes") + strN, QStringLiteral("8"));
        settings.setValue(QStringLiteral("VariableLittleEndian") + strN, false);
    }

    // Returns null when ConfigItem1 is missing or is not a plotter item. Callers QVERIFY what they
    // get from it.
    ConfigItemPlotter* object() const
    {
        return dynamic_cast<ConfigItemPlotter*>(m_fixture.item(QStringLiteral("ConfigItem1")));
    }

    // The project opened, the window's settings read and its start at g_iStartMs.
    ChildWindowPlotter* openPlotter()
    {
        // Opening the project builds the item and its window from the settings written just
        // before.
        m_fixture.openProject();
        ConfigItemPlotter* pItem = object();
        if (!pItem || !pItem->window())
            return nullptr;
        ChildWindowPlotter* pWindow = pItem->window();
        // The settings are read again and the start is pinned to g_iStartMs, so keys made with
        // at() come out exact whatever start the opening set.
        pWindow->readSettings();
        pWindow->m_uStartMs = quint64(g_iStartMs);
        return pWindow;
    }

    // A window of its own on the project file, shown at a fixed size, running since g_iStartMs.
    std::unique_ptr<ChildWindowPlotter> shownPlotter() const
    {
        // Created with no parent item and pointed at the project file. The test owns it, and
        // resetting the pointer destroys the window.
        auto pWindow = std::make_unique<ChildWindowPlotter>(nullptr, nullptr, QStringLiteral("PlotterObject1"));
        pWindow->m_strSettingsFile = file();
        pWindow->readSettings();
        pWindow->m_uStartMs = quint64(g_iStartMs);
        pWindow->resize(420, 300);
        pWindow->show();
        // A null return makes the caller's QVERIFY fail instead of testing a window that was never
        // drawn.
        if (!QTest::qWaitForWindowExposed(pWindow.get()))
            return nullptr;
        // The plot is given a fixed size inside the 420 by 300 window, so pictures grabbed in
        // later comparisons have the same dimensions.
        pWindow->m_pCustomPlot->resize(400, 280);
        // Laid out and drawn once, so that the redraws begin from a settled widget.
        pWindow->m_pCustomPlot->replot(QCustomPlot::rpImmediateRefresh);
        return pWindow;
    }

    // Separators are listed as "|", so an expected list shows the grouping as well as the order.
    static QStringList actionTexts(QToolBar* pToolBar)
    {
        QStringList lTexts;
        for (QAction* pAction : pToolBar->actions())
            lTexts.append(pAction->isSeparator() ? QStringLiteral("|") : pAction->text());
        return lTexts;
    }

private Q_SLOTS:
    void initTestCase() { SceneFixture::initTestCase(); }

    void init()
    {
        m_fixture.init();
        m_fixture.m_lKinds.clear();
    }

    void cleanup() { m_fixture.cleanup(); }

    void readSettingsBuildsGraphsAndAxes()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        QCustomPlot* pPlot = pWindow->m_pCustomPlot;
        QCOMPARE(pPlot->graphCount(), 2);
        // One left axis per variable. The graphs below are each tied to their own axis and share
        // the bottom time axis.
        QCOMPARE(pWindow->m_pAxisRect->axisCount(QCPAxis::atLeft), 2);
        QCOMPARE(pWindow->m_lNames, (QStringList{QStringLiteral("T"), QStringLiteral("H")}));
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(pPlot->graph(i)->valueAxis(), pWindow->m_pAxisRect->axis(QCPAxis::atLeft, i));
            QCOMPARE(pPlot->graph(i)->keyAxis(), pPlot->xAxis);
        }
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 0)->label(), QStringLiteral("T"));
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 1)->labelColor(), QColor(0, 128, 0));
        QCOMPARE(pPlot->graph(0)->pen().color(), QColor(Qt::red));
        QCOMPARE(pPlot->graph(1)->pen().color(), QColor(0, 128, 0));
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 1)->range(), QCPRange(10, 50));
        // Logarithmic because of VariableYRangeLog1, which writeTwoVariables set to true.
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 1)->scaleType(), QCPAxis::stLogarithmic);
        QCOMPARE(pPlot->xAxis->range(), QCPRange(-10, 0));
        // Axis selection is enabled alongside drag and zoom.
        // selectingAnAxisMakesItTheOnlyDragAndZoomAxis relies on it.
        QCOMPARE(pPlot->interactions(), QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes);

        // The logarithmic scale is undone by a later read, the axes being made anew.
        Settings(file()).setValue(QStringLiteral("PlotterObject1/VariableYRangeLog1"), false);
        // A point is added first, so the checks after the next read show that reading the settings
        // again discards plotted data.
        pWindow->processMessage(at(500, QStringLiteral("T=1;H=2")));
        pWindow->readSettings();
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 1)->scaleType(), QCPAxis::stLinear);
        QCOMPARE(pPlot->graphCount(), 2);
        // Graph 0 was built anew, so the T=1 point sent before the read is gone.
        QCOMPARE(pPlot->graph(0)->dataCount(), 0);
    }

    void oddStoredValues()
    {
        writeTwoVariables();
        {
            Settings settings(file());
            settings.beginGroup(QStringLiteral("PlotterObject1"));
            // Values that do not parse fall back, as checked after opening: "x" gives a lower
            // bound of 0, "abc" gives 0 bytes, the colour name "red" is accepted and "notacolour"
            // gives an invalid colour.
            settings.setValue(QStringLiteral("XRangeMin"), QStringLiteral("x"));
            settings.setValue(QStringLiteral("VariableBytes0"), QStringLiteral("abc"));
            settings.setValue(QStringLiteral("VariableColor0"), QStringLiteral("red"));
            settings.setValue(QStringLiteral("VariableColor1"), QStringLiteral("notacolour"));
            // An index gap: 0 and 2 give a count of 2, so index 1 is read (empty) and 2 is not.
            for (const char* pszFamily : {"VariableName", "VariableDelimiter", "VariableExpression"})
                settings.setValue(QLatin1String(pszFamily) + QStringLiteral("2"),
                                  settings.value(QLatin1String(pszFamily) + QStringLiteral("1")));
            // Index 1 keeps its delimiter and expression but loses its name, while index 2 holds
            // copies of H's name, delimiter and expression.
            settings.remove(QStringLiteral("VariableName1"));
            settings.endGroup();
        }
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        QCOMPARE(pWindow->m_pCustomPlot->xAxis->range().lower, 0.0);
        QCOMPARE(pWindow->m_lBytes.value(0), quint64(0));
        QCOMPARE(pWindow->m_pCustomPlot->graph(0)->pen().color(), QColor(Qt::red));
        QVERIFY(!pWindow->m_pCustomPlot->graph(1)->pen().color().isValid());
        QCOMPARE(pWindow->m_lNames, (QStringList{QStringLiteral("T"), QString()}));
        // Index 1 holds the expression of H still, but the name is gone: it is a variable of its own, and index 2
        // (with a name) is beyond the count.
        pWindow->processMessage(at(1000, QStringLiteral("T=5;H=7")));
        // Graph 1 gets the point 7 at key 1.0 even though its name is empty, so plotting does not
        // depend on a name.
        QCOMPARE(points(pWindow->m_pCustomPlot->graph(0)), (QList<Point>{{1.0, 5.0}}));
        QCOMPARE(points(pWindow->m_pCustomPlot->graph(1)), (QList<Point>{{1.0, 7.0}}));
    }

    // Running plots values, pause still records them, and stop records nothing. The tracked Y
    // maximum stays at the configured 30 while every value is below it.
    void statesOnGraphData()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        QCPGraph* pT = pWindow->m_pCustomPlot->graph(0);
        QCPGraph* pH = pWindow->m_pCustomPlot->graph(1);
        pWindow->processMessage(at(1500, QStringLiteral("T=21.5;H=40")));
        QCOMPARE(points(pT), (QList<Point>{{1.5, 21.5}}));
        QCOMPARE(points(pH), (QList<Point>{{1.5, 40.0}}));
        // While paused, points are still added: T has 2 after the next message.
        pWindow->slotPause();
        pWindow->processMessage(at(2000, QStringLiteral("T=22;H=41")));
        QCOMPARE(points(pT).size(), 2);
        // After stop the message at 3 s adds no point, so T keeps 2.
        pWindow->slotStop();
        pWindow->processMessage(at(3000, QStringLiteral("T=23;H=42")));
        QCOMPARE(points(pT).size(), 2);
        QCOMPARE(pWindow->m_lYMax.value(0), 30.0);
        // A value only in the metadata, non-finite values and a message without a time stamp.
        pWindow->slotPlay();
        // The message text contains no variable, but its metadata "T=-4" does, so values are taken
        // from the metadata too. -4 lowers the tracked minimum below the configured 0.
        pWindow->processMessage(at(4000, QStringLiteral("nothing"), QStringLiteral("T=-4")));
        QCOMPARE(points(pT).last(), (Point{4.0, -4.0}));
        QCOMPARE(pWindow->m_lYMin.value(0), -4.0);
        // inf and nan add no point and leave the tracked extremes unchanged.
        pWindow->processMessage(at(5000, QStringLiteral("T=inf;H=nan")));
        QCOMPARE(points(pT).size(), 3);
        QCOMPARE(points(pH).size(), 2);
        QCOMPARE(pWindow->m_lYMax.value(0), 30.0);
        const qint64 iBefore = QDateTime::currentMSecsSinceEpoch();
        // A message with an invalid time stamp is plotted at the current time. The key is checked
        // against clock readings taken just before and just after the call.
        pWindow->processMessage(Message(QStringLiteral("Dev"), QString(), QDateTime(), QStringLiteral("T=1"), {}));
        const double dKey = points(pT).last().dKey;
        QVERIFY(dKey >= double(iBefore - g_iStartMs) / 1000.0);
        QVERIFY(dKey <= double(QDateTime::currentMSecsSinceEpoch() - g_iStartMs) / 1000.0);
    }

    void actualizeMovesAxesAndOneTickChain()
    {
        writeTwoVariables();
        // A dynamic time axis follows the clock on each actualize.
        Settings(file()).setValue(QStringLiteral("PlotterObject1/XRangeDyn"), true);
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        // Nothing ticks until the first actualize.
        QVERIFY(!pWindow->isTicking());
        // The start is set 7.5 s ago, so the time axis should end at the current second; the test
        // accepts 7 or 8. The width stays at the configured 10 (from -10 to 0).
        pWindow->m_uStartMs = quint64(QDateTime::currentMSecsSinceEpoch() - 7500);
        // The key of this message lies far before the new start, and only its values matter: 99
        // widens T's axis from 0..30 to 0..99, and 5 lowers H's axis from 10..50 to 5..50.
        pWindow->processMessage(at(0, QStringLiteral("T=99;H=5")));
        pWindow->slotActualize();
        const QCPRange range = pWindow->m_pCustomPlot->xAxis->range();
        QVERIFY2(range.upper == 7.0 || range.upper == 8.0, qPrintable(QString::number(range.upper)));
        QCOMPARE(range.size(), 10.0);
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 0)->range(), QCPRange(0, 99));
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 1)->range(), QCPRange(5, 50));
        QVERIFY(pWindow->isTicking());
        // The status bar text ends with the state, here running.
        QVERIFY(pWindow->m_pStatusBar->currentMessage().endsWith(QStringLiteral("    State: running")));
        // Continue while running restarts the one timer: still one chain.
        pWindow->slotPlay();
        pWindow->slotPlay();
        QCOMPARE(pWindow->findChildren<QTimer*>().size(), 2); // the tick and the redraw timer
        QVERIFY(pWindow->isTicking());
        pWindow->slotPause();
        pWindow->slotActualize();
        QVERIFY(pWindow->m_pStatusBar->currentMessage().endsWith(QStringLiteral("    State: paused")));
        // A pause does not stop the chain: the next tick is still pending.
        QVERIFY(pWindow->isTicking()); // the pending tick of the chain
    }

    void tickChainIsSingleOverTime()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        int iTicks = 0;
        // Counted on the replots the ticks make; no message asks for one here.
        connect(pWindow->m_pCustomPlot, &QCustomPlot::beforeReplot, this, [&iTicks]() { ++iTicks; });
        // The device is started and continue is pressed twice. Each continue must restart the one
        // timer, not add a second chain.
        pWindow->startDevice();
        pWindow->slotPlay();
        pWindow->slotPlay();
        // The counter is reset after setup, so replots from starting up are not counted in the
        // measured second.
        iTicks = 0;
        QTest::qWait(1100);
        // Three ticks a second for one chain (fewer on a busy machine); two or three chains would tick six or
        // nine times.
        QVERIFY2(iTicks >= 1 && iTicks <= 4, qPrintable(QString::number(iTicks)));
    }

    // Clear (slotDelete) empties the graphs and resets the tracked extremes to the configured
    // ranges from writeTwoVariables: maxima 30 and 50, minima 0 and 10.
    void clearResetsExtremesToConfigured()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        pWindow->processMessage(at(1000, QStringLiteral("T=100;H=-3")));
        QCOMPARE(pWindow->m_lYMax.value(0), 100.0);
        pWindow->slotDelete();
        QCOMPARE(pWindow->m_pCustomPlot->graph(0)->dataCount(), 0);
        QCOMPARE(pWindow->m_lYMax, (QList<double>{30.0, 50.0}));
        QCOMPARE(pWindow->m_lYMin, (QList<double>{0.0, 10.0}));
        // The dynamic ranges move again after clear.
        pWindow->processMessage(at(2000, QStringLiteral("T=40")));
        pWindow->slotActualize();
        // T's dynamic axis spans 0..40 after clear, not 0..100, so the old extreme of 100 was
        // dropped.
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 0)->range(), QCPRange(0, 40));
        // State 1 is running, as the data rows of pointCapDropsOldestInBlocks name it, so clear
        // leaves the window running.
        QCOMPARE(pWindow->m_iState, 1);
    }

    void pointCapDropsOldestInBlocks_data()
    {
        QTest::addColumn<int>("iState");
        QTest::newRow("running") << 1;
        // The cap is checked both while running and while paused, since a paused window still
        // records points.
        QTest::newRow("paused") << 2;
    }

    void pointCapDropsOldestInBlocks()
    {
        QFETCH(int, iState);
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        // A cap of 100 points per graph, and 1000 messages exceed it tenfold.
        pWindow->m_iMaxPoints = 100;
        pWindow->m_iState = iState;
        for (int i = 0; i < 1000; ++i)
            pWindow->processMessage(at(i, QStringLiteral("T=%1").arg(i)));
        const QList<Point> lPoints = points(pWindow->m_pCustomPlot->graph(0));
        // Old points are dropped in blocks, so the count ends between 90 and 100 rather than at
        // exactly 100.
        QVERIFY(lPoints.size() <= 100 && lPoints.size() >= 90);
        // The newest point is at(999), giving key 0.999 and value 999.
        QCOMPARE(lPoints.last(), (Point{0.999, 999.0}));
        // The newest points are kept, in order, without a gap.
        for (int i = 1; i < lPoints.size(); ++i)
            QCOMPARE(lPoints.at(i).dValue, lPoints.at(i - 1).dValue + 1);
        // Points sharing a key are bounded too.
        for (int i = 0; i < 300; ++i)
            pWindow->processMessage(at(5000, QStringLiteral("T=1")));
        QVERIFY(pWindow->m_pCustomPlot->graph(0)->dataCount() <= 100);
    }

    // A dynamic axis spans the values taken; a value that would widen it beyond what any axis can show is skipped
    // and logged once, so that the axis keeps showing the others. A fixed axis takes every value.
    void valuesNoAxisCanSpanAreSkipped_data()
    {
        QTest::addColumn<bool>("dynamic");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QList<double>>("plotted");
        QTest::addColumn<QCPRange>("axis");
        QTest::addColumn<bool>("logged");

        // 6e249 and -6e249 together would span 1.2e250, while the next row's span of 8e249 is
        // accepted. Each negative value is therefore skipped and logged, the positives are kept,
        // and the axis runs from the configured lower bound 0 to 6e249.
        QTest::newRow("alternating +-6e249 on a dynamic axis")
            << true << QList<double>{6e249, -6e249, 6e249, -6e249} << QList<double>{6e249, 6e249}
            << QCPRange(0, 6e249) << true;
        QTest::newRow("+-4e249 on a dynamic axis") << true << QList<double>{4e249, -4e249}
                                                   << QList<double>{4e249, -4e249} << QCPRange(-4e249, 4e249)
                                                   << false;
        // -9.9e249 and 1 span about 9.9e249, which is accepted. Adding 5e248 would stretch the
        // span to about 1.04e250, so that value is skipped. The upper bound stays at the
        // configured 30.
        QTest::newRow("a later value too far from the earlier ones") << true << QList<double>{-9.9e249, 1, 5e248}
                                                     << QList<double>{-9.9e249, 1} << QCPRange(-9.9e249, 30)
                                                     << true;
        // On a fixed axis every value is plotted and the axis keeps its configured 0..30.
        QTest::newRow("alternating +-6e249 on a fixed axis")
            << false << QList<double>{6e249, -6e249} << QList<double>{6e249, -6e249} << QCPRange(0, 30) << false;
    }

    void valuesNoAxisCanSpanAreSkipped()
    {
        QFETCH(bool, dynamic);
        QFETCH(QList<double>, values);
        QFETCH(QList<double>, plotted);
        QFETCH(QCPRange, axis);
        QFETCH(bool, logged);
        writeItem(file(), QStringLiteral("ConfigItem1"), QStringLiteral("Plot"), QStringLiteral("PlotterObject"),
                  QStringList(), QPointF(), true, QStringLiteral("PlotterObject1"));
        {
            Settings settings(file());
            settings.beginGroup(QStringLiteral("PlotterObject1"));
            writeVariable(settings, 0, QStringLiteral("V"), QStringLiteral("V=(\\S+)"), QString(), QBrush(Qt::red),
                          QStringLiteral("0"), QStringLiteral("30"));
            // Overrides the dynamic flag that writeVariable stored.
            settings.setValue(QStringLiteral("VariableYRangeDyn0"), dynamic);
        }
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        const QRegularExpression reLog(QStringLiteral("^Plotter variable \"V\": .* no axis can show together; such "
                                                      "values are skipped$"));
        // Rows that expect the log swallow exactly that warning. The other rows fail on any such
        // warning.
        if (logged)
            QTest::ignoreMessage(QtWarningMsg, reLog);
        else
            QTest::failOnWarning(reLog);
        for (int i = 0; i < values.size(); ++i)
            pWindow->processMessage(at(1000 * i, QStringLiteral("V=%1").arg(values.at(i))));
        QList<double> lPlotted;
        for (const Point& point : points(pWindow->m_pCustomPlot->graph(0)))
            lPlotted.append(point.dValue);
        QCOMPARE(lPlotted, plotted);
        // Actualize applies the tracked extremes to the dynamic axis before the range is compared.
        pWindow->slotActualize();
        QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 0)->range(), axis);
    }

    void clockSteppingBackGivesNegativeKeys()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        // A message stamped 2.5 s before the start gets key -2.5: keys below zero are not clamped.
        pWindow->processMessage(at(-2500, QStringLiteral("T=1")));
        QCOMPARE(points(pWindow->m_pCustomPlot->graph(0)), (QList<Point>{{-2.5, 1.0}}));
    }

    void selectingAnAxisMakesItTheOnlyDragAndZoomAxis()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        QCPAxisRect* pRect = pWindow->m_pAxisRect;
        QCPAxis* pTime = pWindow->m_pCustomPlot->xAxis;
        QCPAxis* pH = pRect->axis(QCPAxis::atLeft, 1);
        // Selecting a Y axis limits vertical drag and zoom to that axis and leaves no horizontal
        // drag axis.
        pH->setSelectedParts(QCPAxis::spAxis);
        QCOMPARE(pRect->rangeDragAxes(Qt::Vertical), (QList<QCPAxis*>{pH}));
        QCOMPARE(pRect->rangeZoomAxes(Qt::Vertical), (QList<QCPAxis*>{pH}));
        QVERIFY(pRect->rangeDragAxes(Qt::Horizontal).isEmpty());
        // With nothing selected, no vertical axis drags or zooms.
        pH->setSelectedParts(QCPAxis::spNone);
        QVERIFY(pRect->rangeDragAxes(Qt::Vertical).isEmpty());
        QVERIFY(pRect->rangeZoomAxes(Qt::Vertical).isEmpty());
        // Selecting only the time axis's tick labels counts as selecting that axis, for horizontal
        // drag and zoom.
        pTime->setSelectedParts(QCPAxis::spTickLabels);
        QCOMPARE(pRect->rangeDragAxes(Qt::Horizontal), (QList<QCPAxis*>{pTime}));
        QCOMPARE(pRect->rangeZoomAxes(Qt::Horizontal), (QList<QCPAxis*>{pTime}));
        QVERIFY(pRect->rangeZoomAxes(Qt::Vertical).isEmpty());
    }

    void objectPassesMessagesAndCommands()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        ConfigItemPlotter* pItem = object();
        // The value here comes from the metadata "any;T=3", split at ";".
        pItem->receiveMessage(at(1000, QStringLiteral("x"), QStringLiteral("any;T=3")));
        pItem->receiveCommand(at(2000, QStringLiteral("T=4")));
        pItem->receiveResponse(at(3000, QStringLiteral("T=5")));
        // Only the received message makes a point. The command and the response, at 2 s and 3 s,
        // add none.
        QCOMPARE(points(pWindow->m_pCustomPlot->graph(0)), (QList<Point>{{1.0, 3.0}}));
        // A message from another thread is drawn in the window's.
        QThread* pThread = QThread::create([pItem]() { pItem->receiveMessage(at(6000, QStringLiteral("T=6"))); });
        pThread->start();
        QVERIFY(pThread->wait(5000));
        delete pThread;
        // QTRY waits until the message from the other thread has been delivered to the window's
        // thread and plotted.
        QTRY_COMPARE(pWindow->m_pCustomPlot->graph(0)->dataCount(), 2);
    }

    void toolBarTextsAndOrder()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        const QStringList lExpected = {QStringLiteral("Configure Plotter"), QStringLiteral("|"),
                                       QStringLiteral("Plotter Help"),      QStringLiteral("|"),
                                       QStringLiteral("Plot: continue"),    QStringLiteral("Plot: pause"),
                                       QStringLiteral("Plot: stop"),        QStringLiteral("Plot: clear"),
                                       QStringLiteral("Plot: snapshot")};
        // The object's toolbar has exactly the expected entries in order.
        QCOMPARE(actionTexts(object()->m_pToolBar), lExpected);
        const QStringList lWindow = actionTexts(pWindow->m_pToolBar);
        // The window's toolbar matches the first four entries and has the same number of entries.
        // Only the texts of the rest may differ.
        QCOMPARE(lWindow.mid(0, 4), lExpected.mid(0, 4));
        QCOMPARE(lWindow.size(), lExpected.size());
        // The snapshot action of the object reaches the window.
        object()->m_pToolBar->actions().last()->trigger();
        // The snapshot lands in a folder named after the window title, inside the project
        // directory.
        QCOMPARE(QDir(m_fixture.m_pDir->filePath(pWindow->m_strTitle)).entryList({QStringLiteral("*.png")}).size(), 1);
    }

    void snapshotByNameAsScriptsCall()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        pWindow->processMessage(at(1000, QStringLiteral("T=3;H=20")));
        ConfigItemPlotter* pItem = object();
        QString strName;
        // takeSnapshot is called through the meta-object, as a script would call it. Three forms
        // are used: no argument, a uint, and a file name with a uint, width and height.
        QVERIFY(QMetaObject::invokeMethod(pItem, "takeSnapshot", Q_RETURN_ARG(QString, strName)));
        // The default name is the project directory, then the title as a folder, then the title,
        // "-", seventeen digits and ".png".
        const QString strPattern = QRegularExpression::escape(m_fixture.m_pDir->path())
                                   + QStringLiteral("/Plot/Plot-\\d{17}\\.png");
        QVERIFY2(QRegularExpression(QStringLiteral("^") + strPattern + QStringLiteral("$")).match(strName).hasMatch(),
                 qPrintable(strName));
        QVERIFY(!QImage(strName).isNull());
        // The form with one uint also writes a file. narrowedSnapshotRestoresTheTimeAxis shows
        // what such a value does to the time axis.
        QVERIFY(QMetaObject::invokeMethod(pItem, "takeSnapshot", Q_RETURN_ARG(QString, strName), Q_ARG(uint, 1500)));
        QVERIFY(QFileInfo::exists(strName));
        const QString strGiven = m_fixture.m_pDir->filePath(QStringLiteral("given.png"));
        QVERIFY(QMetaObject::invokeMethod(pItem, "takeSnapshot", Q_RETURN_ARG(QString, strName),
                                          Q_ARG(QString, strGiven), Q_ARG(uint, 0), Q_ARG(int, 320),
                                          Q_ARG(int, 200)));
        // With a file name given, the image is written there and that path is returned.
        QCOMPARE(strName, strGiven);
        QCOMPARE(QImage(strGiven).size(), QSize(320, 200));
        // Size 0 takes the plot's own size.
        pWindow->m_pCustomPlot->resize(410, 230);
        // Here takeSnapshot is called on the window directly, not through the item.
        QCOMPARE(QImage(pWindow->takeSnapshot(strGiven)).size(), QSize(410, 230));
        // From a worker thread: no snapshot, one empty answer.
        QString strFromThread = QStringLiteral("unset");
        QThread* pThread = QThread::create([pItem, &strFromThread]() { strFromThread = pItem->takeSnapshot(); });
        pThread->start();
        QVERIFY(pThread->wait(5000));
        delete pThread;
        QCOMPARE(strFromThread, QString());
    }

    void snapshotOfAnImpossibleSize_data()
    {
        QTest::addColumn<int>("iWidth");
        QTest::addColumn<int>("iHeight");
        QTest::newRow("negative") << -5 << 100;
        QTest::newRow("huge") << 1000000 << 1000000;
    }

    // What a careless script may ask for: nothing is written, nothing breaks.
    void snapshotOfAnImpossibleSize()
    {
        QFETCH(int, iWidth);
        QFETCH(int, iHeight);
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        const QString strGiven = m_fixture.m_pDir->filePath(QStringLiteral("odd.png"));
        // The arguments are the file name, the uint 0, the width and the height. Both impossible
        // sizes return an empty name.
        QCOMPARE(pWindow->takeSnapshot(strGiven, 0, iWidth, iHeight), QString());
        QVERIFY(!QFileInfo::exists(strGiven));
    }

    void narrowedSnapshotRestoresTheTimeAxis()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        // With the start 20 s ago, the current time on the axis is about 20, so the image's range
        // ends between 20 and 21.
        pWindow->m_uStartMs = quint64(QDateTime::currentMSecsSinceEpoch() - 20000);
        pWindow->m_pCustomPlot->xAxis->setRange(3, 8);
        QList<QCPRange> lRanges;
        connect(pWindow->m_pCustomPlot->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
                [&lRanges](const QCPRange& range) { lRanges.append(range); });
        // A uint of 1500 gives an image range one second wide, as checked below.
        const QString strName = pWindow->takeSnapshot(QString(), 1500);
        QVERIFY(!strName.isEmpty());
        // Narrowed for the image, then back.
        QCOMPARE(lRanges.size(), 2);
        const QCPRange rangeInImage = lRanges.first();
        QCOMPARE(rangeInImage.size(), 1.0);
        QVERIFY(rangeInImage.upper >= 20.0 && rangeInImage.upper <= 21.0);
        QCOMPARE(pWindow->m_pCustomPlot->xAxis->range(), QCPRange(3, 8));
        // A failed save restores it too.
        QCOMPARE(pWindow->takeSnapshot(m_fixture.m_pDir->filePath(QStringLiteral("missing/x.png")), 1500),
                 QString());
        QCOMPARE(pWindow->m_pCustomPlot->xAxis->range(), QCPRange(3, 8));
        QVERIFY(!QFileInfo::exists(m_fixture.m_pDir->filePath(QStringLiteral("missing"))));
    }

    void snapshotFolderStaysInsideTheProject_data()
    {
        QTest::addColumn<QString>("strTitle");
        QTest::addColumn<QString>("strFolder");
        // The title becomes the folder name and the file name prefix. "/", "\\" and control
        // characters each become "_", and ".." becomes a single "_", so the folder is always a
        // direct child of the project directory.
        QTest::newRow("slash") << "a/b" << "a_b";
        QTest::newRow("dot dot") << ".." << "_";
        QTest::newRow("backslash and control") << QStringLiteral("x\\y\nz") << "x_y_z";
    }

    void snapshotFolderStaysInsideTheProject()
    {
        QFETCH(QString, strTitle);
        QFETCH(QString, strFolder);
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        pWindow->m_strTitle = strTitle;
        const QString strName = pWindow->takeSnapshot();
        QCOMPARE(QFileInfo(strName).absolutePath(), m_fixture.m_pDir->filePath(strFolder));
        QVERIFY(QFileInfo(strName).fileName().startsWith(strFolder + QStringLiteral("-")));
        QVERIFY(QFileInfo::exists(strName));
    }

    void snapshotFolderBlockedByAFile()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        // A plain file named like the snapshot folder prevents the folder from being created.
        writeAll(m_fixture.m_pDir->filePath(QStringLiteral("Plot")), "in the way");
        QString strBox;
        // answerNextModal records and accepts the next QMessageBox shown, wherever it is opened.
        answerNextModal<QMessageBox>([&strBox](QMessageBox* pBox) {
            strBox = pBox->windowTitle() + QStringLiteral("|") + pBox->text();
            pBox->accept();
        });
        // The call fails at once with an empty name. The error box is shown later, from the event
        // loop.
        QCOMPARE(pWindow->takeSnapshot(), QString());
        // The box comes after the call has returned.
        QCOMPARE(strBox, QString());
        QTRY_COMPARE(strBox, QStringLiteral("Error on take a snapshot|Can't create output folder: ")
                                 + m_fixture.m_pDir->filePath(QStringLiteral("Plot")));
    }

    void dialogRoundTrip()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        ConfigItemPlotter* pItem = object();
        pItem->slotConfigure();
        auto* pDialog = qobject_cast<ConfigurePlotter*>(pItem->m_pConfigureDialog);
        QVERIFY(pDialog);
        QTableWidget* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetVariables"));
        QCOMPARE(pTable->columnCount(), 13);
        QCOMPARE(pTable->rowCount(), 2);
        // Column 3 holds the removal text, and column 4 holds the colour as a background that is
        // not editable, changed only through the picker. Column 11 holds the bytes, and column 8
        // has a check box for the logarithmic scale, set here for H.
        QCOMPARE(pTable->item(1, 3)->text(), QStringLiteral("H="));
        QCOMPARE(pTable->item(0, 4)->background().color(), QColor(Qt::red));
        QVERIFY(!(pTable->item(0, 4)->flags() & Qt::ItemIsEditable));
        QCOMPARE(pTable->item(0, 11)->text(), QStringLiteral("8"));
        QVERIFY(qobject_cast<QCheckBox*>(pTable->cellWidget(1, 8))->isChecked());
        QCOMPARE(w<QLineEdit>(pDialog, QStringLiteral("lineEditXRangeMin"))->text(), QStringLiteral("-10"));
        QVERIFY(!w<QCheckBox>(pDialog, QStringLiteral("checkBoxDynamicXRange"))->isChecked());
        QCOMPARE(pDialog->windowTitle(), QStringLiteral("Plot"));

        // Add two rows: one incomplete (no delimiter), one complete after it; delete the first variable.
        pDialog->slotAddVariable();
        QCOMPARE(pTable->rowCount(), 3);
        // A new row starts with a blue background and 8 bytes.
        QCOMPARE(pTable->item(2, 4)->background().color(), QColor(QStringLiteral("blue")));
        QCOMPARE(pTable->item(2, 11)->text(), QStringLiteral("8"));
        // Only the name is filled in, with no delimiter, so this row is dropped on OK.
        pTable->item(2, 0)->setText(QStringLiteral("incomplete"));
        pDialog->slotAddVariable();
        pTable->item(3, 0)->setText(QStringLiteral("X"));
        pTable->item(3, 1)->setText(QStringLiteral(","));
        pTable->item(3, 2)->setText(QStringLiteral("X=(\\d+)"));
        pTable->item(3, 11)->setText(QStringLiteral("abc"));
        // Column 9 is the hex check box. It is saved below as VariableHex1.
        qobject_cast<QCheckBox*>(pTable->cellWidget(3, 9))->setChecked(true);
        pTable->setCurrentCell(0, 0);
        // Deleting row 0 (T) leaves H, the incomplete row and X, three rows in all.
        pDialog->slotDeleteVariable();
        QCOMPARE(pTable->rowCount(), 3);
        pDialog->slotOk();
        QCOMPARE(pDialog->result(), int(QDialog::Accepted));

        Settings settings(file());
        settings.beginGroup(QStringLiteral("PlotterObject1"));
        // The saved variables are numbered afresh: H at 0 and X at 1. The incomplete row gets no
        // index, and the bytes are saved as typed, "abc".
        QCOMPARE(settings.value(QStringLiteral("VariableName0")).toString(), QStringLiteral("H"));
        QCOMPARE(settings.value(QStringLiteral("VariableName1")).toString(), QStringLiteral("X"));
        QCOMPARE(settings.value(QStringLiteral("VariableBytes1")).toString(), QStringLiteral("abc"));
        QCOMPARE(settings.value(QStringLiteral("VariableHex1")).toBool(), true);
        QCOMPARE(settings.value(QStringLiteral("VariableColor0")).value<QColor>(), QColor(0, 128, 0));
        QCOMPARE(settings.value(QStringLiteral("VariableColor1")).value<QBrush>().style(), Qt::SolidPattern);
        // No key ends in 2: the incomplete row was not saved under an index.
        for (const QString& strKey : settings.childKeys())
            QVERIFY2(!strKey.endsWith(QLatin1Char('2')), qPrintable(strKey));
        settings.endGroup();
        // The table was read back: the incomplete row is gone, "abc" bytes read as 0.
        QCOMPARE(pTable->rowCount(), 2);
        // After the read back, row 1 (X) shows 0 in column 11.
        QCOMPARE(pTable->item(1, 11)->text(), QStringLiteral("0"));

        // The window shows the new variables after the next connect (the project reading its windows).
        QCOMPARE(pWindow->m_lNames.size(), 2);
        pWindow->readSettings();
        QCOMPARE(pWindow->m_lNames, (QStringList{QStringLiteral("H"), QStringLiteral("X")}));
    }

    void dialogCancelAndEmptyTable()
    {
        writeTwoVariables();
        QVERIFY(openPlotter());
        ConfigItemPlotter* pItem = object();
        pItem->slotConfigure();
        auto* pDialog = qobject_cast<ConfigurePlotter*>(pItem->m_pConfigureDialog);
        QVERIFY(pDialog);
        QTableWidget* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetVariables"));
        pDialog->slotAddVariable();
        pTable->item(0, 0)->setText(QStringLiteral("changed"));
        // Cancel undoes the edited name and the added row, leaving the two stored variables.
        pDialog->slotCancel();
        QCOMPARE(pTable->rowCount(), 2);
        QCOMPARE(pTable->item(0, 0)->text(), QStringLiteral("T"));
        // Delete every row and confirm: no variable key left, the table stays empty.
        pTable->setCurrentCell(0, 0);
        pDialog->slotDeleteVariable();
        pTable->setCurrentCell(0, 0);
        pDialog->slotDeleteVariable();
        pDialog->slotOk();
        // After OK, the group has no key starting with "Variable".
        QVERIFY(getChildKeys(file(), QStringLiteral("PlotterObject1"), QStringLiteral("Variable")).isEmpty());
        QCOMPARE(pTable->rowCount(), 0);
        // A read finding no variables empties a table with unsaved rows.
        pDialog->slotAddVariable();
        // Reading the settings with no variables stored also removes the unsaved row that was just
        // added.
        pDialog->readSettings();
        QCOMPARE(pTable->rowCount(), 0);
        // Delete without a current row changes nothing.
        pDialog->slotAddVariable();
        pTable->setCurrentCell(-1, -1);
        pDialog->slotDeleteVariable();
        // With no current row the delete leaves the one added row in place.
        QCOMPARE(pTable->rowCount(), 1);
    }

    void colourPicker_data()
    {
        QTest::addColumn<bool>("bAccept");
        QTest::newRow("accepted") << true;
        QTest::newRow("cancelled") << false;
    }

    void colourPicker()
    {
        QFETCH(bool, bAccept);
        writeTwoVariables();
        QVERIFY(openPlotter());
        ConfigItemPlotter* pItem = object();
        pItem->slotConfigure();
        auto* pDialog = qobject_cast<ConfigurePlotter*>(pItem->m_pConfigureDialog);
        QVERIFY(pDialog);
        QTableWidget* pTable = w<QTableWidget>(pDialog, QStringLiteral("tableWidgetVariables"));
        // A double click on another column opens nothing.
        pTable->setCurrentCell(0, 0);
        // Column 0 is not the colour column, so no picker opens and the hook stays armed for the
        // next modal.
        pDialog->slotDoubleClickInWidget();
        QColor initial;
        // The hook records the colour the picker starts with, which must be the cell's background.
        answerNextModal<QColorDialog>([bAccept, &initial](QColorDialog* pPicker) {
            initial = pPicker->currentColor();
            if (bAccept) {
                pPicker->setCurrentColor(QColor(1, 2, 3));
                pPicker->accept();
            } else {
                pPicker->reject();
            }
        });
        pTable->setCurrentCell(0, 4);
        pDialog->slotDoubleClickInWidget();
        QCOMPARE(initial, QColor(Qt::red));
        QCOMPARE(pTable->item(0, 4)->background().color(), bAccept ? QColor(1, 2, 3) : QColor(Qt::red));
    }

    void reopeningAfterOkWritesTheWindowKeysFirst()
    {
        writeTwoVariables();
        ChildWindowPlotter* pWindow = openPlotter();
        QVERIFY(pWindow);
        ConfigItemPlotter* pItem = object();
        pItem->slotConfigure();
        auto* pDialog = qobject_cast<ConfigurePlotter*>(pItem->m_pConfigureDialog);
        pDialog->slotOk();
        // Removing Hidden and opening the dialog again shows that configure writes the window's
        // keys before the dialog reads them.
        Settings(file()).remove(QStringLiteral("PlotterObject1/Hidden"));
        pItem->slotConfigure();
        QVERIFY(Settings(file()).contains(QStringLiteral("PlotterObject1/Hidden")));
    }
    // What may happen after a redraw has begun and before its graphs are drawn, in the turns that follow.
    void redrawOverTurnsEndsWithTheNewestPicture_data()
    {
        // Each row names one action taken after a redraw has begun and before it ends.
        QTest::addColumn<QString>("strBetween");
        QTest::newRow("nothing") << QStringLiteral("nothing");
        QTest::newRow("points arrive") << QStringLiteral("points");
        QTest::newRow("tick") << QStringLiteral("tick");
        QTest::newRow("pause") << QStringLiteral("pause");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("clear") << QStringLiteral("clear");
        QTest::newRow("snapshot") << QStringLiteral("snapshot");
        QTest::newRow("resize") << QStringLiteral("resize");
        QTest::newRow("settings read again") << QStringLiteral("settings");
        QTest::newRow("continue") << QStringLiteral("continue");
    }

    void redrawOverTurnsEndsWithTheNewestPicture()
    {
        QFETCH(QString, strBetween);
        writeTwoVariables();
        Settings(file()).setValue(QStringLiteral("PlotterObject1/XRangeDyn"), true);
        auto pWindow = shownPlotter();
        QVERIFY(pWindow);
        QCustomPlot* pPlot = pWindow->m_pCustomPlot;
        // 200 points, 40 ms apart, with keys from 0 to just under 8 s.
        for (int i = 0; i < 200; ++i)
            pWindow->processMessage(at(i * 40, QStringLiteral("T=%1;H=%2").arg(i % 17).arg(10 + i % 23)));
        // With the start 9 s ago, the time axis ends near 9 s and covers all the points.
        pWindow->m_uStartMs = quint64(QDateTime::currentMSecsSinceEpoch() - 9000);
        pWindow->slotActualize();
        // The widget keeps its picture while the graphs are drawn over the next turns.
        QVERIFY(!pPlot->updatesEnabled());
        const QString strSnapshot = m_fixture.m_pDir->filePath(QStringLiteral("between.png"));
        if (strBetween == QLatin1String("points")) {
            // 50 more points between 8 and 8.5 s, with values near the top of both configured
            // ranges.
            for (int i = 0; i < 50; ++i)
                pWindow->processMessage(at(8000 + i * 10, QStringLiteral("T=29;H=49")));
        } else if (strBetween == QLatin1String("tick")) {
            // T=77 widens T's axis. Moving the start 2 s earlier moves the clock forward, so the
            // second actualize must shift the time axis.
            pWindow->processMessage(at(8500, QStringLiteral("T=77;H=12")));
            pWindow->m_uStartMs -= 2000;
            pWindow->slotActualize();
        } else if (strBetween == QLatin1String("pause")) {
            pWindow->slotPause();
        } else if (strBetween == QLatin1String("stop")) {
            // The message after stop is not recorded, so the graph keeps its 200 points, as
            // checked below.
            pWindow->slotStop();
            pWindow->processMessage(at(8600, QStringLiteral("T=3;H=3")));
        } else if (strBetween == QLatin1String("clear")) {
            pWindow->slotDelete();
            // Clear ends the redraw under way at once and turns updates back on.
            QVERIFY(pPlot->updatesEnabled());
        } else if (strBetween == QLatin1String("snapshot")) {
            // A snapshot taken during the redraw succeeds and is written to the given file.
            QCOMPARE(pWindow->takeSnapshot(strSnapshot, 4000, 320, 200), strSnapshot);
        } else if (strBetween == QLatin1String("resize")) {
            pPlot->resize(500, 260);
        } else if (strBetween == QLatin1String("settings")) {
            // New graphs and axes; the next tick draws them.
            pWindow->readSettings();
            pWindow->processMessage(at(8700, QStringLiteral("T=5;H=20")));
            // First the redraw begun before the read must end. Then the actualize draws the new
            // graphs.
            QTRY_VERIFY(pPlot->updatesEnabled() && !pWindow->m_redraw.isRunning());
            pWindow->slotActualize();
        } else if (strBetween == QLatin1String("continue")) {
            pWindow->slotPlay();
        }
        QTRY_VERIFY(pPlot->updatesEnabled());
        if (strBetween == QLatin1String("tick")) {
            // The tick's move waited for the picture under way, then came.
            QCOMPARE(pWindow->m_pAxisRect->axis(QCPAxis::atLeft, 0)->range(), QCPRange(0, 77));
            // The time axis ends at least at 11: the 9 s from the start plus the 2 s shift.
            QVERIFY(pPlot->xAxis->range().upper >= 11.0);
        }
        if (strBetween == QLatin1String("stop"))
            QCOMPARE(pPlot->graph(0)->dataCount(), 200);
        // Waits until updates are on and no redraw runs, so the grab shows the finished picture.
        QTRY_VERIFY(pPlot->updatesEnabled() && !pWindow->m_redraw.isRunning());
        const QImage shown = pPlot->grab().toImage();
        // Drawn at once from what the plot holds now: the same picture.
        pPlot->replot(QCustomPlot::rpImmediateRefresh);
        // Equal pictures mean the redraw spread over turns drew what an immediate replot draws
        // from the same data.
        QCOMPARE(shown, pPlot->grab().toImage());
        if (strBetween == QLatin1String("snapshot")) {
            // Drawn at once as well, at its own size and range: the same image when taken after the redraw.
            const QString strAfter = m_fixture.m_pDir->filePath(QStringLiteral("after.png"));
            // The start is set 9 s back again, so the second image covers the same time as the
            // first.
            pWindow->m_uStartMs = quint64(QDateTime::currentMSecsSinceEpoch() - 9000);
            QCOMPARE(pWindow->takeSnapshot(strAfter, 4000, 320, 200), strAfter);
            QCOMPARE(QImage(strSnapshot).convertToFormat(QImage::Format_ARGB32),
                     QImage(strAfter).convertToFormat(QImage::Format_ARGB32));
        }
    }

    // More variables than layers: neighbours share a layer, each graph still above the one before it.
    void manyVariablesShareTheLayers()
    {
        writeTwoVariables();
        {
            Settings settings(file());
            settings.beginGroup(QStringLiteral("PlotterObject1"));
            // Adds V2 to V12 for 13 variables in all, each with its own colour and a 0..20 range.
            for (int i = 2; i < 13; ++i)
                writeVariable(settings, i, QStringLiteral("V%1").arg(i), QStringLiteral("V%1=([0-9]+)").arg(i),
                              QString(), QBrush(QColor::fromHsv(i * 25, 200, 200)), QStringLiteral("0"),
                              QStringLiteral("20"));
        }
        auto pWindow = shownPlotter();
        QVERIFY(pWindow);
        QCustomPlot* pPlot = pWindow->m_pCustomPlot;
        QCOMPARE(pPlot->graphCount(), 13);
        // The layers added stay within kMaxLayers beyond what a new QCustomPlot has.
        QVERIFY(pPlot->layerCount() <= QCustomPlot().layerCount() + PlotterRedraw::kMaxLayers);
        for (int i = 1; i < pPlot->graphCount(); ++i)
            QVERIFY(pPlot->graph(i)->layer()->index() >= pPlot->graph(i - 1)->layer()->index());
        QString strText = QStringLiteral("T=5;H=20");
        for (int i = 2; i < 13; ++i)
            strText += QStringLiteral(";V%1=%1").arg(i);
        // 20 messages, 100 ms apart, each carrying all 13 values.
        for (int i = 0; i < 20; ++i)
            pWindow->processMessage(at(i * 100, strText));
        pWindow->slotActualize();
        QTRY_VERIFY(pPlot->updatesEnabled() && !pWindow->m_redraw.isRunning());
        const QImage shown = pPlot->grab().toImage();
        pPlot->replot(QCustomPlot::rpImmediateRefresh);
        QCOMPARE(shown, pPlot->grab().toImage());
    }

    // A window closed while graphs wait for their turn leaves nothing behind that still runs.
    void windowClosedDuringARedraw()
    {
        writeTwoVariables();
        auto pWindow = shownPlotter();
        QVERIFY(pWindow);
        for (int i = 0; i < 100; ++i)
            pWindow->processMessage(at(i * 50, QStringLiteral("T=%1;H=%2").arg(i % 7).arg(20 + i % 5)));
        pWindow->slotActualize();
        // The redraw is still under way when the window is destroyed.
        QVERIFY(!pWindow->m_pCustomPlot->updatesEnabled());
        QPointer<QCustomPlot> pPlot = pWindow->m_pCustomPlot;
        // Destroying the window also destroys its plot, which the QPointer shows by turning null.
        pWindow.reset();
        QVERIFY(pPlot.isNull());
        // Running the event loop for 50 ms gives any leftover redraw step the chance to run after
        // the window is gone.
        QTest::qWait(50);
    }

    void endToEndWithAProcessDevice()
    {
        const QString strFile = file();
        const QString strScript = m_fixture.m_pDir->filePath(QStringLiteral("sensor.sh"));
        writeTwoVariables();
        // The script prints five lines, "T=20.5;H=40" up to "T=24.5;H=44", 0.1 s apart, then
        // sleeps so the process stays alive until it is stopped.
        writeAll(strScript, "i=0\nwhile [ $i -lt 5 ]; do echo \"T=2$i.5;H=4$i\"; i=$((i+1)); sleep 0.1; done\nsleep 30\n");
        {
            Settings settings(strFile);
            settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Sensor"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("ComObject"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("ComDevice1"));
            // ConfigItem1, the device object, targets ConfigItem2, so its lines reach the plotter.
            settings.setValue(QStringLiteral("ConfigItem1/TargetItem"), QStringList{QStringLiteral("ConfigItem2")});
            settings.setValue(QStringLiteral("ComDevice1/Title"), QStringLiteral("Sensor"));
            settings.setValue(QStringLiteral("ComDevice1/DeviceType"), QStringLiteral("Process"));
            settings.setValue(QStringLiteral("ComDevice1/DeviceName"), QStringLiteral("/bin/sh"));
            // The device splits its parameters at blanks: the shell runs a script beside the project.
            settings.setValue(QStringLiteral("ComDevice1/Parameters"), strScript);
            settings.setValue(QStringLiteral("ComDevice1/OpenMode"), QStringLiteral("ReadOnly"));
            settings.setValue(QStringLiteral("ComDevice1/LineMode"), true);
            settings.setValue(QStringLiteral("ComDevice1/BinaryMode"), false);
            // The receive delimiter is stored as the escaped text "\\n" and the send delimiter as
            // a real newline.
            settings.setValue(QStringLiteral("ComDevice1/LineDelimiterReceive"), QStringLiteral("\\n"));
            settings.setValue(QStringLiteral("ComDevice1/LineDelimiterSend"), QStringLiteral("\n"));
        }
        {
            // The plotter is ConfigItem2 here.
            Settings settings(strFile);
            settings.setValue(QStringLiteral("ConfigItem2/Title"), QStringLiteral("Plot"));
            settings.setValue(QStringLiteral("ConfigItem2/ItemType"), QStringLiteral("PlotterObject"));
            settings.setValue(QStringLiteral("ConfigItem2/ItemName"), QStringLiteral("PlotterObject1"));
        }
        ProjectExplorer* pExplorer = m_fixture.m_pMainWindow->m_pProjectExplorer;
        Project* pProject = pExplorer->openProject(strFile);
        QVERIFY(pProject);
        // Finds the plotter item by its settings key among the project's items.
        auto* pPlotter = qobject_cast<ConfigItemPlotter*>(
            [&]() -> ConfigItem* {
                for (ConfigItem* pItem : pProject->m_pConfigViewer->m_lConfigItems)
                    if (pItem->m_strSettingsKey == QStringLiteral("ConfigItem2"))
                        return pItem;
                return nullptr;
            }());
        QVERIFY(pPlotter && pPlotter->window());
        ChildWindowPlotter* pWindow = pPlotter->window();
        const qint64 iBefore = QDateTime::currentMSecsSinceEpoch();
        // connectProject returns 1 for this project, and disconnectProject returns 0 at the end.
        QCOMPARE(pExplorer->connectProject(pProject), 1);
        pExplorer->startComObjects(pProject);
        // The window's start is set when the objects start, not when the project is opened, so
        // every key is at least 0.
        const qint64 iStartMs = qint64(pWindow->m_uStartMs);
        QVERIFY(iStartMs >= iBefore);
        QCOMPARE(pWindow->m_lNames, (QStringList{QStringLiteral("T"), QStringLiteral("H")}));
        // Waits up to 20 s for all five lines to reach graph 1.
        QTRY_COMPARE_WITH_TIMEOUT(pWindow->m_pCustomPlot->graph(1)->dataCount(), 5, 20000);
        const QList<Point> lT = points(pWindow->m_pCustomPlot->graph(0));
        const QList<Point> lH = points(pWindow->m_pCustomPlot->graph(1));
        QCOMPARE(lT.size(), 5);
        const double dSpan = double(QDateTime::currentMSecsSinceEpoch() - iStartMs) / 1000.0;
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(lT.at(i).dValue, 20.5 + i);
            QCOMPARE(lH.at(i).dValue, 40.0 + i);
            // Each key must lie between 0 and the time passed since the start.
            QVERIFY2(lT.at(i).dKey >= 0 && lT.at(i).dKey <= dSpan, qPrintable(QString::number(lT.at(i).dKey)));
        }
        pExplorer->stopComObjects(pProject);
        QCOMPARE(pExplorer->disconnectProject(pProject), 0);
    }
};

QTEST_MAIN(TestPlotter)
#include "tst_plotter.moc"
