// Reads the device group and its framing keys, opens the device or shares another's thread, and applies line,
// length and byte-stuffing framing to what is sent and received.
#include "devices/comobject.h"

#include "app/hextext.h"
#include "app/settings.h"
#include "app/threadsanitizer.h"
#include "devices/comthread.h"
#include "devices/receivedportions.h"

#include <QDebug>

#include <algorithm>

namespace {

// A run-length prefix of two bytes can describe no longer payload.
constexpr qsizetype kMaxRunLengthPayload = 0xFFFF;
// Log lines quote at most this much of a refused message.
constexpr qsizetype kQuotedLength = 64;

// The low 8 bits of a hex number; 0 when the text is not one or does not fit a signed 32-bit integer.
quint8 hexByteOf(const QString& strHex)
{
    bool bOk = false;
    const int iValue = strHex.toInt(&bOk, 16);
    return bOk ? quint8(iValue & 0xFF) : 0;
}

} // namespace

ComObject::ComObject(const QString& strSettingsFile, const QString& strKey)
    : m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_strTitle(strKey)
{
    init(nullptr);
}

ComObject::ComObject(const QString& strSettingsFile, const QString& strKey, ComThread* pSharedThread)
    : m_strSettingsFile(strSettingsFile)
    , m_strKey(strKey)
    , m_strTitle(strKey)
    , m_bSharedThread(true)
{
    init(pSharedThread);
}

void ComObject::init(ComThread* pSharedThread)
{
    qDebug().noquote() << QStringLiteral("ComObject::ComObject: this=0x%1, m_strSettingsFile=%2, m_strKey=%3")
                              .arg(quintptr(this), 0, 16)
                              .arg(m_strSettingsFile, m_strKey);
    connect(this, &MessageCollector::signalMessage, this, &ComObject::signalVMessage);
    if (!readSettings())
        return;
    if (m_bSharedThread) {
        if (pSharedThread)
            attachThread(pSharedThread);
        return;
    }
    attachThread(new ComThread(m_strSettingsFile, m_strKey, m_eDeviceType, m_strDeviceName));
}

void ComObject::attachThread(ComThread* pThread)
{
    m_pThread = pThread;
    // What the driver has handed over and the receivers have not taken yet may continue a waiting line.
    // (The thread may go after a failed open, so it is looked up at each time-out.)
    m_fnDataOnTheWay = [this]() { return m_pThread && m_pThread->m_receiveBudget.inFlight() > 0; };
    if (m_pErrorCollector)
        m_pErrorCollector->m_fnDataOnTheWay = m_fnDataOnTheWay;
    connect(m_pThread, &ComThread::signalMessageReceived, this, &ComObject::receiveMessage);
    // Only this object frames what its own thread receives; a shared thread hands its chunks on whole.
    if (!m_bSharedThread)
        m_pThread->m_fnPortionEnd = [this](const QByteArray& baChunk, qsizetype iFrom) {
            return ReceivedPortions::portionEnd(*this, baChunk, iFrom, m_pThread->portionBytes());
        };
    connect(m_pThread, &ComThread::signalPeerChanged, this, &ComObject::slotPeerChanged);
    connect(m_pThread, &ComThread::signalLinkEnded, this, &ComObject::slotLinkEnded);
}

ComObject::~ComObject()
{
    qDebug().noquote() << QStringLiteral("ComObject::~ComObject");
    close();
    if (m_pThread && !m_bSharedThread) {
        qDebug().noquote() << QStringLiteral("ComObject::~ComObject: try stop m_pThread: 0x%1")
                                  .arg(quintptr(m_pThread), 0, 16);
        m_pThread->quit();
        m_pThread->wait();
        markTakeOver(m_pThread);
        qDebug().noquote() << QStringLiteral("ComObject::~ComObject: try delete m_pThread");
        delete m_pThread;
    }
    qDebug().noquote() << QStringLiteral("ComObject::~ComObject: finished");
}

