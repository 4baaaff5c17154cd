// The audio object on the scene: reports per channel whether the watched tone is present, and feeds the plots
// of its window.
#pragma once

#include "devices/audioblockanalyzer.h"
#include "scene/configitem.h"

class ConfigureComDeviceAudio;

// The scene object of an audio input: it is bound to the device object of its own group (driver "Audio"), turns
// each block it receives into a spectrum per channel and sends "signal(channel, frequency)=1" or "=0" per channel
// and block to the objects wired to it. While its dialog exists the dialog also gets every block's time signal
// and spectrum to plot.
class ConfigItemAudio : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemAudio(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                    const QString& strSettingsKey);
    ~ConfigItemAudio() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;

    ConfigureComDeviceAudio* m_pConfigureComDeviceAudio = nullptr; // owned; made by the first slotConfigure
    AudioBlockAnalyzer m_analyzer;
    int m_iFrequency = 0;
    int m_iChannels = 0;
    int m_iSampleSize = 0;
    int m_iObservedFrequency = 0;

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    bool processMessageAudio(Message mMsg);
    bool processResponseAudio(Message mMsg);
    void slotConfigure() override;
    void slotHelp() override;

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void buildToolBar();
    void applyFormat();
};
