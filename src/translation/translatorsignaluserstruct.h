// A struct signal a script builds: members of any type in order, after an optional length field.
#pragma once

#include "translation/translatorsignalusercompound.h"

// A record: members of any type in order, optionally after a length field that gives the record's size in
// bytes. The struct does not own its members; the translator owns every signal.
class TranslatorSignalUserStruct : public TranslatorSignalUserCompound
{
    Q_OBJECT

public:
    TranslatorSignalUserStruct(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignalUserCompound::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    bool translate(QByteArray& aTo) override;
    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copySettings(TranslatorSignalUser* pSignal);

    const QList<TranslatorSignal*>& members() const { return m_lSignals; }

public Q_SLOTS:
    TranslatorSignal* append(TranslatorSignal* pSignal);
    // uint rather than a byte: a script's 260 must be refused, not cut to 4.
    TranslatorSignal* setLengthFieldLength(uint uLength);
    TranslatorSignal* copyValue() override;
    QJSValue getValue(uint uValue);
    QJSValue getValue(QString strValue);
    QJSValue getValue() override;
    TranslatorSignal* getSignal(QString strSignalName);
    uint getSignalCount();
    TranslatorSignal* setValue(QJSValue svValue) override;
    TranslatorSignal* setValue(uint uValueIndex, QJSValue svValue);
    TranslatorSignal* setValue(QString strValue, QJSValue svValue);
    bool isTxValid() override;

private:
    bool translateMembers(const QByteArray& aFrom, QString& strTo, int& iPos, qint64 iCountStart, quint32 uLength);
};