bool ComObject::readSettings()
{
    if (m_strSettingsFile.isEmpty() || m_strKey.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ComObject::readSettings: strKey is empty");
        return false;
    }
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    if (!settings.contains(QStringLiteral("DeviceType")))
        return false;
    const QString strType = settings.value(QStringLiteral("DeviceType")).toString();
    qDebug().noquote() << QStringLiteral("ComObject::readSettings: SET_CD_DEVICETYPE =") << strType;
    m_eDeviceType = deviceTypeFromText(strType);
    // Process and socket devices may leave the name empty: the program or endpoint is given elsewhere.
    if (!settings.contains(QStringLiteral("DeviceName")) && m_eDeviceType != DT_PROCESS && m_eDeviceType != DT_SOCKET)
        return false;

    m_strTitle = settings.value(QStringLiteral("Title")).toString();
    m_strDeviceName = settings.value(QStringLiteral("DeviceName")).toString();
    m_bBinaryMode = settings.value(QStringLiteral("BinaryMode"), false).toBool();
    m_bRunLengthEncodedMode = settings.value(QStringLiteral("RunLengthEncodedMode"), false).toBool();
    m_bLineMode = settings.value(QStringLiteral("LineMode"), false).toBool();
    m_bByteStuffingMode = settings.value(QStringLiteral("ByteStuffingMode"), false).toBool();
    qDebug().noquote() << QStringLiteral("ComObject::readSettings: m_bLineMode =")
                       << (m_bLineMode ? QStringLiteral("true") : QStringLiteral("false"));
    m_strMetaDataReceive = settings.value(QStringLiteral("MetaDataReceive")).toString();
    m_strLineDelimiterReceive = settings.value(QStringLiteral("LineDelimiterReceive")).toString();
    m_strLineDelimiterSend = settings.value(QStringLiteral("LineDelimiterSend")).toString();
    readFramingKeys(m_strLineDelimiterReceive, m_strLineDelimiterSend);
    if (m_eDeviceType == DT_PROCESS && !m_pErrorCollector) {
        m_pErrorCollector = std::make_unique<MessageCollector>();
        connect(m_pErrorCollector.get(), &MessageCollector::signalMessage, this, &ComObject::signalVMessage);
    }
    return true;
}

// The two delimiter keys hold the escape and frame bytes (byte stuffing) or the offset and size of the length
// field (run-length framing) in binary mode.
void ComObject::readFramingKeys(const QString& strReceive, const QString& strSend)
{
    if (m_bByteStuffingMode)
        m_strEscape = strReceive;
    if (m_bByteStuffingMode && strSend.size() == 4) {
        m_strFrameStart = strSend.left(2);
        m_strFrameEnd = strSend.right(2);
        m_ucEscape = hexByteOf(m_strEscape);
        m_ucFrameStart = hexByteOf(m_strFrameStart);
        m_ucFrameEnd = hexByteOf(m_strFrameEnd);
        m_strStuffedEscape = QStringLiteral("%1%1").arg(m_ucEscape, 2, 16, QLatin1Char('0')).toUpper();
        qDebug().noquote() << QStringLiteral("ComObject::readSettings: m_strStuffedEscape =") << m_strStuffedEscape;
    } else if (m_bRunLengthEncodedMode && !strSend.isEmpty()) {
        bool bOk = false;
        m_uRleOffset = strReceive.toUInt(&bOk, 10);
        if (!bOk)
            m_uRleOffset = 0;
        m_uRleLength = strSend.toInt(&bOk, 10);
        if (!bOk)
            m_uRleLength = 0;
        qDebug().noquote() << QStringLiteral("ComObject::readSettings: RLE-Mode: m_uRleOffset =") << m_uRleOffset
                           << QStringLiteral(", m_uRleLength =") << m_uRleLength;
    }
}

QString ComObject::getErrorString() const
{
    return m_pThread ? m_pThread->getErrorString() : m_strError;
}

bool ComObject::open(const QString& strKey)
{
    m_bScriptMetadataLogged = false;
    if (!m_pThread)
        return false;
    if (m_bIsOpen) {
        qDebug().noquote() << QStringLiteral("ComObject::open: ") + strKey + QStringLiteral(" already opened");
        return false;
    }
    if (m_bSharedThread) {
        m_bIsOpen = true;
        qDebug().noquote() << QStringLiteral("ComObject::open: ") + strKey;
        return true;
    }
    if (m_pThread->open(strKey)) {
        m_strKey = strKey;
        m_bIsOpen = true;
        qDebug().noquote() << QStringLiteral("ComObject::open: ") + strKey;
        return true;
    }
    qDebug().noquote() << QStringLiteral("ComObject::open: failure on open ") + strKey;
    m_strError = m_pThread->getErrorString();
    m_pThread->close();
    delete m_pThread;
    m_pThread = nullptr;
    return false;
}

void ComObject::close()
{
    // A last line whose end is still in the link goes with it (a stop left it unfinished): counted, as a cut is.
    const QString strWhy = QStringLiteral("the device closed");
    dropUnframed(m_strTitle, strWhy);
    if (m_pErrorCollector)
        m_pErrorCollector->dropUnframed(m_strTitle, strWhy);
    if (!ownsRunningThread())
        return;
    qDebug().noquote() << QStringLiteral("ComObject::close: try to close ReadThread") << m_strKey;
    m_pThread->close();
    m_bIsOpen = false;
    qDebug().noquote() << QStringLiteral("ComObject::close: ReadThread closed") << m_strKey;
}

