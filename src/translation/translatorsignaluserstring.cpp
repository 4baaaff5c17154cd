// Chooses the encoding from the byte order mark or the type, decodes up to the terminator, and
// encodes the text to send.
#include "translation/translatorsignaluserstring.h"

#include "translation/translator.h"
#include "translation/translatorlengthfield.h"
#include "translation/translatortext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <iterator>

// One row per type: the converter, the mark written or recognised, and the width in bytes of the
// zero terminator, which is also the code unit size.
struct TranslatorSignalUserString::Encoding
{
    TranslatorSignalUserString::StringType_t eType;
    QStringConverter::Encoding eEncoding;
    QByteArrayView bom;
    int iTerminator;
};

namespace {

// Indexed by the type; ST_DYNAMIC sends as UTF-8.
const TranslatorSignalUserString::Encoding g_aEncodings[] = {
    {TranslatorSignalUserString::ST_UTF8, QStringConverter::Utf8, QByteArrayView("\xEF\xBB\xBF", 3), 1},
    {TranslatorSignalUserString::ST_UTF8, QStringConverter::Utf8, QByteArrayView("\xEF\xBB\xBF", 3), 1},
    {TranslatorSignalUserString::ST_UTF16BE, QStringConverter::Utf16BE, QByteArrayView("\xFE\xFF", 2), 2},
    {TranslatorSignalUserString::ST_UTF16LE, QStringConverter::Utf16LE, QByteArrayView("\xFF\xFE", 2), 2},
    {TranslatorSignalUserString::ST_UTF32BE, QStringConverter::Utf32BE, QByteArrayView("\x00\x00\xFE\xFF", 4), 4},
    {TranslatorSignalUserString::ST_UTF32LE, QStringConverter::Utf32LE, QByteArrayView("\xFF\xFE\x00\x00", 4), 4},
};

// The marks a receiver recognises, longest first where one begins with another: FF FE 00 00 before FF FE.
const TranslatorSignalUserString::StringType_t g_aBomOrder[] = {
    TranslatorSignalUserString::ST_UTF8, TranslatorSignalUserString::ST_UTF16BE,
    TranslatorSignalUserString::ST_UTF32LE, TranslatorSignalUserString::ST_UTF16LE,
    TranslatorSignalUserString::ST_UTF32BE};

// True for 0 through 5, the rows of the table; a negative type passed by a script fails here.
bool isKnownType(int iType)
{
    return iType >= 0 && iType < int(std::size(g_aEncodings));
}

// Compares at iPos without reading past the end: fewer bytes left than the mark gives false.
bool startsWithAt(const QByteArray& aFrom, int iPos, QByteArrayView bom)
{
    return aFrom.size() - iPos >= bom.size() && QByteArrayView(aFrom.constData() + iPos, bom.size()) == bom;
}

} // namespace

TranslatorSignalUserString::TranslatorSignalUserString(Translator* pTranslator, const QString& strName, uint uOffset)
    : TranslatorSignalUser(pTranslator, strName, uOffset)
{
    // Each construction calls it; the static inside makes the registration happen once.
    registerMetaType();
}

void TranslatorSignalUserString::registerMetaType()
{
    // A function-local static is initialised once, so the enum is registered with the meta type
    // system on the first call only.
    static const bool bRegistered = [] {
        qRegisterMetaType<TranslatorSignalUserString::StringType_t>("TranslatorSignalUserString::StringType_t");
        return true;
    }();
    Q_UNUSED(bRegistered)
}

bool TranslatorSignalUserString::translate(const QByteArray& aFrom, QString& strTo, int& iPos)
{
    // The offset bytes come first, then the field: the order in which transmit writes them.
    if (!TranslatorSignal::translate(aFrom, strTo, iPos)) {
        if (m_bSuppressed)
            appendItemStart(strTo);
        return true;
    }
    // Start of this string's text, so a failure or suppression can remove the length text as well.
    const qsizetype iTextStart = strTo.size();
    const int iFieldSize = m_uLengthFieldLength;
    if (iFieldSize != 0) {
        quint32 uLength = 0;
        if (!TranslatorLengthField::read(aFrom, iPos, iFieldSize, m_bBigEndian, uLength)) {
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserString::translate: String %1: Check length field: message is to short!")
                    .arg(m_strName));
            if (m_bSuppressed)
                appendItemStart(strTo);
            return false;
        }
        // The count is shown only: the terminator ends the text.
        TranslatorLengthField::appendText(strTo, QLatin1String("StringLength"), uLength, iFieldSize, m_bHex);
        iPos += iFieldSize;
    }
    // eType starts as the configured type and is replaced by the type of a recognised mark.
    StringType_t eType = m_eStringType;
    if (!chooseEncoding(aFrom, iPos, eType)) {
        strTo.truncate(iTextStart); // nothing of this string, its field included
        return false;
    }
    // eType is in range here: chooseEncoding returns true only for a known type or for a mark
    // taken from the table.
    decodeText(aFrom, iPos, g_aEncodings[eType], strTo);
    if (m_bSuppressed) {
        strTo.truncate(iTextStart);
        appendItemStart(strTo);
    }
    return true;
}

