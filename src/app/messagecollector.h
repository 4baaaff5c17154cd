// Cuts a link's stream of received chunks back into messages: lines at a delimiter, frames between stuffed
// markers or of a given length, or every chunk as it came.
#pragma once

#include "app/message.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QTimer>

#include <functional>

// Cuts the stream of received chunks back into messages. Line mode cuts text at the receive delimiter (a
// regular expression), carriage returns and line feeds and flushes an unterminated rest after 333 ms of
// silence; binary mode works on the upper-case hex text of the bytes and cuts frames between start and end
// bytes (byte stuffing) or frames that carry their own length; without framing every chunk is one message.
// The bytes of an unfinished UTF-8 character wait for the rest of it however long the pause; only the link's
// end lets them go as they are.
//
// The owner writes the mode and delimiter members directly after reading its own settings and connects
// signalMessage. Everything runs in the owner's thread.
class MessageCollector : public QObject
{
    Q_OBJECT

public:
    MessageCollector();
    ~MessageCollector() override;

    // The silence after which an unterminated rest is flushed as a line of its own.
    static inline int s_iDelimiterTimeoutMs = 333;

    // Frames one received message. Every message emitted by this call carries strSource as its source, the time
    // of framing and strMetadataPrefix followed by the received message's metadata.
    void collect(const QString& strSource, const Message& mMsg, const QString& strMetadataPrefix);
    // Emits one message with the current time: source, text and the prefix in front of the metadata.
    void emitMessage(const QString& strSource, const QString& strText, const QString& strMetadata,
                     const QString& strMetadataPrefix);
    // Forgets everything that waits for the end of its line or frame and stops the delimiter time-out. Use this
    // rather than clearing m_strRxBuffer alone: the line framing also keeps undecoded bytes.
    void clearRxBuffer();
    // The link's peer has changed (a connection ended or another was taken): what waits for the end of its line
    // or frame came from the old peer and must not be joined to the new one's data. Drops it like
    // clearRxBuffer, with a log line giving its size and strWhy; returns that size in bytes.
    qsizetype dropUnframed(const QString& strSource, const QString& strWhy = QStringLiteral("the link's peer changed"));
    // The link has ended or the device stops: a line that waits for its end leaves now, as the time-out would let
    // it, and so does a character whose other bytes will never come (as it is, a replacement character), also
    // when the chunks pass unframed. Unfinished binary frames stay.
    void flushRest();
    // Bytes held that have not been emitted yet.
    qsizetype pendingBytes() const;
    // Takes the modes, delimiters and frame parameters of another collector (not what it holds), so that a second
    // stream of the same link is framed the same way on its own.
    void copyFramingOf(const MessageCollector& other);

Q_SIGNALS:
    void signalMessage(const Message& mMsg);

public Q_SLOTS:
    void slotDelimiterTimeout();

public:
    QString m_strRxBuffer;  // received and not yet emitted (text, or hex text in binary mode)
    bool m_bBinaryMode = false;
    bool m_bRunLengthEncodedMode = false;
    bool m_bLineMode = false;
    bool m_bByteStuffingMode = false;
    QRegularExpression m_reLineDelimiterReceive;  // "(delimiter)+", rebuilt when the delimiter text changes
    QTimer m_timerDelimiter;
    int m_iDelimiterTimerState = 0;  // 0 idle, 1 running, 2 expired
    QString m_strLineDelimiterReceive;
    QString m_strLineDelimiterSend;  // for the owner's send framing
    QString m_strEscape;
    QString m_strFrameStart;  // two hex digits
    QString m_strFrameEnd;    // two hex digits
    QString m_strStuffedEscape;
    quint8 m_ucEscape = 0;
    quint8 m_ucFrameStart = 0;  // owner's send framing
    quint8 m_ucFrameEnd = 0;    // owner's send framing
    quint32 m_uRleOffset = 0;   // bytes in front of the length field
    qint32 m_uRleLength = 0;    // bytes of the length field; negative: least significant byte first
    QString m_strLastSource;
    // Whether the link has delivered data that has not reached this collector yet (it waits between the
    // threads). Such data is no silence: the delimiter time-out does not cut a line while it waits.
    std::function<bool()> m_fnDataOnTheWay;

private:
    struct Framing;

    void emitFramed(Framing& framing, const QString& strText);

    QString chunkText(const Message& mMsg);
    QByteArray chunkBytes(const Message& mMsg);
    QString decodeUtf8(const QByteArray& baBytes);
    QString takeUtf8Pending();

    void updateDelimiter();
    void moveRestToBytes();
    void moveRestToText();
    void decodeRestAhead(qsizetype iAtLeast);
    QString takeRestWith(const char* p, qsizetype n);
    const char* nextLineEnd(const char* p, const char* pEnd, const char** ppEndOfLineEnd) const;
    qsizetype delimiterAcross(const QByteArray& baRest, const QByteArray& baChunk) const;
    void frameLinesBytes(Framing& framing, const QByteArray& baChunk);
    void frameLinesText(Framing& framing, const QString& strChunk);
    void finishLines(Framing& framing);
    void emitLine(Framing& framing, const QString& strLine, bool bInPortions);
    bool emitPortion(Framing& framing);
    qsizetype restSize() const;
    bool cutRunLengthLines(QString& strBuffer) const;

    void frameStream(Framing& framing, const Message& mMsg);
    QString takeStreamWork(const Message& mMsg);
    void keepStreamRest(QString strWork, qsizetype iRest);
    qsizetype cutStuffedFrames(Framing& framing, const QString& strWork);
    void boundOpenFrame();
    qsizetype cutRunLengthFrames(Framing& framing, const QString& strWork);
    void moveFrameRestToHex();
    void frameStuffedBytes(Framing& framing, const QByteArray& baChunk, char cStart, char cEnd);
    qsizetype cutStuffedBytes(Framing& framing, const char* p, qsizetype n, qsizetype iScanned, char cStart,
                              char cEnd);
    void boundOpenByteFrame();

    // Line framing of a receive delimiter that is plain text: done on the bytes, before decoding. A long rest is
    // decoded as it grows: m_strRxHead holds its start decoded, m_baRxRest what follows.
    QString m_strRxHead;
    QByteArray m_baRxRest;
    // The line that waits has not ended within the bound: it leaves in portions until it ends.
    bool m_bLineInPortions = false;
    // The start of a UTF-8 character whose other bytes have not arrived yet.
    QByteArray m_baUtf8Pending;
    // Set while the link's end flushes: only then does an unfinished character leave as it is. A time-out, however
    // many pass, leaves it waiting for its other bytes (a program's output reaches a pipe in blocks cut at any
    // byte, seconds apart).
    bool m_bLinkEnds = false;
    QString m_strParsedDelimiter;
    bool m_bDelimiterParsed = false;
    bool m_bDelimiterIsLiteral = false;
    QByteArray m_baDelimiterLiteral;
    // Byte stuffing: no end marker lies in front of this position of m_strRxBuffer (saves rescanning a long
    // frame that arrives in many small chunks).
    qsizetype m_iStuffingScanned = 0;
    // Binary frames: the rest and the new chunk are put together here; kept, so that its capacity is reused.
    QString m_strWork;
    // Byte stuffing while everything that waits came as bytes: the bytes of an unfinished frame (m_strRxBuffer
    // is empty then), how many of them are known to hold no end marker, and the reused joining buffer.
    QByteArray m_baFrameRest;
    qsizetype m_iFrameRestScanned = 0;
    QByteArray m_baFrameWork;
};
