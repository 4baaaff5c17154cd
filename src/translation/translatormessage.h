// A message of the catalogue: an id and the signals that lie one after the other in its frames, decoded
// on receive and encoded to send.
#pragma once

#include "translation/translatornode.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class Translator;
class TranslatorProtocol;
class TranslatorSignal;

// A named message: an id text, a byte order and the signals that lie one after the other in its frames. It
// decodes a received frame into text and encodes the values a script set into a frame to send.
class TranslatorMessage : public QObject
{
    Q_OBJECT

public:
    TranslatorMessage(Translator* pTranslator, const QString& strName, qulonglong uMessageId);
    TranslatorMessage(Translator* pTranslator, const QString& strName, const QString& strMessageId);
    ~TranslatorMessage() override;

    // The id text of a numeric id: lower-case hexadecimal, at least two digits.
    static QString messageIdText(qulonglong uMessageId);

    // Receive walk over the signals from iPos; false when a signal failed (strTo keeps what was written).
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos);
    // Transmit walk: appends every signal's bytes; the length of aTo, or 0 when a signal failed.
    int translate(QByteArray& aTo);
    // A catalogue import's signal goes last, as it is: no name check, no link back, no row in the tree.
    void appendImportedSignal(TranslatorSignal* pSignal) { m_lSignals.append(pSignal); }

    const QString& name() const { return m_strName; }
    const QString& messageId() const { return m_strMessageId; }
    const QString& callback() const { return m_strCallback; }
    const QString& callbackTarget() const { return m_strTarget; }
    const QString& callbackProject() const { return m_strProject; }
    const QList<TranslatorSignal*>& signalList() const { return m_lSignals; }
    Translator* translator() const { return m_pTranslator; }
    TranslatorNode* treeItem() { return &m_treeItem; }
    void setProtocol(TranslatorProtocol* pProtocol) { m_pProtocol = pProtocol; }

public Q_SLOTS:
    QString getName();
    TranslatorMessage* copyValues();
    TranslatorMessage* clone();
    bool isBigEndian();
    bool isLittleEndian();
    TranslatorMessage* setBigEndian();
    TranslatorMessage* setLittleEndian();
    TranslatorMessage* setCallback(QString strCallback);
    TranslatorMessage* setCallback(QString strTarget, QString strCallback);
    TranslatorMessage* setCallback(QString strProject, QString strTarget, QString strCallback);
    TranslatorMessage* append(TranslatorSignal* pSignal);
    TranslatorProtocol* getProtocol();
    TranslatorSignal* getSignal(uint uSignal);
    TranslatorSignal* getSignal(QString strSignal);
    void send(QString strTarget);
    void send(QString strTarget, QString strMetadata);
    void send(QString strTargetProject, QString strTarget, QString strMetadata);
    int translate();

private:
    // The frame to send as upper-case hexadecimal; false when nothing can or may be sent.
    bool encodeForSending(QString& strPayload);
    void setSignalsBigEndian(bool bBigEndian);

    Translator* m_pTranslator = nullptr;
    TranslatorProtocol* m_pProtocol = nullptr;
    QString m_strName;
    QString m_strCallback;
    QString m_strTarget;
    QString m_strProject;
    QString m_strMessageId;
    QList<TranslatorSignal*> m_lSignals; // owned by the translator
    bool m_bBigEndian = true;
    TranslatorNode m_treeItem;
};
