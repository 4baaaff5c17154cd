// A space signal a script builds: reserved bytes shown in hexadecimal and sent as zeros.
#pragma once

#include "translation/translatorsignaluser.h"

// A run of bytes that the protocol reserves: shown in hexadecimal on receive, sent as zero bytes. Its size is
// fixed by the script or read from a length field before it. It holds no value and is always valid.
class TranslatorSignalUserSpace : public TranslatorSignalUser
{
    Q_OBJECT

public:
    TranslatorSignalUserSpace(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignalUser::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    bool translateFromText(const QString& strFrom, int& iPos) override;
    bool translate(QByteArray& aTo) override;
    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copySettings(TranslatorSignalUser* pSignal);

public Q_SLOTS:
    // uint rather than a byte: a script's 260 must be refused, not cut to 4.
    TranslatorSignal* setLengthFieldLength(uint uLength);
    TranslatorSignal* setLength(uint uLength);
    TranslatorSignal* copyValue() override;
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;

private:
    // The run from iPos; false when it passes the end of the frame.
    bool translateRun(const QByteArray& aFrom, QString& strTo, int& iPos);

    uint8_t m_uLengthFieldLength = 0;
    uint32_t m_uLength = 0;
};
