#pragma once

// A translator owner that records what a translator hands it, and small helpers for byte tables.

#include "app/message.h"
#include "translation/translator.h"
#include "translation/translatorowner.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"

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

// A signal of a receive-only kind (a catalogue's CAN or MOST signal): no copy, no value to send, offset 0.
class ReceiveOnlySignal : public TranslatorSignal
{
public:
    ReceiveOnlySignal(Translator* pTranslator, const QString& strName)
        : TranslatorSignal(pTranslator, strName, 0)
    {
    }
    TranslatorSignal* clone(TranslatorNode*) override { return nullptr; }
    TranslatorSignal* copyValue() override { return this; }
    QJSValue getValue() override { return QJSValue(0); }
    TranslatorSignal* setValue(QJSValue) override { return this; }
};

// A signal made by the translator's create slot of that type ("Uint8" calls createUint8).
inline TranslatorSignal* createSignal(Translator& translator, const QString& strType, const QString& strName,
                                      uint uOffset = 0)
{
    TranslatorSignal* pSignal = nullptr;
    const QByteArray baSlot = "create" + strType.toLatin1();
    QMetaObject::invokeMethod(&translator, baSlot.constData(), Qt::DirectConnection,
                              Q_RETURN_ARG(TranslatorSignal*, pSignal), Q_ARG(QString, strName), Q_ARG(uint, uOffset));
    return pSignal;
}

// A message of signals described as "Uint8 Speed 1; Int16 Temp 0 hex le sup": type, name, offset and flags.
inline TranslatorMessage* createMessage(Translator& translator, const QString& strName, const QString& strId,
                                        const QString& strSignals)
{
    TranslatorMessage* pMessage = translator.createMessage(strName, strId);
    const QStringList lSignals = strSignals.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& strSignal : lSignals) {
        const QStringList lWords = strSignal.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        TranslatorSignal* pSignal =
            createSignal(translator, lWords.at(0), lWords.at(1), lWords.size() > 2 ? lWords.at(2).toUInt() : 0);
        if (!pSignal)
            qFatal("no signal type %s", qPrintable(lWords.at(0)));
        if (lWords.contains(QLatin1String("hex")))
            static_cast<TranslatorSignalUser*>(pSignal)->setHex();
        if (lWords.contains(QLatin1String("le")))
            pSignal->setLittleEndian();
        if (lWords.contains(QLatin1String("sup")))
            pSignal->suppress();
        pMessage->append(pSignal);
    }
    return pMessage;
}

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
