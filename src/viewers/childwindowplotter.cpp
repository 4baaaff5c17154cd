// Reads the variables, adds points with bounded memory, redraws on a timer, moves the dynamic axes and
// writes PNG snapshots.
#include "viewers/childwindowplotter.h"

#include "app/handedover.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "scene/configitem.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace {

// The tick that moves the dynamic axes and starts a redraw while running. Each tick is a single
// shot that slotActualize starts again, so the ticks form one chain, about three a second.
constexpr int g_iTickMs = 333;
// Messages ask for a redraw; one timer serves them all, at most 25 a second, so a busy link does not redraw
// every graph for every message.
constexpr int g_iReplotMs = 40;

// readSettings uses this count as the number of variables and reads them as indexes 0 to n-1. For
// example, the keys VariableName0, VariableName1 and VariableColor0 give 2 for the prefix
// "VariableName".
int countKeysWithPrefix(const QStringList& lKeys, const QString& strPrefix)
{
    int n = 0;
    for (const QString& strKey : lKeys)
        n += strKey.startsWith(strPrefix) ? 1 : 0;
    return n;
}

} // namespace

// Builds a window with no variables. Points are only plotted after readSettings has filled the
// per-variable lists.
ChildWindowPlotter* ChildWindowPlotter::create(Project* pProject, ConfigItem* pConfigItem,
                                               const QString& strSettingsKey)
{
    return new ChildWindowPlotter(pProject, pConfigItem, strSettingsKey);
}

ChildWindowPlotter::ChildWindowPlotter(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey)
    : ChildWindow(pProject, pConfigItem, strSettingsKey)
{
    // The tool bar is made before the plot. The tool bar only needs the main window and the config
    // item that the base constructor set.
    createToolBar();
    m_pCustomPlot = new QCustomPlot(this);
    // Selecting the bottom axis limits drag and zoom to it (see slotSelectionChanged). Each
    // variable's axis is connected the same way in addVariable.
    connect(m_pCustomPlot->xAxis, &QCPAxis::selectionChanged, this, &ChildWindowPlotter::slotSelectionChanged);
    m_pAxisRect = m_pCustomPlot->axisRect(0);
    addWidget(m_pCustomPlot);
    // Every left axis belongs to a variable.
    if (QCPAxis* pDefault = m_pAxisRect->axis(QCPAxis::atLeft, 0))
        m_pAxisRect->removeAxis(pDefault);

    // Single shot rather than repeating, so slotActualize decides whether the chain goes on.
    // Stopping or pausing ends it after the next tick.
    m_pTickTimer = new QTimer(this);
    m_pTickTimer->setSingleShot(true);
    m_pTickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pTickTimer, &QTimer::timeout, this, &ChildWindowPlotter::slotActualize);
    // One single-shot timer carries both the 40 ms wait for message-driven redraws and the
    // zero-delay turns between the layers of a running redraw.
    m_pReplotTimer = new QTimer(this);
    m_pReplotTimer->setSingleShot(true);
    connect(m_pReplotTimer, &QTimer::timeout, this, &ChildWindowPlotter::redrawTimerFired);
    // The member was built on a null plot in the header. It is replaced here, once the plot exists
    // and before any redraw can be started.
    m_redraw = PlotterRedraw(m_pCustomPlot);

    windowStateChanged(Qt::WindowNoState, Qt::WindowActive);
}

ChildWindowPlotter::~ChildWindowPlotter()
{
    // The plot is deleted while the rest of the window still exists, and the member is left null.
    delete std::exchange(m_pCustomPlot, nullptr);
}

QList<ViewerToolBarAction> ChildWindowPlotter::toolBarActions()
{
    // The snapshot action is appended after the transport actions. Its slot string is looked up on
    // the receiver that createToolBar passes.
    QList<ViewerToolBarAction> lActions = ViewerToolBar::transportActions();
    lActions.append({QStringLiteral(": snapshot"), QStringLiteral("./images/camera.png"), SLOT(slotSnapshot())});
    return lActions;
}

