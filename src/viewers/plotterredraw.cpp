// Splits a plot's redraw into a cheap replot without the graphs and one step per buffered layer of graphs.
#include "viewers/plotterredraw.h"

#include <qcustomplot.h>

PlotterRedraw::PlotterRedraw(QCustomPlot* pPlot)
    : m_pPlot(pPlot)
{
}

void PlotterRedraw::setGraphs(const QList<QCPGraph*>& lGraphs)
{
    end();
    if (!m_pPlot)
        return;
    for (QCPLayer* pLayer : std::as_const(m_lLayers))
        m_pPlot->removeLayer(pLayer);
    m_lLayers.clear();
    QList<QCPGraph*> lDrawn;
    for (QCPGraph* pGraph : lGraphs) {
        if (pGraph)
            lDrawn.append(pGraph);
    }
    const int nLayers = std::min<int>(int(lDrawn.size()), kMaxLayers);
    QCPLayer* pBelow = m_pPlot->layer(QStringLiteral("main"));
    for (int i = 0; i < nLayers; ++i) {
        const QString strName = QStringLiteral("graphs%1").arg(i);
        if (!m_pPlot->addLayer(strName, pBelow, QCustomPlot::limAbove))
            break;
        pBelow = m_pPlot->layer(strName);
        pBelow->setMode(QCPLayer::lmBuffered);
        m_lLayers.append(pBelow);
    }
    if (m_lLayers.isEmpty())
        return;
    // Graph i above graph i - 1, as on one layer.
    for (int i = 0; i < lDrawn.size(); ++i)
        lDrawn.at(i)->setLayer(m_lLayers.at(int(qint64(i) * m_lLayers.size() / lDrawn.size())));
}

void PlotterRedraw::begin()
{
    if (!m_pPlot)
        return;
    if (m_lLayers.isEmpty()) {
        m_pPlot->replot(QCustomPlot::rpRefreshHint);
        return;
    }
    m_pPlot->setUpdatesEnabled(false);
    for (QCPLayer* pLayer : std::as_const(m_lLayers))
        pLayer->setVisible(false);
    m_pPlot->replot(QCustomPlot::rpRefreshHint);
    for (QCPLayer* pLayer : std::as_const(m_lLayers))
        pLayer->setVisible(true);
    m_viewport = m_pPlot->viewport();
    m_iNext = 0;
}

bool PlotterRedraw::step()
{
    if (!isRunning())
        return false;
    if (!m_pPlot) {
        m_iNext = -1;
        return false;
    }
    if (m_pPlot->viewport() != m_viewport) {
        begin();
        return true;
    }
    // A layer whose buffer went stale replots the whole plot itself.
    m_lLayers.at(m_iNext)->replot();
    if (++m_iNext < m_lLayers.size())
        return true;
    end();
    return false;
}

void PlotterRedraw::replotAtOnce()
{
    if (!m_pPlot)
        return;
    m_pPlot->replot(QCustomPlot::rpRefreshHint);
    end();
}

void PlotterRedraw::end()
{
    m_iNext = -1;
    // Turning updates back on repaints the widget.
    if (m_pPlot && !m_pPlot->updatesEnabled())
        m_pPlot->setUpdatesEnabled(true);
}
