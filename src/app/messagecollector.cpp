// The receive framing's front: where a received message, the time-out and the link's end enter, and what is
// held between calls. Lines, frames and the decoding of chunks each have a file of their own.
#include "app/messagecollector.h"

#include "app/messagecollector_common.h"

#include <QDebug>

using namespace MessageCollectorShared;

MessageCollector::MessageCollector()
    : m_timerDelimiter(this)
{
    m_timerDelimiter.setSingleShot(true);
    // A coarse timer may fire up to 5 % early, which would cut a line that is still arriving.
    m_timerDelimiter.setTimerType(Qt::PreciseTimer);
    connect(&m_timerDelimiter, &QTimer::timeout, this, &MessageCollector::slotDelimiterTimeout);
}

MessageCollector::~MessageCollector() = default;

void MessageCollector::emitMessage(const QString& strSource, const QString& strText, const QString& strMetadata,
                                   const QString& strMetadataPrefix)
{
    Framing framing(strSource, strMetadataPrefix.isEmpty() ? strMetadata : strMetadataPrefix + strMetadata);
    emitFramed(framing, strText);
}

void MessageCollector::emitFramed(Framing& framing, const QString& strText)
{
    if (!framing.bStarted) {
        framing.msg = Message(framing.strSource, QString(), QDateTime::currentDateTime(), strText, framing.strMetadata);
        framing.bStarted = true;
    } else {
        framing.msg.m_strPayload = strText;
    }
    Q_EMIT signalMessage(framing.msg);
}

void MessageCollector::clearRxBuffer()
{
    m_strRxBuffer.clear();
    m_strRxHead.clear();
    m_baRxRest.clear();
    m_baUtf8Pending.clear();
    m_iStuffingScanned = 0;
    m_baFrameRest.clear();
    m_iFrameRestScanned = 0;
    m_timerDelimiter.stop();
    m_iDelimiterTimerState = 0;
    m_bLineInPortions = false;
    m_bLinkEnds = false;
}

qsizetype MessageCollector::pendingBytes() const
{
    // In binary mode the buffer holds two hex digits per byte.
    const qsizetype iBuffered = m_bBinaryMode ? m_strRxBuffer.size() / 2 : utf8Size(m_strRxBuffer);
    return iBuffered + utf8Size(m_strRxHead) + m_baRxRest.size() + m_baUtf8Pending.size() + m_baFrameRest.size();
}

qsizetype MessageCollector::dropUnframed(const QString& strSource, const QString& strWhy)
{
    const qsizetype iBytes = pendingBytes();
    if (iBytes > 0) {
        qInfo().noquote() << QStringLiteral("MessageCollector::dropUnframed: %1: %2, %3 byte(s) of an unfinished "
                                            "line or frame dropped")
                                 .arg(strSource, strWhy)
                                 .arg(iBytes);
    }
    clearRxBuffer();
    return iBytes;
}

void MessageCollector::flushRest()
{
    if (m_bLineMode && !m_strLineDelimiterReceive.isEmpty()) {
        // A rest of hex text may be half a byte, which counts as no byte.
        if (pendingBytes() == 0 && restSize() == 0)
            return;
        m_iDelimiterTimerState = 2;
    } else {
        // Chunks that pass unframed hold back nothing but an unfinished character; frames wait for their end.
        const bool bFrames = !m_bLineMode
                             && (m_bRunLengthEncodedMode
                                 || (m_bByteStuffingMode && !m_strFrameStart.isEmpty() && !m_strFrameEnd.isEmpty()));
        if (bFrames || m_baUtf8Pending.isEmpty())
            return;
    }
    m_bLinkEnds = true;
    collect(m_strLastSource, Message(), QString());
    m_bLinkEnds = false;
}

void MessageCollector::copyFramingOf(const MessageCollector& other)
{
    m_bBinaryMode = other.m_bBinaryMode;
    m_bRunLengthEncodedMode = other.m_bRunLengthEncodedMode;
    m_bLineMode = other.m_bLineMode;
    m_bByteStuffingMode = other.m_bByteStuffingMode;
    m_strLineDelimiterReceive = other.m_strLineDelimiterReceive;
    m_strLineDelimiterSend = other.m_strLineDelimiterSend;
    m_strEscape = other.m_strEscape;
    m_strFrameStart = other.m_strFrameStart;
    m_strFrameEnd = other.m_strFrameEnd;
    m_strStuffedEscape = other.m_strStuffedEscape;
    m_ucEscape = other.m_ucEscape;
    m_ucFrameStart = other.m_ucFrameStart;
    m_ucFrameEnd = other.m_ucFrameEnd;
    m_uRleOffset = other.m_uRleOffset;
    m_uRleLength = other.m_uRleLength;
}

void MessageCollector::slotDelimiterTimeout()
{
    // The line may go on in what is on its way: the time-out counts from the last data the link delivered, not
    // from the last this collector has seen. Once that data is collected, the time-out starts anew anyway.
    if (m_fnDataOnTheWay && m_fnDataOnTheWay()) {
        m_timerDelimiter.start(s_iDelimiterTimeoutMs);
        return;
    }
    m_iDelimiterTimerState = 2;
    collect(m_strLastSource, Message(), QString());
}

void MessageCollector::collect(const QString& strSource, const Message& mMsg, const QString& strMetadataPrefix)
{
    m_strLastSource = strSource;
    const bool bHasData =
        !mMsg.m_strPayload.isEmpty() || !mMsg.m_baPayload.isEmpty() || !mMsg.m_strMetadata.isEmpty();
    if (m_iDelimiterTimerState == 1 && bHasData) {
        m_timerDelimiter.stop();
        m_iDelimiterTimerState = 0;
    }
    Framing framing(strSource,
                    strMetadataPrefix.isEmpty() ? mMsg.m_strMetadata : strMetadataPrefix + mMsg.m_strMetadata);

    if (!m_bLineMode) {
        frameStream(framing, mMsg);
        return;
    }
    moveFrameRestToHex();
    if (m_strLineDelimiterReceive.isEmpty()) {
        emitFramed(framing, chunkText(mMsg));
        return;
    }
    updateDelimiter();
    if (m_bDelimiterIsLiteral && !m_bRunLengthEncodedMode) {
        moveRestToBytes();
        frameLinesBytes(framing, chunkBytes(mMsg));
    } else {
        moveRestToText();
        frameLinesText(framing, chunkText(mMsg));
    }
}