void TranslatorSignalUserString::decodeText(const QByteArray& aFrom, int& iPos, const Encoding& encoding,
                                            QString& strTo)
{
    // The terminator is a whole code unit of zero bytes, counted from the start of the text.
    const int iWidth = encoding.iTerminator;
    const char* pData = aFrom.constData();
    // iEnd walks whole code units from iPos, and iNext becomes the position just after the
    // terminator.
    qsizetype iEnd = iPos;
    qsizetype iNext = -1;
    // Example, UTF-16LE bytes 41 00 00 00: the first unit is not zero and the second is, so the
    // text is the two bytes 41 00, decoded as A, and iPos moves four bytes.
    for (; aFrom.size() - iEnd >= iWidth; iEnd += iWidth) {
        bool bZero = true;
        for (int k = 0; k < iWidth && bZero; ++k)
            bZero = pData[iEnd + k] == 0;
        if (bZero) {
            iNext = iEnd + iWidth;
            break;
        }
    }
    // Without a terminator the text is the whole code units up to the end, and the frame is used up.
    if (iNext < 0)
        iNext = aFrom.size();

    QStringDecoder decoder(encoding.eEncoding);
    // Trailing bytes short of a whole unit are left out of the text but still used up, since iNext
    // is then the frame size.
    const QString strValue = decoder.decode(QByteArrayView(pData + iPos, iEnd - iPos));
    TranslatorText::appendCopy(strTo, m_strItemStart);
    TranslatorText::appendCopy(strTo, strValue);
    // The changed flag compares against the previous received text before that text is replaced.
    m_bValueHasChanged = strValue != m_strValue;
    m_strValue = strValue;
    m_bIsValid = true;
    iPos = int(iNext);
}

bool TranslatorSignalUserString::chooseEncoding(const QByteArray& aFrom, int& iPos, StringType_t& eType)
{
    // A fixed type without marks needs no look at the bytes: iPos stays where it is and eType
    // stays the configured type.
    if (m_eStringType != ST_DYNAMIC && !m_bBomUsage) {
        if (isKnownType(m_eStringType))
            return true;
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserString::translate: String %1: Static String type: Unknown type!").arg(m_strName));
        return false;
    }
    // A type of its own tries its own mark first: FF FE 00 00 is a UTF-16LE empty text as well as a UTF-32LE mark.
    if (m_eStringType != ST_DYNAMIC && isKnownType(m_eStringType)
        && startsWithAt(aFrom, iPos, g_aEncodings[m_eStringType].bom)) {
        eType = m_eStringType;
        iPos += int(g_aEncodings[m_eStringType].bom.size());
        return true;
    }
    // Otherwise any mark in the list is taken, so a fixed type with marks on may decode in another
    // encoding. Example: ST_DYNAMIC and bytes FF FE 00 00 41 00 00 00 try UTF-8 and UTF-16BE, then
    // match UTF-32LE.
    for (StringType_t eCandidate : g_aBomOrder) {
        const QByteArrayView bom = g_aEncodings[eCandidate].bom;
        if (startsWithAt(aFrom, iPos, bom)) {
            eType = eCandidate;
            iPos += int(bom.size());
            return true;
        }
    }
    // No mark matched. Up to four bytes at iPos go into the trace, and a fixed type with marks on
    // fails here just as a dynamic one does.
    QString strBytes;
    TranslatorText::appendHex(strBytes, aFrom.constData() + iPos, qMin<qsizetype>(4, aFrom.size() - iPos), false);
    m_pTranslator->trace(QStringLiteral("TranslatorSignalUserString::translate: String %1: Dynamic String type: Unkown BOM: %2")
                             .arg(m_strName, strBytes));
    return false;
}

bool TranslatorSignalUserString::translateFromText(const QString& strFrom, int& iPos)
{
    Q_UNUSED(strFrom)
    Q_UNUSED(iPos)
    return true;
}