void ChildWindowPlotter::createToolBar()
{
    // The tool bar is made at most once, and not at all without a main window or config item.
    // showToolBar therefore checks it for null.
    if (m_pToolBar || !m_pMainWindow || !m_pConfigItem)
        return;
    m_pToolBar = ViewerToolBar::create(this, m_pConfigItem, m_pMainWindow, QStringLiteral("Plotter"), m_strTitle,
                                       this, toolBarActions());
}

void ChildWindowPlotter::showToolBar(bool bShow)
{
    if (m_pToolBar)
        m_pToolBar->setVisible(bShow);
}

bool ChildWindowPlotter::isTicking() const
{
    // True only while the tick chain is live, that is, until a tick finds the state other than
    // running.
    return m_pTickTimer->isActive();
}

void ChildWindowPlotter::readSettings()
{
    qDebug().noquote() << QStringLiteral("ChildWindowPlotter::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    ChildWindow::readSettings();
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    // Missing keys read as 0.0, so an object with no stored range starts with the x axis from 0 to
    // 0.
    m_pCustomPlot->xAxis->setRange(settings.value(QStringLiteral("XRangeMin")).toDouble(),
                                   settings.value(QStringLiteral("XRangeMax")).toDouble());
    m_pCustomPlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectAxes);
    m_bXRangeDyn = settings.value(QStringLiteral("XRangeDyn")).toBool();
    // Reading the settings again replaces the variables instead of adding to them. Every
    // per-variable list is rebuilt from index 0.
    clearVariables();
    const int n = countKeysWithPrefix(settings.childKeys(), QStringLiteral("VariableName"));
    for (int i = 0; i < n; ++i)
        addVariable(settings, i);
    // The redraw must get the new graph list, because clearVariables removed the graphs it held
    // before.
    m_redraw.setGraphs(m_lGraphs);
    settings.endGroup();
}

void ChildWindowPlotter::clearVariables()
{
    // Removing from the last index down keeps the remaining indexes valid. The graphs go before
    // the left axes they are drawn on.
    for (int i = m_pCustomPlot->graphCount() - 1; i >= 0; --i)
        m_pCustomPlot->removeGraph(i);
    for (int i = m_pAxisRect->axisCount(QCPAxis::atLeft) - 1; i >= 0; --i)
        m_pAxisRect->removeAxis(m_pAxisRect->axis(QCPAxis::atLeft, i));
    // These lists are index-aligned, one entry per variable, and are emptied together so they stay
    // that way.
    m_lNames.clear();
    m_lDelimiters.clear();
    m_lExpressions.clear();
    m_lDelExpressions.clear();
    m_lYRangeDyn.clear();
    m_lHex.clear();
    m_lSigned.clear();
    m_lBytes.clear();
    m_lLittleEndian.clear();
    m_lYMax.clear();
    m_lYMin.clear();
    m_lValues.clear();
    m_lGraphs.clear();
    m_lAxes.clear();
    m_lYMinConfigured.clear();
    m_lYMaxConfigured.clear();
}

