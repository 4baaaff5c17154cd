// The settings window of an audio object: input, format and watched frequency, with live time and frequency
// plots per channel so that the user sees the signal while setting it up.
#pragma once

#include "scene/configuredialog.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QTimer>
#include <QVector>

class ConfigItem;
class QCustomPlot;

namespace Ui {
class ConfigureComDeviceAudioClass;
}

// The configuration dialog of an audio object: the audio input, its sampling frequency, channel count and sample
// size, the frequency the object watches, a format test, and per channel a live time plot and a live spectrum that
// the object feeds while blocks arrive. Values pass to the object only through the project file, and only on Apply
// or OK; Cancel, Escape and closing the window read the file back into the widgets.
class ConfigureComDeviceAudio : public ConfigureDialog
{
    Q_OBJECT

public:
    ConfigureComDeviceAudio(const QString& strSettingsFile, const QString& strSettingsKey, ConfigItem* pOwner);
    ~ConfigureComDeviceAudio() override;

    void setName(const QString& strName) override;
    void readSettings() override;
    // Non-empty arguments replace the project file and the item key first.
    void writeSettings(const QString& strSettingsFile, const QString& strSettingsKey) override;
    // Draws iCount values into the plot of a channel: mode 0 time signal, mode 1 spectrum (pairs of values share
    // one line). Each plot keeps the newest data and is redrawn at most every kRedrawIntervalMs.
    void plotData(int iMode, int iChannel, const double* pdData, int iCount);
    // Draws what waits now instead of at the next redraw tick. Plots the user cannot see (another tab, scrolled
    // away) take their data but are drawn when they come into view.
    void flushPlots();
    // True while Apply or OK writes: the only time the object writes what the dialog shows.
    bool isApplying() const { return m_bApplying; }

    static constexpr int kRedrawIntervalMs = 50;

    Ui::ConfigureComDeviceAudioClass* ui;
    QList<QCustomPlot*> m_lTimePlots;
    QList<QCustomPlot*> m_lSpectrumPlots;
    int m_iFrequency = 0;
    int m_iChannels = 0;
    int m_iSampleSize = 0;

public Q_SLOTS:
    void slotApply();
    void slotOk();
    void slotCancel();
    void slotRescan();
    void slotTest();
    void setAudioDevice(int iIndex);
    void setChannels(int iIndex);
    void reject() override;

private:
    struct PendingPlot
    {
        QCustomPlot* pPlot = nullptr;
        QVector<double> vdX;
        QVector<double> vdY;
        bool bDirty = false; // data waiting for the graph
        bool bStale = false; // graph not drawn since its data changed
    };

    void fillAudioDevices();
    void rebuildPlots();
    void deletePlots();
    QCustomPlot* newPlot(QLayout* pLayout, double dXUpper, double dYLower, const QString& strXLabel, int iChannel);
    void scheduleRedraw();
    static void selectValue(class QComboBox* pComboBox, int iValue);
    static void selectText(class QComboBox* pComboBox, const QString& strText);

    QList<PendingPlot> m_lPendingTime;
    QList<PendingPlot> m_lPendingSpectrum;
    QTimer m_redrawTimer;
    QElapsedTimer m_lastRedraw;
    bool m_bApplying = false;
};
