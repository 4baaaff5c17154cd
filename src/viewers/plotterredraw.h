// Redraws a plot over several event-loop turns, one buffered layer of graphs per turn, so a plot of many points
// never holds the event loop for its whole redraw.
#pragma once

#include <QList>
#include <QPointer>
#include <QRect>

class QCPGraph;
class QCPLayer;
class QCustomPlot;

// The graphs sit on buffered layers of their own above the plot's main layer. A redraw first replots the plot
// with those layers left out (layout, grid, axes: cheap), then redraws one graph layer per step into its
// buffer. The widget is not repainted until the last layer is drawn, so no picture mixes old and new ranges;
// a full replot in between (after a resize or a drag) draws everything and stays consistent.
class PlotterRedraw
{
public:
    explicit PlotterRedraw(QCustomPlot* pPlot);

    // Layers for these graphs, in their order; neighbours share a layer beyond kMaxLayers, since every layer
    // keeps a buffer of the plot's size. Removes the layers of an earlier call and ends a running redraw.
    void setGraphs(const QList<QCPGraph*>& lGraphs);

    // Starts a redraw, or starts a running one over. Without graph layers the plot is replotted at once.
    void begin();
    // Draws the next graph layer; after the last the widget is repainted. True while layers still wait.
    bool step();
    // Replots everything at once and ends a running redraw.
    void replotAtOnce();
    bool isRunning() const { return m_iNext >= 0; }

    static constexpr int kMaxLayers = 8;

private:
    void end();

    QPointer<QCustomPlot> m_pPlot;
    QList<QCPLayer*> m_lLayers;
    // The layer the next step draws, -1 when no redraw runs.
    int m_iNext = -1;
    // The plot's size when the redraw began: a new size needs a new layout and new buffers.
    QRect m_viewport;
};