void ChildWindowPlotter::addVariable(QSettings& settings, int i)
{
    // Reads the key made of the family name and the index. For example, "VariableColor" with i = 2
    // reads "VariableColor2".
    const auto value = [&settings, i](const char* pszFamily) {
        return settings.value(QLatin1String(pszFamily) + QString::number(i));
    };
    const QString strName = value("VariableName").toString();
    m_lNames.append(strName);
    // An entry is appended to every list even when no axis or graph could be made, so index i
    // means the same variable in each list.
    QCPAxis* pAxis = m_pAxisRect->addAxis(QCPAxis::atLeft);
    m_lAxes.append(pAxis);
    if (pAxis) {
        pAxis->setLabel(strName);
        connect(pAxis, &QCPAxis::selectionChanged, this, &ChildWindowPlotter::slotSelectionChanged);
    }
    m_lDelimiters.append(value("VariableDelimiter").toString());
    m_lExpressions.append(value("VariableExpression").toString());
    m_lDelExpressions.append(value("VariableDelExpression").toString());

    // The same color goes to the axis label and the graph's pen, so each axis can be matched to
    // its graph.
    const QColor color = value("VariableColor").value<QColor>();
    QCPGraph* pGraph = pAxis ? m_pCustomPlot->addGraph(m_pCustomPlot->xAxis, pAxis) : nullptr;
    m_lGraphs.append(pGraph);
    if (pAxis)
        pAxis->setLabelColor(color);
    if (pGraph)
        pGraph->setPen(QPen(color));

    // The configured range is stored twice. m_lYMin and m_lYMax widen with the data, while the
    // configured copies are what slotDelete goes back to.
    const double dMin = value("VariableYRangeMin").toDouble();
    const double dMax = value("VariableYRangeMax").toDouble();
    m_lYMin.append(dMin);
    m_lYMax.append(dMax);
    m_lYMinConfigured.append(dMin);
    m_lYMaxConfigured.append(dMax);
    if (pAxis)
        pAxis->setRange(dMin, dMax);
    m_lYRangeDyn.append(value("VariableYRangeDyn").toBool());
    if (pAxis && value("VariableYRangeLog").toBool())
        pAxis->setScaleType(QCPAxis::stLogarithmic);

    m_lHex.append(value("VariableHex").toBool());
    m_lSigned.append(value("VariableSigned").toBool());
    // The byte count is stored as text and parsed; text that is not a number gives 0.
    m_lBytes.append(value("VariableBytes").toString().toULongLong());
    m_lLittleEndian.append(value("VariableLittleEndian").toBool());
    // Built from the entries just appended, so the extraction at index i uses variable i's
    // settings.
    m_lValues.append(PlotterValue(strName, m_lDelimiters.last(), m_lExpressions.last(), m_lDelExpressions.last(),
                                  m_lHex.last(), m_lSigned.last(), m_lBytes.last(), m_lLittleEndian.last()));
}

void ChildWindowPlotter::writeSettings()
{
    // Only the base class overload is called here, with an empty string.
    ChildWindow::writeSettings(QString());
}

void ChildWindowPlotter::connectSignalToDevice() {}

void ChildWindowPlotter::disconnectSignalToDevice() {}

void ChildWindowPlotter::startDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowPlotter::startDevice");
    // The origin of every x key. Starting again moves the origin, but points already plotted keep
    // their old keys.
    m_uStartMs = quint64(QDateTime::currentMSecsSinceEpoch());
    m_pTickTimer->start(g_iTickMs);
    // State 1 is running, 2 paused and 3 stopped, as the status text in slotActualize shows.
    m_iState = 1;
}

void ChildWindowPlotter::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ChildWindowPlotter::stopDevice");
    // Only the state changes. The next tick sees it and does not start another, and processMessage
    // drops messages from now on.
    m_iState = 3;
}

void ChildWindowPlotter::processCommand(Message) {}

void ChildWindowPlotter::processResponse(Message) {}