bool TranslatorSignalUserString::translate(QByteArray& aTo)
{
    // Marks the start so that a refusal removes the bytes the base translate wrote.
    const qsizetype iStart = aTo.size();
    if (!TranslatorSignalUser::translate(aTo))
        return false;
    if (!isKnownType(m_eStringType)) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserString::translate: String %1: Static String type: Unsupported TX type %2!")
                .arg(m_strName)
                .arg(uint(m_eStringType)));
        aTo.truncate(iStart);
        return false;
    }
    // ST_DYNAMIC uses row 0, so it sends UTF-8.
    const Encoding& encoding = g_aEncodings[m_eStringType];
    QStringEncoder encoder(encoding.eEncoding);
    const QByteArray aText = encoder.encode(m_strTxValue);
    // A dynamic string is read by its mark, so it always carries one.
    const bool bBom = m_bBomUsage || m_eStringType == ST_DYNAMIC;
    const qint64 iBom = bBom ? encoding.bom.size() : 0;
    const int iFieldSize = m_uLengthFieldLength;
    if (iFieldSize != 0) {
        // The field counts the mark, the text and the terminator, but not itself. Example: UTF-8
        // "hi" with its mark gives 3 + 2 + 1 = 6.
        const qint64 iLength = aText.size() + iBom + encoding.iTerminator;
        if (iLength > qint64(TranslatorLengthField::limit(iFieldSize))) {
            m_pTranslator->trace(
                QStringLiteral("TranslatorSignalUserString::translate: String %1: String length exceeds length field length %2!")
                    .arg(m_strName)
                    .arg(iFieldSize));
            aTo.truncate(iStart);
            return false;
        }
        TranslatorLengthField::append(aTo, quint32(iLength), iFieldSize, m_bBigEndian);
    }
    if (bBom)
        aTo.append(encoding.bom);
    aTo.append(aText);
    // The terminator is one code unit of zeros: 1, 2 or 4 bytes.
    aTo.append(qsizetype(encoding.iTerminator), '\0');
    return true;
}

TranslatorSignal* TranslatorSignalUserString::clone(TranslatorNode* pItem)
{
    auto* pClone = new TranslatorSignalUserString(m_pTranslator, m_strName, m_uOffset);
    // The row goes under pItem only when one is given.
    pClone->copySettings(this);
    if (pItem)
        pItem->appendChild(pClone->treeItem());
    return pClone;
}

void TranslatorSignalUserString::copySettings(TranslatorSignalUser* pSignal)
{
    if (!pSignal)
        return;
    copyUserFlags(pSignal);
    // The type and the lengths come only from another string; from any other user signal only the
    // flags are copied.
    if (auto* pString = qobject_cast<TranslatorSignalUserString*>(pSignal)) {
        m_eStringType = pString->m_eStringType;
        m_uLengthFieldLength = pString->m_uLengthFieldLength;
        m_uLength = pString->m_uLength;
    }
}

TranslatorSignal* TranslatorSignalUserString::setBomUsage(bool bBomUsage)
{
    m_bBomUsage = bBomUsage;
    return this;
}

TranslatorSignal* TranslatorSignalUserString::setStringType(TranslatorSignalUserString::StringType_t eStringType)
{
    // Only the upper end is checked here. A negative value from a script is accepted and is
    // refused by isKnownType when used.
    if (eStringType > ST_UTF32LE) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserString::setStringType: String %1: Unknown type!").arg(m_strName));
        return nullptr;
    }
    m_eStringType = eStringType;
    return this;
}

TranslatorSignal* TranslatorSignalUserString::setLengthFieldLength(uint uLength)
{
    if (!TranslatorLengthField::isValidSize(uLength)) {
        m_pTranslator->trace(
            QStringLiteral("TranslatorSignalUserString::setLengthFieldLength: String %1: Invalid length field length!")
                .arg(m_strName));
        return nullptr;
    }
    m_uLengthFieldLength = uint8_t(uLength);
    return this;
}

TranslatorSignal* TranslatorSignalUserString::setLength(uint uLength)
{
    m_uLength = uLength;
    return this;
}

TranslatorSignal* TranslatorSignalUserString::copyValue()
{
    // Copies the received text for sending; transmit validity follows receive validity.
    m_strTxValue = m_strValue;
    setTxValid(isValid());
    return this;
}

QJSValue TranslatorSignalUserString::getValue()
{
    // Undefined until a text has been received and marked valid.
    return isValid() ? QJSValue(m_strValue) : QJSValue();
}

TranslatorSignal* TranslatorSignalUserString::setValue(QJSValue svValue)
{
    // Any script value is taken in its string form and makes the transmit value valid.
    m_strTxValue = svValue.toString();
    setTxValid(true);
    return this;
}
