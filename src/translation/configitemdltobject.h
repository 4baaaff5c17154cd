// The DLT object on the scene: turns the DLT stream of a communication object into one text line per
// message and sends DLT control requests back to the link.
#pragma once

#include "scene/configitem.h"
#include "translation/dltstreambuffer.h"
#include "translation/dlttext.h"
#include "translation/nonverboseplugin.h"

#include <dlt/dlt_common.h>

class ConfigureDltObject;

// The scene object behind a communication object that carries DLT: every received DLT message becomes one
// text line for the viewers (non-verbose ones decoded with FIBEX descriptions when they are known), and DLT
// control requests go back up the lines to the link when the project connects or a script asks.
class ConfigItemDltObject : public ConfigItem
{
    Q_OBJECT

public:
    ConfigItemDltObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                        const QString& strSettingsKey);
    ~ConfigItemDltObject() override;

    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;

    // The control request bytes for a payload, as they are sent (serial header included when it is set).
    QByteArray controlRequestBytes(const QByteArray& baPayload, const QString& strAppId, const QString& strConId) const;

    ConfigureDltObject* m_pConfigureDltObject = nullptr; // owned; made by the first slotConfigure
    DltStreamBuffer m_streamBuffer;
    NonverbosePlugin m_nonverbosePlugin;
    DltText m_dltText;
    int m_iDefaultLogLevel = 4;
    int m_iDefaultTraceStatus = 0;
    int m_iVerboseMode = 1;
    bool m_bTimingPakets = false;
    bool m_bGetLogInfo = false;
    bool m_bGetSwVersion = true;
    bool m_bSetLogLevel = true;
    bool m_bUpdateData = true;
    bool m_bSendSerialHeader = false;
    bool m_bSyncToSerialHeader = false;
    bool m_bAutoReconnect = false;
    int m_iAutoReconnectTimeout = 5;
    QString m_strFibexFile;
    // A warning about the FIBEX file waits for the event loop; reads before it comes give no second box.
    bool m_bFibexWarningPending = false;

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    // The link's byte stream has ended (the communication object passes the device's mark on): what it held is
    // settled and the next bytes begin a stream of their own.
    void receiveStreamEnd(Message mMsg);
    void slotConfigure() override;
    void slotHelp() override;
    virtual void controlMessage_SendControlMessage(DltMessage& msg, QString appid, QString contid);
    virtual void controlMessage_SetLogLevel(QString app, QString con, int log_level);
    virtual void controlMessage_SetDefaultLogLevel(int status);
    virtual void controlMessage_SetTraceStatus(QString app, QString con, int active);
    virtual void controlMessage_SetDefaultTraceStatus(int active);
    virtual void controlMessage_SetVerboseMode(int verbosemode);
    virtual void controlMessage_SetTimingPackets(bool enable);
    virtual void controlMessage_StoreConfig();
    virtual void controlMessage_ResetToFactoryDefault();
    virtual void controlMessage_GetLogInfo();
    virtual void controlMessage_GetSoftwareVersion();
    virtual void SendInjection(QString injectionAplicationId, QString injectionContextId, QString injectionServiceId,
                               bool injectionDataBinary, QString injectionData);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void buildToolBar();
    void loadFibex();
    void showFibexWarning();
    // Builds a request with the payload bytes and sends it with the default ids.
    void sendControlPayload(const QByteArray& baPayload);
    // Sends one copy of mMsg per message the stream buffer yields, its payload text the message's text.
    void sendMessages(Message mMsg);
    // The stream has ended: every message complete in what is held is sent on, the unfinished rest is dropped
    // and counted, and nothing of it joins the next stream's bytes.
    void finishStream();

    // The last received message: what the messages decided when the link ends are sent as.
    Message m_mLastReceived;
};