bool ComObject::ownsRunningThread() const
{
    return m_pThread && m_bIsOpen && !m_bSharedThread;
}

void ComObject::clearReceived()
{
    clearRxBuffer();
    if (m_pErrorCollector)
        m_pErrorCollector->clearRxBuffer();
}

void ComObject::slotPeerChanged()
{
    dropUnframed(m_strTitle);
    if (m_pErrorCollector)
        m_pErrorCollector->dropUnframed(m_strTitle);
    // Decoders further on (DLT) learn it too, in order with the data: they settle what the old stream left.
    Message mEnd(m_strTitle, QString(), QDateTime::currentDateTime(), QByteArray(), QString());
    mEnd.m_bStreamEnd = true;
    Q_EMIT signalVMessage(mEnd);
}

// Nothing follows what the link delivered: a last line without its end, or the bytes of a character the link
// never finished, leave now rather than wait for a stop.
void ComObject::slotLinkEnded()
{
    flushRest();
    if (m_pErrorCollector)
        m_pErrorCollector->flushRest();
}

void ComObject::startDevice()
{
    clearReceived();
    if (ownsRunningThread())
        m_pThread->startDevice();
}

void ComObject::stopDevice()
{
    if (!ownsRunningThread())
        return;
    // A last line without its end stays unfinished: the link is open and its end may still come, and a record cut
    // at the stop would be a broken one. A program whose output has ended has had it flushed (slotLinkEnded).
    m_pThread->stopDevice();
}

void ComObject::startSimulation()
{
    if (ownsRunningThread())
        m_pThread->startSimulation();
}

void ComObject::stopSimulation()
{
    if (ownsRunningThread())
        m_pThread->stopSimulation();
}

void ComObject::startRead()
{
    if (ownsRunningThread())
        m_pThread->startRead();
}

void ComObject::stopRead()
{
    if (ownsRunningThread())
        m_pThread->stopRead();
}

void ComObject::pause()
{
    if (ownsRunningThread())
        m_pThread->pause();
}

void ComObject::sendCommand(const Message& mMsg)
{
    const QString strValue =
        mMsg.findParameter(QStringLiteral(","), QStringLiteral("setBinMode=.*"), QStringLiteral("setBinMode="));
    if (!strValue.isEmpty()) {
        bool bOk = false;
        const int iValue = strValue.toInt(&bOk, 10);
        m_bBinaryMode = bOk && iValue != 0;
    }
    if (m_pThread)
        m_pThread->slotSendCommand(mMsg);
}

