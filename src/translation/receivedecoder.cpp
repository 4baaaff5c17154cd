// Picks the path from the configured files, and decodes CAN frames, back-to-back TelmCom frames and
// script payloads, passing on what nothing decodes.
#include "translation/receivedecoder.h"

#include "app/hextext.h"
#include "devices/canframemark.h"
#include "translation/receivedecoderhost.h"

#include <QList>

#include <initializer_list>

namespace {

// Header sizes of the two TelmCom message types: the operation type is the last header byte.
constexpr int kTelmComHeader2 = 11;
constexpr int kTelmComHeader3 = 13;
// CAN: four id bytes and the length byte.
constexpr int kCanHeader = 5;

// Four lower-case hexadecimal digits with leading zeros.
QString lengthText(qsizetype iLength)
{
    // Written by hand: a formatted argument per received frame costs more than the rest of the description.
    static constexpr char16_t s_aDigits[] = u"0123456789abcdef";
    if (iLength > 0xFFFF)
        return QString::number(qulonglong(iLength), 16);
    QString strText(4, Qt::Uninitialized);
    char16_t* pOut = reinterpret_cast<char16_t*>(strText.data());
    for (int i = 3; i >= 0; --i, iLength >>= 4)
        pOut[i] = s_aDigits[iLength & 0xF];
    return strText;
}

// The parts one after the other, with one allocation.
QString joined(std::initializer_list<QStringView> lParts)
{
    qsizetype iSize = 0;
    for (QStringView part : lParts)
        iSize += part.size();
    QString strText;
    strText.reserve(iSize);
    for (QStringView part : lParts)
        strText.append(part);
    return strText;
}

// A type-2 frame laid out as type 3: a zero byte before the InstID and before the FuncID, so that the
// function id, the operation type and the parameters stand where the translator reads them.
QByteArray widenType2(const char* pFrame, qsizetype iSize)
{
    QByteArray aWide;
    aWide.reserve(iSize + 2);
    aWide.append(pFrame, 8);
    aWide.append('\0');
    aWide.append(pFrame[8]);
    aWide.append('\0');
    aWide.append(pFrame + 9, iSize - 9);
    return aWide;
}

// "Block.Function.Operation,..." becomes "Block,InstID,Function,Operation,...": with more than two parts at
// the dots the InstID goes after the first, and every further dot becomes a comma.
void insertInstId(QString& strText, QStringView strInstId)
{
    const qsizetype iFirst = strText.indexOf(u'.');
    if (iFirst < 0)
        return;
    const qsizetype iSecond = strText.indexOf(u'.', iFirst + 1);
    if (iSecond < 0)
        return;
    strText.replace(u'.', u',');
    strText.insert(iFirst + 1, strInstId.toString() + u',');
}

} // namespace

ReceiveDecoder::ReceiveDecoder(Translator& translator, ReceiveDecoderHost& host)
    : m_translator(translator)
    , m_host(host)
{
}

ReceiveDecoder::path_e ReceiveDecoder::pathFor(const QString& strCanFile, const QString& strMostFile,
                                               const QString& strTelmComFile, const QString& strScriptFile)
{
    if (!strTelmComFile.isEmpty())
        return PATH_TELMCOM;
    if (!strScriptFile.isEmpty())
        return PATH_SCRIPT;
    if (!strCanFile.isEmpty())
        return PATH_CAN;
    if (!strMostFile.isEmpty())
        return PATH_TELMCOM;
    return PATH_NONE;
}

void ReceiveDecoder::setPath(path_e ePath, Translator::mode_e eTelmComMode)
{
    m_ePath = ePath;
    m_eTelmComMode = eTelmComMode;
}

void ReceiveDecoder::decode(const Message& mMsg)
{
    switch (m_ePath) {
    case PATH_CAN:
        decodeCan(mMsg);
        return;
    case PATH_TELMCOM:
        decodeTelmCom(mMsg, m_eTelmComMode);
        return;
    case PATH_SCRIPT:
        decodeScript(mMsg);
        return;
    case PATH_NONE:
        break;
    }
    passOn(mMsg);
}

void ReceiveDecoder::passOn(const Message& mMsg)
{
    m_host.sendDecoded(mMsg);
}

void ReceiveDecoder::decodeCan(const Message& mMsg)
{
    const QString& strText = mMsg.m_strPayload;
    QByteArray aFrame;
    if (!decodeStrictHex(strText, aFrame) || aFrame.size() < kCanHeader) {
        passOn(mMsg);
        return;
    }
    const qsizetype iDataLength = aFrame.size() - kCanHeader;
    if (uchar(aFrame.at(4)) != uchar(iDataLength % 256)) {
        passOn(mMsg);
        return;
    }
    const quint32 uId = quint32(uchar(aFrame.at(0))) << 24 | quint32(uchar(aFrame.at(1))) << 16
        | quint32(uchar(aFrame.at(2))) << 8 | uchar(aFrame.at(3));
    // An id that does not fit 11 bits is an extended one, however the driver marked it; below 0x800 the CAN
    // device's marker tells.
    if (uId >= 0x800 || mMsg.m_strMetadata.contains(QLatin1String(kCanExtendedFrameMetadata)))
        aFrame[0] = char(uchar(aFrame.at(0)) | 0x80);
    QString strTo;
    int iReadPos = 0;
    const int iResult = m_translator.translate(aFrame, strTo, Translator::MODE_CAN, iReadPos);
    const QString strDescription = joined({u"CAN, canID=", QStringView(strText).left(8), u", PayloadLength=",
                                           lengthText(iDataLength), u", Payload=", QStringView(strText).mid(10)});
    if (iResult != 0) {
        m_host.sendDecoded(Message(mMsg.m_strSource, QString(), mMsg.m_tTimestamp, strTo, strDescription));
        return;
    }
    Message mOut(mMsg);
    mOut.m_strMetadata = strDescription + QStringLiteral(", ") + mMsg.m_strMetadata;
    m_host.sendDecoded(mOut);
}

