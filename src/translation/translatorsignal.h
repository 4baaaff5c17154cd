// The base of every signal: one field of a message, where its bytes lie and how they become text and,
// for script types, bytes to send.
#pragma once

#include "translation/translatornode.h"

#include <QByteArray>
#include <QJSValue>
#include <QObject>
#include <QString>

class Translator;
class TranslatorMessage;

// One field of a message: where its bytes lie in a frame, how they become text on receive and, for the
// types a script builds, how a value set by the script becomes bytes to send. The translator given at
// construction owns the signal.
class TranslatorSignal : public QObject
{
    Q_OBJECT

public:
    // The largest frame that a transmit walk builds: an offset that would pass it is refused rather than
    // filling memory with zero bytes.
    static constexpr qint64 kMaxFrameSize = 16 * 1024 * 1024;

    TranslatorSignal(Translator* pTranslator, const QString& strName, uint uOffset);
    ~TranslatorSignal() override;

    void setTxValid(bool bTxIsValid) { m_bTxIsValid = bTxIsValid; }
    const QString& name() const { return m_strName; }
    uint offset() const { return m_uOffset; }
    bool isSuppressed() const { return m_bSuppressed; }
    TranslatorMessage* message() const { return m_pMessage; }
    Translator* translator() const { return m_pTranslator; }
    TranslatorNode* treeItem() { return &m_treeItem; }

    // Receive: moves iPos past the offset; false, with a trace, when that passes the end of the frame.
    virtual bool translate(const QByteArray& aFrom, QString& strTo, int& iPos);
    // A text form of receive that nothing calls.
    virtual bool translateFromText(const QString& strFrom, int& iPos);
    // Transmit: appends the offset as zero bytes.
    virtual bool translate(QByteArray& aTo);
    // A copy with the settings but without a value; its row goes below pItem when given.
    virtual TranslatorSignal* clone(TranslatorNode* pItem) = 0;
    virtual void copyFlags(TranslatorSignal* pSignal);
    virtual void setMessage(TranslatorMessage* pMessage);

public Q_SLOTS:
    QString getName();
    virtual int translate();
    bool isBigEndian();
    bool isLittleEndian();
    TranslatorSignal* setBigEndian();
    TranslatorSignal* setLittleEndian();
    bool valueHasChanged();
    virtual bool isValid();
    virtual bool isTxValid();
    virtual TranslatorSignal* copyValue() = 0;
    virtual QJSValue getValue() = 0;
    virtual TranslatorSignal* setValue(QJSValue svValue) = 0;
    virtual TranslatorSignal* suppress();
    virtual TranslatorSignal* encourage();

protected:
    Translator* m_pTranslator = nullptr;
    TranslatorMessage* m_pMessage = nullptr;
    TranslatorNode m_treeItem;
    QString m_strName;
    bool m_bBigEndian = true;
    uint m_uOffset = 0;
    bool m_bValueHasChanged = false;
    bool m_bSuppressed = false;
    bool m_bIsValid = false;
    bool m_bTxIsValid = false;
};
