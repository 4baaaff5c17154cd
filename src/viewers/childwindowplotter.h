// The plotter's window: draws the numbers its variables take out of messages as graphs over time.
#pragma once

#include "app/localepochconverter.h"
#include "app/turnbudget.h"
#include "scene/childwindow.h"
#include "viewers/plotterredraw.h"
#include "viewers/plottervalue.h"
#include "viewers/viewertoolbar.h"

#include <QList>
#include <QStringList>

#include <qcustomplot.h>

class QTimer;

// The window of a plotter object: one QCustomPlot with one graph and one left axis per variable, all keyed by
// the seconds since the start on the shared bottom axis. Each message gives every variable at most one point
// (PlotterValue); while running, the plot is redrawn from a short timer and by the 333 ms tick that also moves
// the dynamic axes, one layer of graphs per event-loop turn (PlotterRedraw). Snapshots write the plot as a PNG,
// drawn at once.
class ChildWindowPlotter : public ChildWindow
{
    Q_OBJECT

public:
    static ChildWindowPlotter* create(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ChildWindowPlotter(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ~ChildWindowPlotter() override;

    // The window's actions on both tool bars: continue, pause, stop, clear and snapshot.
    static QList<ViewerToolBarAction> toolBarActions();

    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void createToolBar();

    // Points per graph before the oldest are dropped in blocks; bounds the memory of a long run.
    static constexpr int s_iDefaultMaxPoints = 1000000;
    int m_iMaxPoints = s_iDefaultMaxPoints;

    QCustomPlot* m_pCustomPlot = nullptr;
    QCPAxisRect* m_pAxisRect = nullptr;
    // Redraws the graphs over several turns.
    PlotterRedraw m_redraw{nullptr};
    int m_iState = 1;
    QStringList m_lNames;
    QStringList m_lDelimiters;
    QStringList m_lExpressions;
    QStringList m_lDelExpressions;
    quint64 m_uStartMs = 0;
    bool m_bXRangeDyn = false;
    QList<bool> m_lYRangeDyn;
    QList<bool> m_lHex;
    QList<bool> m_lSigned;
    QList<quint64> m_lBytes;
    QList<bool> m_lLittleEndian;
    QList<double> m_lYMax;
    QList<double> m_lYMin;

    // Per variable, beside the lists above: its compiled extraction, its graph (null when it could not be
    // made) and its axis, and the configured range that clear goes back to.
    QList<PlotterValue> m_lValues;
    QList<QCPGraph*> m_lGraphs;
    QList<QCPAxis*> m_lAxes;
    QList<double> m_lYMinConfigured;
    QList<double> m_lYMaxConfigured;

    bool isTicking() const;

public Q_SLOTS:
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void showToolBar(bool bShow) override;
    void slotActualize();
    void slotDelete();
    void slotPause();
    void slotPlay();
    void slotStop();
    void slotSnapshot();
    QString takeSnapshot(QString strFileName = QString(), uint uLastMs = 0, int iWidth = 0, int iHeight = 0);
    void slotSelectionChanged(QCPAxis::SelectableParts parts);

private:
    void clearVariables();
    void addVariable(QSettings& settings, int i);
    void addPoint(int i, double dKey, double dValue);
    void requestReplot();
    // The redraw timer: the next layer of a running redraw, or a redraw the messages asked for.
    void redrawTimerFired();
    // Starts a redraw over turns, unless one is under way.
    void replot();
    void redrawShown();
    void moveDynamicRanges();
    // Whole seconds since the start, truncated, as the time axis steps.
    qint64 secondsSinceStart() const;

    QTimer* m_pTickTimer = nullptr;
    QTimer* m_pReplotTimer = nullptr;
    // Asked for while a redraw ran: another redraw, and a tick's move of the dynamic ranges, which waits so
    // that the layers of one redraw share their ranges.
    bool m_bReplotWaiting = false;
    bool m_bRangesWaiting = false;
    // The messages' local time stamps as keys, without a call into the C library per message.
    LocalEpochConverter m_epoch;
    // Taking messages and redrawing count into the turn that every window's work shares.
    TurnBudget m_turn;
};