namespace {

// Line mode: the delimiter is framing, not text, and goes out one byte per character (Latin-1), while the text
// before it goes out as UTF-8. A delimiter of ASCII characters reads the same either way and stays with the
// text; any other makes the message bytes, so that it cannot go out encoded with the text.
void appendLineDelimiter(Message& msg, const QString& strDelimiter)
{
    if (!msg.m_strPayload.isEmpty()) {
        const bool bAscii =
            std::all_of(strDelimiter.cbegin(), strDelimiter.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (bAscii) {
            msg.m_strPayload += strDelimiter;
            return;
        }
        msg.m_baPayload = msg.m_strPayload.toUtf8();
        msg.m_strPayload.clear();
    } else if (msg.m_baPayload.isEmpty()) {
        return;
    }
    msg.m_baPayload += strDelimiter.toLatin1();
}

} // namespace

void ComObject::sendMessage(const Message& mMsg)
{
    if (!m_pThread || !m_bIsOpen)
        return;
    Message msg = mMsg;
    if (m_bBinaryMode) {
        if (!frameBinary(msg))
            return;
    } else if (m_bLineMode && !m_strLineDelimiterSend.isEmpty()) {
        appendLineDelimiter(msg, m_strLineDelimiterSend);
    }
    m_pThread->slotSendMessage(msg);
}

// Binary mode: hex text becomes bytes, then the run-length prefix and the byte stuffing are applied. False
// (with a log line) for a message that cannot be sent.
bool ComObject::frameBinary(Message& msg) const
{
    if (!msg.m_strPayload.isEmpty()) {
        QByteArray baBytes;
        if (!decodeStrictHex(msg.m_strPayload, baBytes)) {
            qWarning().noquote() << QStringLiteral("ComObject::sendMessage: %1: text is not an even number of "
                                                   "hexadecimal digits, not sent: %2")
                                        .arg(m_strKey, msg.m_strPayload.left(kQuotedLength));
            return false;
        }
        msg.m_baPayload = baBytes;
        msg.m_strPayload.clear();
    }
    if (msg.m_baPayload.isEmpty()) {
        qWarning().noquote() << QStringLiteral("ComObject::sendMessage: %1: empty payload, not sent").arg(m_strKey);
        return false;
    }
    char prefix[2] = {0, 0};
    if (m_bRunLengthEncodedMode) {
        const qsizetype iSize = msg.m_baPayload.size();
        if (iSize > kMaxRunLengthPayload) {
            qWarning().noquote() << QStringLiteral("ComObject::sendMessage: %1: payload of %2 bytes does not fit "
                                                   "a 16-bit length prefix, not sent")
                                        .arg(m_strKey)
                                        .arg(iSize);
            return false;
        }
        prefix[0] = char((iSize >> 8) & 0xFF);
        prefix[1] = char(iSize & 0xFF);
        if (!m_bByteStuffingMode)
            msg.m_baPayload.prepend(prefix, 2);
    }
    if (m_bByteStuffingMode) {
        // Written through a pointer into the largest size the frame can take, then cut to what it took: this runs
        // for every telegram of a saturated link.
        const QByteArrayView prefixView(prefix, m_bRunLengthEncodedMode ? 2 : 0);
        QByteArray baStuffed(2 * (prefixView.size() + msg.m_baPayload.size()) + 2, Qt::Uninitialized);
        char* pOut = baStuffed.data();
        *pOut++ = char(m_ucFrameStart);
        const auto stuff = [this, &pOut](QByteArrayView bytes) {
            for (const char c : bytes) {
                const auto b = quint8(c);
                if (b == m_ucEscape) {
                    *pOut++ = char(m_ucEscape);
                    *pOut++ = '\0';
                } else if (b >= m_ucFrameStart && b <= m_ucFrameEnd) {
                    *pOut++ = char(m_ucEscape);
                    *pOut++ = char(quint8(b - m_ucEscape));
                } else {
                    *pOut++ = c;
                }
            }
        };
        stuff(prefixView);
        stuff(msg.m_baPayload);
        *pOut++ = char(m_ucFrameEnd);
        baStuffed.truncate(pOut - baStuffed.constData());
        msg.m_baPayload = baStuffed;
        msg.m_bSelfDelimited = true;
    }
    return true;
}

namespace {

// Whether strPrefix + strMetadata begins with "script", without joining them.
bool beginsWithScript(const QString& strPrefix, const QString& strMetadata)
{
    static const QLatin1String s_strScript("script");
    const qsizetype n = qMin(strPrefix.size(), s_strScript.size());
    if (QStringView(strPrefix).left(n) != QLatin1String(s_strScript.data(), n))
        return false;
    return QStringView(strMetadata).startsWith(QLatin1String(s_strScript.data() + n, s_strScript.size() - n));
}

} // namespace

void ComObject::receiveMessage(const Message& mMsg)
{
    // Metadata beginning with "script" asks a script to run code. Link data (a replayed recording's metadata,
    // the receive prefix) must never do that: it enters the scene without metadata.
    if (beginsWithScript(m_strMetaDataReceive, mMsg.m_strMetadata)) {
        if (!m_bScriptMetadataLogged) {
            m_bScriptMetadataLogged = true;
            qWarning().noquote() << QStringLiteral("ComObject::receiveMessage: %1: received metadata \"%2\" "
                                                   "dropped, link data cannot address scripts")
                                        .arg(m_strTitle, m_strMetaDataReceive + mMsg.m_strMetadata);
        }
        Message mPlain = mMsg;
        mPlain.m_strMetadata.clear();
        if (mPlain.m_bRaw)
            Q_EMIT signalMessage(mPlain);
        else
            collect(m_strTitle, mPlain, QString());
        return;
    }
    // Raw blocks (audio samples) are not a byte stream and pass unframed.
    if (mMsg.m_bRaw) {
        Q_EMIT signalMessage(mMsg);
        return;
    }
    if (m_pErrorCollector && mMsg.m_strMetadata == QLatin1String("stderr")) {
        // The settings, and "setBinMode=" since, are those of this object.
        m_pErrorCollector->copyFramingOf(*this);
        m_pErrorCollector->collect(m_strTitle, mMsg, m_strMetaDataReceive);
        return;
    }
    collect(m_strTitle, mMsg, m_strMetaDataReceive);
}