void ChildWindowPlotter::processMessage(Message mMsg)
{
    // The plot is a widget: a message from a device or script thread is handled in the window's thread.
    if (QThread::currentThread() != thread()) {
        // The message is copied into the call, which enters processMessage again in the window's
        // thread.
        invokeHandedOver(this, [this, mMsg]() { processMessage(mMsg); });
        return;
    }
    // Only a stopped window drops messages. A paused one still adds points but asks for no redraw.
    if (m_iState == 3)
        return;
    const TurnBudget::Charge charge(m_turn);
    // A message without a valid time stamp is plotted when it arrives.
    const qint64 iMs = mMsg.m_tTimestamp.isValid() ? m_epoch.toMSecsSinceEpoch(mMsg.m_tTimestamp)
                                                   : QDateTime::currentMSecsSinceEpoch();
    // For example, a start at 1,000,000 ms and a message at 1,002,500 ms give the key 2.5. A
    // message stamped before the start gets a negative key.
    const double dKey = double(iMs - qint64(m_uStartMs)) / 1000.0;
    bool bAdded = false;
    // Each variable extracts on its own. One that finds no value in the message is skipped, and
    // the others still get their points.
    for (int i = 0; i < m_lValues.size(); ++i) {
        double dValue = 0.0;
        if (!m_lValues.at(i).extract(mMsg, &dValue))
            continue;
        // A dynamic axis spans every value taken; one it cannot span with them would leave it where it is.
        if (m_lYRangeDyn.value(i) && i < m_lYMin.size() && i < m_lYMax.size()
            && !m_lValues.at(i).fitsOneAxis(dValue, m_lYMin.at(i), m_lYMax.at(i)))
            continue;
        // The running bounds widen for every value plotted, on fixed axes too, but
        // moveDynamicRanges applies them only to dynamic axes. For example, with a configured
        // range of 0 to 10, the value 12 makes the maximum 12, and the next tick shows 0 to 12.
        if (i < m_lYMax.size() && dValue > m_lYMax.at(i))
            m_lYMax[i] = dValue;
        if (i < m_lYMin.size() && m_lYMin.at(i) > dValue)
            m_lYMin[i] = dValue;
        addPoint(i, dKey, dValue);
        bAdded = true;
    }
    // A message that added no point asks for no redraw.
    if (m_iState == 1 && bAdded)
        requestReplot();
}

void ChildWindowPlotter::addPoint(int i, double dKey, double dValue)
{
    // A variable without a graph (no axis could be made for it) takes no points.
    QCPGraph* pGraph = m_lGraphs.value(i);
    if (!pGraph)
        return;
    pGraph->addData(dKey, dValue);
    const QSharedPointer<QCPGraphDataContainer> pData = pGraph->data();
    if (pData->size() <= m_iMaxPoints)
        return;
    // The oldest tenth goes at once, so the cost of dropping is spread over many points.
    const int iKeep = m_iMaxPoints - std::max(1, m_iMaxPoints / 10);
    pData->removeBefore(pData->at(pData->size() - iKeep)->key);
    // Points sharing one key are dropped together.
    while (pData->size() > m_iMaxPoints)
        pData->remove(pData->at(0)->key);
}

void ChildWindowPlotter::requestReplot()
{
    // During a layered redraw the request is only noted, and redrawShown takes it up after the
    // last layer.
    if (m_redraw.isRunning())
        m_bReplotWaiting = true;
    else if (!m_pReplotTimer->isActive())
        m_pReplotTimer->start(g_iReplotMs);
}

void ChildWindowPlotter::replot()
{
    // The redraw under way draws what the graphs hold when their turn comes.
    if (m_redraw.isRunning())
        return;
    // begin may leave nothing running. In that case no further turn is scheduled.
    m_redraw.begin();
    // The layers follow in the next turns, whatever the state: a redraw once begun is finished.
    if (m_redraw.isRunning())
        m_pReplotTimer->start(0);
}

void ChildWindowPlotter::redrawTimerFired()
{
    const TurnBudget::Charge charge(m_turn);
    if (m_redraw.isRunning()) {
        // step reports whether layers remain. Each remaining layer gets its own zero-delay turn,
        // and the last one hands over to redrawShown.
        if (m_redraw.step())
            m_pReplotTimer->start(0);
        else
            redrawShown();
    } else if (m_iState == 1) {
        // A message-driven redraw starts only while running. When paused, the timer's request is
        // dropped.
        replot();
    }
}

// Runs after the last layer of a redraw. A range move that waited takes precedence and includes a
// fresh redraw, so a waiting redraw request is dropped with it.
void ChildWindowPlotter::redrawShown()
{
    if (m_iState != 1)
        return;
    if (std::exchange(m_bRangesWaiting, false)) {
        m_bReplotWaiting = false;
        moveDynamicRanges();
        replot();
    } else if (std::exchange(m_bReplotWaiting, false)) {
        // A waiting request gets a fresh 40 ms wait instead of starting now, which leaves turns
        // between two redraws for other work.
        m_pReplotTimer->start(g_iReplotMs);
    }
}

