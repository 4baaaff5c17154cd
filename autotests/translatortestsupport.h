#pragma once

// A translator owner that records what a translator hands it, and small helpers for byte tables.

#include "app/message.h"
#include "translation/translator.h"
#include "translation/translatorowner.h"
#include "translation/translatorprotocol.h"

#include <QByteArray>
#include <QJSEngine>
#include <QList>
#include <QStringList>

struct RecordedCall
{
    QString strCaller;
    QString strCallback;
    QStringList lArgs;
    QStringList lArgNames;
    bool bTrace = false;
};

struct RecordedSend
{
    int iArguments = 0; // which of the three forms: 2, 3 or 4 arguments
    QString strTargetProject;
    QString strTarget;
    QString strPayload;
    QString strMetadata;
};

// Records every call. With an engine set, callbacks run the engine's global function as the window's script
// host would, so a script's callback sees the handle it is given.
class RecordingTranslatorOwner : public TranslatorOwner
{
public:
    QString title() const override { return m_strTitle; }
    void trace(QString strText) override { m_lTraces.append(strText); }
    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                      bool bTrace) override
    {
        RecordedCall call{strCaller, strCallback, {}, argNames, bTrace};
        for (const QJSValue& arg : args)
            call.lArgs.append(arg.toString());
        m_lCalls.append(call);
        if (m_pEngine) {
            const QJSValue result = m_pEngine->globalObject().property(strCallback).call(args);
            if (result.isError())
                m_lTraces.append(result.toString());
        }
    }
    void sendMessage(QString strTarget, QString strPayload) override
    {
        m_lSent.append({2, QString(), strTarget, strPayload, QString()});
    }
    void sendMessage(QString strTarget, QString strPayload, QString strMetadata) override
    {
        m_lSent.append({3, QString(), strTarget, strPayload, strMetadata});
    }
    void sendMessage(QString strTargetProject, QString strTarget, QString strPayload, QString strMetadata) override
    {
        m_lSent.append({4, strTargetProject, strTarget, strPayload, strMetadata});
    }
    void sendMessage(Message mMsg) override { m_lMessages.append(mMsg); }
    void appendProtocolItem(TranslatorProtocol* pProtocol) override { m_lProtocolItems.append(pProtocol); }
    void protocolItemChanged(TranslatorProtocol* pProtocol) override { m_lChangedProtocols.append(pProtocol); }

    QString m_strTitle = QStringLiteral("Translator1");
    QJSEngine* m_pEngine = nullptr;
    QStringList m_lTraces;
    QList<RecordedCall> m_lCalls;
    QList<RecordedSend> m_lSent;
    QList<Message> m_lMessages;
    QList<TranslatorProtocol*> m_lProtocolItems;
    QList<TranslatorProtocol*> m_lChangedProtocols;
};

// "01 12" or "0112" as bytes.
inline QByteArray bytes(const char* pszHex)
{
    return QByteArray::fromHex(QByteArray(pszHex).replace(' ', ""));
}

// A translator in script mode with a recording owner.
struct TranslatorFixture
{
    TranslatorFixture()
    {
        translator.setOwner(&owner);
        translator.openScriptFile(QString());
    }
    RecordingTranslatorOwner owner;
    Translator translator;
};
