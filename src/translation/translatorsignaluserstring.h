// A string signal a script builds: text in one of five Unicode encodings, with optional length
// field and byte order mark.
#pragma once

#include "translation/translatorsignaluser.h"

#include <QStringConverter>

// A text field in one of five Unicode encodings, ended by a terminator of zero bytes, optionally preceded
// by a length field and a byte order mark. It keeps the text last received and the text to send.
class TranslatorSignalUserString : public TranslatorSignalUser
{
    Q_OBJECT

public:
    // Scripts pass these as numbers; a negative number passes the setter and is refused when used.
    enum StringType_t : int {
        ST_DYNAMIC = 0, // the encoding of the byte order mark on receive, UTF-8 with its mark on transmit
        ST_UTF8 = 1,
        ST_UTF16BE = 2,
        ST_UTF16LE = 3,
        ST_UTF32BE = 4,
        ST_UTF32LE = 5
    };
    Q_ENUM(StringType_t)

    TranslatorSignalUserString(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignalUser::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    bool translateFromText(const QString& strFrom, int& iPos) override;
    bool translate(QByteArray& aTo) override;
    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copySettings(TranslatorSignalUser* pSignal);

    // The bytes of one type: converter, byte order mark and terminator width.
    struct Encoding;

    StringType_t stringType() const { return m_eStringType; }
    const QString& txValue() const { return m_strTxValue; }
    bool usesBom() const { return m_bBomUsage; }
    static void registerMetaType();

public Q_SLOTS:
    TranslatorSignal* setBomUsage(bool bBomUsage);
    TranslatorSignal* setStringType(TranslatorSignalUserString::StringType_t eStringType);
    // uint rather than a byte: a script's 260 must be refused, not cut to 4.
    TranslatorSignal* setLengthFieldLength(uint uLength);
    TranslatorSignal* setLength(uint uLength);
    TranslatorSignal* copyValue() override;
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;

private:
    // The text from iPos up to its terminator, into the value and the receive text.
    void decodeText(const QByteArray& aFrom, int& iPos, const Encoding& encoding, QString& strTo);
    // The encoding of the text at iPos: the byte order mark's when one is read (iPos moves past it), else the
    // type's. False, with a trace, when none can be chosen.
    bool chooseEncoding(const QByteArray& aFrom, int& iPos, StringType_t& eType);

    QString m_strValue;
    QString m_strTxValue;
    bool m_bBomUsage = false;
    StringType_t m_eStringType = ST_UTF8;
    uint8_t m_uLengthFieldLength = 0;
    uint32_t m_uLength = 0;
};