qint64 ChildWindowPlotter::secondsSinceStart() const
{
    // Integer division truncates. For example, 2,999 ms gives 2 and -500 ms gives 0.
    return (QDateTime::currentMSecsSinceEpoch() - qint64(m_uStartMs)) / 1000;
}

void ChildWindowPlotter::slotActualize()
{
    // While running, a tick moves the ranges and redraws unless a layered redraw is under way, in
    // which case redrawShown does the move later. Paused or stopped, no tick follows until
    // slotPlay or startDevice starts one.
    if (m_iState == 1) {
        if (m_redraw.isRunning()) {
            m_bRangesWaiting = true;
        } else {
            moveDynamicRanges();
            replot();
        }
        m_pTickTimer->start(g_iTickMs);
    }
    const QString strState = m_iState == 1   ? QStringLiteral("    State: running")
                             : m_iState == 2 ? QStringLiteral("    State: paused")
                                             : QStringLiteral("    State: stopped");
    // The status line is refreshed on every tick, including the last one after a pause or stop.
    if (m_pStatusBar)
        m_pStatusBar->showMessage(m_strStatus + strState);
}

void ChildWindowPlotter::moveDynamicRanges()
{
    // The right edge goes to whole seconds since the start and the width is kept. For example, a
    // width of 10 at 37.8 s gives 27 to 37.
    if (m_bXRangeDyn)
        m_pCustomPlot->xAxis->setRange(double(secondsSinceStart()), m_pCustomPlot->xAxis->range().size(),
                                       Qt::AlignRight);
    for (int i = 0; i < m_lNames.size(); ++i) {
        // A dynamic axis spans the lowest and highest values plotted since the start or the last
        // clear. Fixed axes are left as the user dragged or zoomed them.
        if (m_lYRangeDyn.value(i) && i < m_lYMin.size() && i < m_lYMax.size() && m_lAxes.value(i))
            m_lAxes.at(i)->setRange(m_lYMin.at(i), m_lYMax.at(i));
    }
}

void ChildWindowPlotter::slotDelete()
{
    qDebug().noquote() << QStringLiteral("ChildWindowPlotter::slotDelete");
    // Only the points go; graphs, axes, pens and scales stay.
    for (int i = 0; i < m_pCustomPlot->graphCount(); ++i)
        m_pCustomPlot->graph(i)->setData(QVector<double>(), QVector<double>());
    // Without points a redraw is cheap: the cleared plot is shown at once, as a redraw under way would not.
    m_redraw.replotAtOnce();
    // The dynamic ranges start again from the configured ones, as after reading the settings.
    m_lYMin = m_lYMinConfigured;
    m_lYMax = m_lYMaxConfigured;
}

void ChildWindowPlotter::slotPause()
{
    // Points still arrive, but no redraw is requested and the tick chain ends at the next tick.
    m_iState = 2;
}

void ChildWindowPlotter::slotPlay()
{
    // The redraw at once shows what arrived while paused.
    m_iState = 1;
    replot();
    // Restarting the one timer keeps a single chain of ticks however often continue is pressed.
    m_pTickTimer->start(g_iTickMs);
}

void ChildWindowPlotter::slotStop()
{
    // Unlike stopDevice nothing is logged. A later slotPlay resumes with the old start time, so
    // the keys go on from where they were.
    m_iState = 3;
}

void ChildWindowPlotter::slotSnapshot()
{
    // Default arguments: a file name made from the title and the time, the current range, and the
    // widget's own size.
    takeSnapshot();
}

