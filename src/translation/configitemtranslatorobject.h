// The translator object on the scene: decodes the frames on its lines with its catalogue and sends
// the readable text on.
#pragma once

#include "scene/configitem.h"
#include "translation/receivedecoder.h"
#include "translation/receivedecoderhost.h"
#include "translation/translator.h"
#include "translation/translatorowner.h"

#include <QPointer>

class ChildWindowTranslatorObject;
class TranslatorMessage;
class TranslatorProtocol;

// The translator on the scene: decodes the frames that arrive on its lines with the catalogue of its
// translator (a CAN database, a VoCom catalogue, or protocols its window's script builds) and sends the
// readable text on. Its window shows the catalogue and runs the script with the translator as "tr".
class ConfigItemTranslatorObject : public ConfigItem, public TranslatorOwner, public ReceiveDecoderHost
{
    Q_OBJECT

public:
    ConfigItemTranslatorObject(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                               const QString& strSettingsKey);
    ~ConfigItemTranslatorObject() override;

    void setDefaultPicture();
    void setFileName(const QString& strSettingsFile) override;
    void readSettings() override;
    void writeSettings() override;
    void connectSignalFromDevice() override;
    void disconnectSignalFromDevice() override;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;

    ChildWindowTranslatorObject* window() const;
    ReceiveDecoder::path_e receivePath() const;

    QString m_strCanFileName;
    QString m_strMostFileName;
    QString m_strTelmComFileName;
    QString m_strScriptFileName;

    // TranslatorOwner
    QString title() const override { return m_strTitle; }
    void trace(QString strText) override;
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                      bool bTrace) override;
    void sendMessage(QString strTarget, QString strPayload) override;
    void sendMessage(QString strTarget, QString strPayload, QString strMetadata) override;
    void sendMessage(QString strTargetProject, QString strTarget, QString strPayload, QString strMetadata) override;
    void protocolItemChanged(TranslatorProtocol* pProtocol) override;

    // ReceiveDecoderHost
    void sendDecoded(const Message& mMsg) override;
    void traceDecodeFailure(const QString& strText) override;
    int scriptProcessMessage(const Message& mMsg) override;

public Q_SLOTS:
    void receiveCommand(Message mMsg) override;
    void receiveMessage(Message mMsg) override;
    void receiveResponse(Message mMsg) override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void sendMessage(Message mMsg) override;
    bool processMessageCan(Message mMsg);
    bool processResponseCan(Message mMsg);
    bool processMessageTelmCom(Message mMsg);
    bool processResponseTelmCom(Message mMsg);
    bool processMessageScript(Message mMsg);
    bool processResponseScript(Message mMsg);
    void slotConfigure() override;
    void slotHelp() override;
    void slotLoadFunctionCatalog(Translator::mode_e eMode, QString strFile);
    void slotCloseFunctionCatalog();
    Translator* getTranslator();
    void appendProtocolItem(TranslatorProtocol* pProtocol) override;
    void appendMessageItem(TranslatorProtocol* pProtocol, TranslatorMessage* pMessage);

protected:
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent) override;

private:
    void updateReceivePath();
    // A warning box after the running start or call has finished: from inside the connect sequence its
    // event loop would hand messages to a half-started object. Daemon mode logs at once.
    void warnLater(const QString& strText);

    Translator m_translator;
    ReceiveDecoder m_decoder;
    // The project may close the window; then it is gone for the object too.
    QPointer<ChildWindowTranslatorObject> m_pWindow;
};