void ReceiveDecoder::decodeTelmCom(const Message& mMsg, Translator::mode_e eMode)
{
    QByteArray aBytes;
    if (!decodeStrictHex(mMsg.m_strPayload, aBytes) || aBytes.isEmpty()) {
        passOn(mMsg);
        return;
    }
    QString strTo;
    QString strMetadata;
    int iPos = 0;
    // Frame after frame until the message is used up; one that fails leaves the whole message as it came.
    while (iPos < aBytes.size()) {
        if (!decodeTelmComFrame(aBytes, mMsg.m_strPayload, eMode, iPos, strTo, strMetadata)) {
            passOn(mMsg);
            return;
        }
    }
    m_host.sendDecoded(Message(mMsg.m_strSource, QString(), mMsg.m_tTimestamp, strTo, strMetadata));
}

bool ReceiveDecoder::decodeTelmComFrame(const QByteArray& aBytes, QStringView strText, Translator::mode_e eMode,
                                        int& iPos, QString& strTo, QString& strMetadata)
{
    const qsizetype iRemaining = aBytes.size() - iPos;
    if (iRemaining < 3)
        return false;
    const char* pFrame = aBytes.constData() + iPos;
    const int iType = uchar(pFrame[2]);
    if (iType != 2 && iType != 3)
        return false;
    const int iHeader = iType == 2 ? kTelmComHeader2 : kTelmComHeader3;
    if (iRemaining < iHeader)
        return false;

    QString strDecoded;
    int iConsumed = 0;
    if (iType == 3) {
        // The rest of the message as a view: the translator decides how much of it this frame takes.
        const QByteArray aView = QByteArray::fromRawData(pFrame, iRemaining);
        if (m_translator.translate(aView, strDecoded, eMode, iConsumed) == 0)
            return false;
    } else {
        if (m_translator.translate(widenType2(pFrame, iRemaining), strDecoded, eMode, iConsumed) == 0)
            return false;
        iConsumed -= 2;
    }
    // Every frame takes at least its header, and no more than is there.
    iConsumed = int(qBound<qsizetype>(iHeader, qsizetype(iConsumed), iRemaining));

    const QStringView strFrame = strText.mid(qsizetype(iPos) * 2);
    const QStringView strMessageType = strFrame.mid(4, 2);
    const QStringView strSource = strFrame.mid(6, 4);
    const QStringView strTarget = strFrame.mid(10, 4);
    const QStringView strFBlockId = strFrame.mid(14, 2);
    const QStringView strInstId = iType == 2 ? strFrame.mid(16, 2) : strFrame.mid(16, 4);
    const QStringView strFuncId = iType == 2 ? strFrame.mid(18, 2) : strFrame.mid(20, 4);
    const QStringView strOpType = iType == 2 ? strFrame.mid(20, 2) : strFrame.mid(24, 2);
    const QStringView strPayload = strFrame.mid(iType == 2 ? 22 : 26);

    insertInstId(strDecoded, strInstId);
    if (!strTo.isEmpty())
        strTo += u';';
    strTo.append(joined({u"SrcAddr=", strSource, u",TgtAddr=", strTarget, u",", strDecoded}));
    iPos += iConsumed;
    if (iPos >= aBytes.size()) {
        // The metadata tells of the last frame.
        strMetadata = joined({u"telmCom, MessageType=", strMessageType, u", Source=", strSource, u", Target=",
                              strTarget, u", FBlockID=", strFBlockId, u", InstID=", strInstId, u", FuncID=",
                              strFuncId, u", OpType=", strOpType, u", PayloadLength=",
                              lengthText(strPayload.size() / 2), u", Payload=", strPayload});
    }
    return true;
}

void ReceiveDecoder::decodeScript(const Message& mMsg)
{
    QByteArray aBytes;
    if (!decodeStrictHex(mMsg.m_strPayload, aBytes) || aBytes.isEmpty()) {
        passOn(mMsg);
        return;
    }
    QString strTo;
    int iPos = 0;
    while (iPos < aBytes.size()) {
        strTo.clear();
        int iReadPos = 0;
        const QByteArray aView = QByteArray::fromRawData(aBytes.constData() + iPos, aBytes.size() - iPos);
        const int iResult = m_translator.translate(aView, strTo, Translator::MODE_SCRIPT, iReadPos);
        if (iResult <= 0)
            break;
        m_host.sendDecoded(
            Message(mMsg.m_strSource, QString(), mMsg.m_tTimestamp, strTo, QStringLiteral("userMsg")));
        iPos += iResult;
    }
    if (iPos >= aBytes.size())
        return;
    // The rest decodes with nothing: traced by the verbose level, then the script may take the message.
    const int iVerbose = m_translator.verboseLevel();
    if (iVerbose == 2)
        m_host.traceDecodeFailure(QStringLiteral("Error on translating: original Message: ") + mMsg.m_strPayload);
    if (iVerbose == 1 || iVerbose == 2)
        m_host.traceDecodeFailure(QStringLiteral("Error on translating: already translated: ") + strTo);
    const int iHandled = m_host.scriptProcessMessage(mMsg);
    if ((iHandled & 0xFF) == 0 && iPos == 0)
        passOn(mMsg);
}