// Returns the path written, or an empty string on any failure. A width or height of 0 lets savePng
// use the plot's current size.
QString ChildWindowPlotter::takeSnapshot(QString strFileName, uint uLastMs, int iWidth, int iHeight)
{
    if (QThread::currentThread() != thread()) {
        qWarning().noquote() << QStringLiteral("ChildWindowPlotter::takeSnapshot: called outside the GUI thread, "
                                               "no snapshot taken");
        return QString();
    }
    if (!m_pCustomPlot)
        return QString();
    // Sizes a script may pass that no image can have; beyond 32767 pixels the painter cannot draw.
    constexpr int iMaxSide = 32767;
    if (iWidth < 0 || iHeight < 0 || iWidth > iMaxSide || iHeight > iMaxSide) {
        qWarning().noquote() << QStringLiteral("ChildWindowPlotter::takeSnapshot: no image of %1 x %2 pixels")
                                    .arg(iWidth)
                                    .arg(iHeight);
        return QString();
    }
    QString strName = strFileName;
    // Deselecting keeps selected axes from being drawn highlighted in the image.
    m_pCustomPlot->deselectAll();
    if (strName.isEmpty()) {
        // The title is one folder inside the project directory, whatever it holds.
        const QString strTitle = safePathComponent(m_strTitle);
        const QString strFolder =
            QStringLiteral("%1/%2").arg(QFileInfo(m_strSettingsFile).absolutePath(), strTitle);
        if (!QDir().mkpath(strFolder)) {
            // Told after the call returns: a script or the tool bar waits for no box.
            QTimer::singleShot(0, this, [this, strFolder]() {
                MsgBox::warning(this, QStringLiteral("Error on take a snapshot"),
                                QStringLiteral("Can't create output folder: ") + strFolder, QMessageBox::Ok,
                                QMessageBox::NoButton);
            });
            return QString();
        }
        // The time stamp goes down to milliseconds, so snapshots taken within one second get
        // different names.
        strName = QStringLiteral("%1/%2-%3.png")
                      .arg(strFolder, strTitle,
                           QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz")));
    }
    const QCPRange rangeBefore = m_pCustomPlot->xAxis->range();
    // Shows only the last uLastMs milliseconds, truncated to whole seconds and ending at now. For
    // example, 2,500 ms shows a 2-second span.
    if (uLastMs != 0)
        m_pCustomPlot->xAxis->setRange(double(secondsSinceStart()), double(uLastMs / 1000), Qt::AlignRight);
    // Scale 1.0, the default quality (-1) and a resolution of 96 dots per inch.
    if (!m_pCustomPlot->savePng(strName, iWidth, iHeight, 1.0, -1, 96, QCP::ruDotsPerInch)) {
        qDebug().noquote() << QStringLiteral("ChildWindowPlotter::takeSnapshot: failed to save PNG:") << strName;
        strName.clear();
    }
    // The axis gets back exactly the bounds it had, wherever it was.
    if (uLastMs != 0)
        m_pCustomPlot->xAxis->setRange(rangeBefore);
    // The image was laid out at its own size and range: layers still to come would be drawn in that layout.
    if (m_redraw.isRunning())
        m_redraw.begin();
    return strName;
}

void ChildWindowPlotter::slotSelectionChanged(QCPAxis::SelectableParts parts)
{
    // Drag and zoom are first taken from every axis, so a deselection leaves none draggable.
    m_pAxisRect->setRangeDragAxes(nullptr, nullptr);
    m_pAxisRect->setRangeZoomAxes(nullptr, nullptr);
    auto* pAxis = qobject_cast<QCPAxis*>(sender());
    if (parts == QCPAxis::spNone || !pAxis)
        return;
    // The bottom axis drags and zooms horizontally only. A variable's left axis drags and zooms
    // vertically only.
    if (pAxis == m_pAxisRect->axis(QCPAxis::atBottom, 0)) {
        m_pAxisRect->setRangeDragAxes(pAxis, nullptr);
        m_pAxisRect->setRangeZoomAxes(pAxis, nullptr);
    } else {
        m_pAxisRect->setRangeDragAxes(nullptr, pAxis);
        m_pAxisRect->setRangeZoomAxes(nullptr, pAxis);
    }
}
