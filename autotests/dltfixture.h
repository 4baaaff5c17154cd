#pragma once

#include "translation/dltstreambuffer.h"
#include "translation/dlttext.h"
#include "translation/nonverboseplugin.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <dlt/dlt_common.h>

#include <algorithm>
#include <cstring>
#include <functional>

// DLT test data: link bytes taken from .dlt files with libdlt's file functions (storage headers dropped), and
// messages built by hand, field by field, as the DLT protocol lays them out.
namespace dltfixture {

inline QString dataFile(const QString& strName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dlt/") + strName;
}

// The bytes of a data file; empty where it cannot be read.
inline QByteArray dataBytes(const QString& strName)
{
    QFile file(dataFile(strName));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// One entry per message of the file: its bytes from the standard header on.
inline QList<QByteArray> linkMessagesOf(const QString& strFile)
{
    QList<QByteArray> lMessages;
    DltFile file;
    dlt_file_init(&file, 0);
    if (dlt_file_open(&file, strFile.toLocal8Bit().constData(), 0) == DLT_RETURN_OK) {
        while (dlt_file_read(&file, 0) >= DLT_RETURN_OK) {
        }
        for (int i = 0; i < file.counter; ++i) {
            if (dlt_file_message(&file, i, 0) < DLT_RETURN_OK)
                break;
            QByteArray ba(reinterpret_cast<const char*>(file.msg.headerbuffer) + sizeof(DltStorageHeader),
                          file.msg.headersize - int(sizeof(DltStorageHeader)));
            ba.append(reinterpret_cast<const char*>(file.msg.databuffer), file.msg.datasize);
            lMessages.append(ba);
        }
    }
    dlt_file_free(&file, 0);
    return lMessages;
}

// Runs the test writer (libdlt's file writer) in strMode into strFile, with the recording whose messages it
// carries where the mode asks for one; false when it fails.
inline bool writeWithLibdlt(const QString& strMode, const QString& strFile, const QString& strInner = QString())
{
#ifdef VORANTIS_DLTWRITER
    QProcess writer;
    QStringList lArguments{strMode, strFile};
    if (!strInner.isEmpty())
        lArguments.append(strInner);
    writer.start(QStringLiteral(VORANTIS_DLTWRITER), lArguments);
    return writer.waitForFinished(30000) && writer.exitStatus() == QProcess::NormalExit && writer.exitCode() == 0;
#else
    Q_UNUSED(strMode);
    Q_UNUSED(strFile);
    Q_UNUSED(strInner);
    return false;
#endif
}

// The messages of a recording as a link carries them: each behind a serial header ("serial"), behind its storage
// header as recorded ("storage", a recording sent as bytes), or bare ("none").
inline QList<QByteArray> framedMessagesOf(const QString& strFile, const QString& strHeaders)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray baRecording = file.readAll();
    constexpr qsizetype kStorage = qsizetype(sizeof(DltStorageHeader));
    QList<QByteArray> lFramed;
    qsizetype iPos = 0;
    for (const QByteArray& baMessage : linkMessagesOf(strFile)) {
        if (baRecording.mid(iPos + kStorage, baMessage.size()) != baMessage)
            return {};
        const QByteArray baPrefix = strHeaders == QLatin1String("storage")  ? baRecording.mid(iPos, kStorage)
                                    : strHeaders == QLatin1String("serial") ? QByteArray("DLS\x01", 4)
                                                                            : QByteArray();
        lFramed.append(baPrefix + baMessage);
        iPos += kStorage + baMessage.size();
    }
    return lFramed;
}

inline QByteArray linkBytesOf(const QString& strFile)
{
    QByteArray ba;
    for (const QByteArray& baMessage : linkMessagesOf(strFile))
        ba += baMessage;
    return ba;
}

struct Header
{
    quint8 uMcnt = 0;
    QByteArray baEcu;        // WEID when not empty
    qint64 iSessionId = -1;  // WSID when not negative
    qint64 iTimestamp = -1;  // WTMS when not negative
    bool bExtended = true;   // UEH
    quint8 uMsin = 0x41;     // verbose log info
    quint8 uNoar = 0;
    QByteArray baApid = "APP";
    QByteArray baCtid = "CON";
    bool bBigEndian = false; // MSBF
    int iVersion = 1;
};

inline void appendId(QByteArray* pba, const QByteArray& baId)
{
    QByteArray ba = baId.left(4);
    ba.append(QByteArray(4 - ba.size(), '\0'));
    pba->append(ba);
}

inline void appendBe32(QByteArray* pba, quint32 u)
{
    const quint32 uBe = qToBigEndian(u);
    pba->append(reinterpret_cast<const char*>(&uBe), 4);
}

inline QByteArray message(const Header& h, const QByteArray& baPayload)
{
    quint8 uHtyp = quint8(h.iVersion << 5);
    QByteArray baExtra;
    if (!h.baEcu.isEmpty()) {
        uHtyp |= DLT_HTYP_WEID;
        appendId(&baExtra, h.baEcu);
    }
    if (h.iSessionId >= 0) {
        uHtyp |= DLT_HTYP_WSID;
        appendBe32(&baExtra, quint32(h.iSessionId));
    }
    if (h.iTimestamp >= 0) {
        uHtyp |= DLT_HTYP_WTMS;
        appendBe32(&baExtra, quint32(h.iTimestamp));
    }
    if (h.bExtended) {
        uHtyp |= DLT_HTYP_UEH;
        baExtra.append(char(h.uMsin));
        baExtra.append(char(h.uNoar));
        appendId(&baExtra, h.baApid);
        appendId(&baExtra, h.baCtid);
    }
    if (h.bBigEndian)
        uHtyp |= DLT_HTYP_MSBF;
    const quint16 uLength = quint16(4 + baExtra.size() + baPayload.size());
    QByteArray ba;
    ba.append(char(uHtyp));
    ba.append(char(h.uMcnt));
    ba.append(char(uLength >> 8));
    ba.append(char(uLength & 0xFF));
    return ba + baExtra + baPayload;
}

// A value in the payload's byte order.
template <typename T>
QByteArray value(T v, bool bBigEndian = false)
{
    QByteArray ba(sizeof(T), '\0');
    std::memcpy(ba.data(), &v, sizeof(T));
    if (bBigEndian)
        std::reverse(ba.begin(), ba.end());
    return ba;
}

// Verbose argument: type info then body.
inline QByteArray argument(quint32 uTypeInfo, const QByteArray& baBody, bool bBigEndian = false)
{
    return value<quint32>(uTypeInfo, bBigEndian) + baBody;
}

inline QByteArray stringBody(const QByteArray& baText, bool bTerminated = true, bool bBigEndian = false)
{
    const QByteArray baData = bTerminated ? baText + QByteArray(1, '\0') : baText;
    return value<quint16>(quint16(baData.size()), bBigEndian) + baData;
}

// iCount messages such as a gateway's message carries: logged under "ECU1" by session 0x2B11 of application "WRIT"
// on a clock of their own from 2,000,000 (0.1 ms), the j-th a string of fnTextSize(j) times the j-th letter.
inline QByteArray carriedMessages(int iCount, const std::function<int(int)>& fnTextSize)
{
    QByteArray baCarried;
    for (int j = 0; j < iCount; ++j) {
        Header carried;
        carried.uMcnt = quint8(j);
        carried.baEcu = "ECU1";
        carried.iSessionId = 0x2B11;
        carried.iTimestamp = 2000000 + j * 53;
        carried.baApid = "WRIT";
        carried.uNoar = 1;
        const QByteArray baText(fnTextSize(j), char('a' + j));
        baCarried += message(carried, argument(DLT_TYPE_INFO_STRG, stringBody(baText)));
    }
    return baCarried;
}

// Texts of every message cut from bytes fed as the given chunks, the stream ending after the last.
inline QStringList textsOf(const QList<QByteArray>& lChunks, const NonverbosePlugin* pPlugin = nullptr,
                           qsizetype* piDroppedBytes = nullptr)
{
    QStringList lTexts;
    DltStreamBuffer buffer;
    DltText text;
    DltMessage msg;
    dlt_message_init(&msg, 0);
    for (const QByteArray& baChunk : lChunks) {
        buffer.append(baChunk);
        while (buffer.nextMessage(&msg))
            lTexts.append(text.text(msg, pPlugin));
    }
    buffer.endStream();
    while (buffer.nextMessage(&msg))
        lTexts.append(text.text(msg, pPlugin));
    dlt_message_free(&msg, 0);
    if (piDroppedBytes)
        *piDroppedBytes = buffer.droppedBytes();
    return lTexts;
}

// Appends the bytes (from the standard header on) of every message the buffer has complete.
inline void takeMessages(DltStreamBuffer* pBuffer, DltMessage* pMsg, QList<QByteArray>* plMessages)
{
    while (pBuffer->nextMessage(pMsg)) {
        QByteArray ba(reinterpret_cast<const char*>(pMsg->headerbuffer) + sizeof(DltStorageHeader),
                      pMsg->headersize - int(sizeof(DltStorageHeader)));
        ba.append(reinterpret_cast<const char*>(pMsg->databuffer), pMsg->datasize);
        plMessages->append(ba);
    }
}

// The bytes cut into chunks of iChunk bytes, the last one shorter, as a link may deliver them.
inline QList<QByteArray> chunksOf(const QByteArray& baBytes, qsizetype iChunk)
{
    QList<QByteArray> lChunks;
    for (qsizetype i = 0; i < baBytes.size(); i += iChunk)
        lChunks.append(baBytes.mid(i, iChunk));
    return lChunks;
}

// The bytes of every message cut from bytes fed as the given chunks, each taken from as it comes, the stream
// ending after the last, as a link delivers them.
inline QList<QByteArray> messagesOf(const QList<QByteArray>& lChunks, qsizetype* piDroppedBytes = nullptr)
{
    QList<QByteArray> lMessages;
    DltStreamBuffer buffer;
    DltMessage msg;
    dlt_message_init(&msg, 0);
    for (const QByteArray& baChunk : lChunks) {
        buffer.append(baChunk);
        takeMessages(&buffer, &msg, &lMessages);
    }
    buffer.endStream();
    takeMessages(&buffer, &msg, &lMessages);
    dlt_message_free(&msg, 0);
    if (piDroppedBytes)
        *piDroppedBytes = buffer.droppedBytes();
    return lMessages;
}

// The bytes of every message cut from baBytes, the stream ending behind them before any is taken: what the texts
// are made of, for tests that decode many streams.
inline QList<QByteArray> messagesOf(const QByteArray& baBytes)
{
    QList<QByteArray> lMessages;
    DltStreamBuffer buffer;
    DltMessage msg;
    dlt_message_init(&msg, 0);
    buffer.append(baBytes);
    buffer.endStream();
    takeMessages(&buffer, &msg, &lMessages);
    dlt_message_free(&msg, 0);
    return lMessages;
}

inline QStringList textsOf(const QByteArray& baBytes, const NonverbosePlugin* pPlugin = nullptr)
{
    return textsOf(QList<QByteArray>{baBytes}, pPlugin);
}


// A recording of the messages (each from its standard header on), each behind a storage header stored at
// uSeconds, as a file holds them.
inline QByteArray recordingOf(const QList<QByteArray>& lMessages, quint32 uSeconds = 1765000000)
{
    QByteArray baRecording;
    for (const QByteArray& baMessage : lMessages) {
        const bool bEcu = (quint8(baMessage.at(0)) & DLT_HTYP_WEID) && baMessage.size() >= 8;
        baRecording += QByteArray("DLT\x01", 4) + value<quint32>(uSeconds) + value<quint32>(0)
                       + (bEcu ? baMessage.mid(4, 4) : QByteArray(4, '\0')) + baMessage;
    }
    return baRecording;
}

// Where our texts of the non-verbose messages of a recording differ from what "dlt-convert -a" shows of it (empty:
// nowhere): time stamp, counter, ECU id, message id and the first 40 payload bytes of each, message for message.
inline QString differenceFromDltConvert(const QString& strFile, const QStringList& lOurs)
{
    QProcess convert;
    convert.start(QStringLiteral("dlt-convert"), {QStringLiteral("-a"), strFile});
    if (!convert.waitForFinished(30000))
        return QStringLiteral("dlt-convert did not finish");
    const QStringList lConverted =
        QString::fromLatin1(convert.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lConverted.size() != lOurs.size())
        return QStringLiteral("dlt-convert shows %1 messages, we %2").arg(lConverted.size()).arg(lOurs.size());
    // Theirs: index, date, time, timestamp, counter, ECU id, ..., "[id," payload; ours: date, time, timestamp,
    // counter, ECU id, ..., "[id]" characters "|" payload.
    static const QRegularExpression reTheirs(QStringLiteral("^\\d+ \\S+ \\S+ +(\\d+) (\\d+) (\\S+) .* \\[(\\d+), (.*)\\]$"));
    static const QRegularExpression reOurs(QStringLiteral("^\\S+ \\S+ (\\S+) (\\d+) (\\S+) .* \\[(\\d+)\\] .*\\|(.*)$"));
    for (qsizetype i = 0; i < lConverted.size(); ++i) {
        const QRegularExpressionMatch theirs = reTheirs.match(lConverted[i]);
        const QRegularExpressionMatch ours = reOurs.match(lOurs[i]);
        const bool bSame = theirs.hasMatch() && ours.hasMatch()
                           && ours.captured(1).remove(QLatin1Char('.')).toLongLong() == theirs.captured(1).toLongLong()
                           && ours.captured(2).toInt() == theirs.captured(2).toInt()
                           && ours.captured(3) == theirs.captured(3) && ours.captured(4) == theirs.captured(4)
                           && ours.captured(5).left(119) == theirs.captured(5).left(119);
        if (!bSame)
            return QStringLiteral("message %1:\n%2\n%3").arg(i).arg(lConverted[i], lOurs[i]);
    }
    return QString();
}

// Offset of the session id and of the time stamp in the message at p (-1: it carries none).
inline int sessionIdOffset(quint8 uHtyp)
{
    return (uHtyp & DLT_HTYP_WSID) ? 4 + ((uHtyp & DLT_HTYP_WEID) ? 4 : 0) : -1;
}

inline int timestampOffset(quint8 uHtyp)
{
    return (uHtyp & DLT_HTYP_WTMS) ? 4 + ((uHtyp & DLT_HTYP_WEID) ? 4 : 0) + ((uHtyp & DLT_HTYP_WSID) ? 4 : 0) : -1;
}

// The message (from its standard header on) with the session id and time stamp it carries set to the values given.
inline QByteArray withSessionAndTime(QByteArray baMessage, quint32 uSessionId, quint32 uTimestamp)
{
    const quint8 uHtyp = quint8(baMessage.at(0));
    if (const int iAt = sessionIdOffset(uHtyp); iAt > 0)
        baMessage.replace(iAt, 4, QByteArray().append(char(uSessionId >> 24)).append(char(uSessionId >> 16))
                                      .append(char(uSessionId >> 8)).append(char(uSessionId)));
    if (const int iAt = timestampOffset(uHtyp); iAt > 0)
        baMessage.replace(iAt, 4, QByteArray().append(char(uTimestamp >> 24)).append(char(uTimestamp >> 16))
                                      .append(char(uTimestamp >> 8)).append(char(uTimestamp)));
    return baMessage;
}

// The message without its ECU id, as an application that sends none writes it.
inline QByteArray withoutEcuId(QByteArray baMessage)
{
    if (!(baMessage.at(0) & DLT_HTYP_WEID))
        return baMessage;
    baMessage[0] = char(baMessage.at(0) & ~DLT_HTYP_WEID);
    baMessage.remove(4, 4);
    const quint16 uLength = quint16(baMessage.size());
    baMessage[2] = char(uLength >> 8);
    baMessage[3] = char(uLength & 0xFF);
    return baMessage;
}

// The libdlt writer's recordings, written once each for all tests of a program. What the carrier modes' messages
// carry are short messages of the writer, recorded one file after the other.
class WriterRecordings
{
public:
    // The recording in strMode; empty when writing fails.
    QString file(const QString& strMode)
    {
        const QString strFile = m_dir.filePath(strMode + QStringLiteral(".dlt"));
        if (QFileInfo::exists(strFile))
            return strFile;
        QString strInner;
        if (strMode.startsWith(QLatin1String("carrier-"))) {
            strInner = innerFile();
            if (strInner.isEmpty())
                return QString();
        }
        return writeWithLibdlt(strMode, strFile, strInner) ? strFile : QString();
    }

    // What the carriers carry: the short messages of the writer's other modes, one recording after the other;
    // empty when writing fails.
    QString innerFile()
    {
        const QString strInner = m_dir.filePath(QStringLiteral("inner.dlt"));
        if (QFileInfo::exists(strInner))
            return strInner;
        QByteArray baInner;
        for (const QString& strPart : {QStringLiteral("verbose"), QStringLiteral("named"), QStringLiteral("nonverbose")}) {
            QFile part(file(strPart));
            if (!part.open(QIODevice::ReadOnly))
                return QString();
            baInner += part.readAll();
        }
        baInner = withFixedSessionAndTimes(baInner);
        QFile inner(strInner);
        if (!inner.open(QIODevice::WriteOnly) || inner.write(baInner) != baInner.size())
            return QString();
        return strInner;
    }

private:
    // The records of a recording with the session id, the time stamps and the storage times set, so that what the
    // carriers carry is the same on every run.
    static QByteArray withFixedSessionAndTimes(const QByteArray& baRecording)
    {
        constexpr qsizetype kStorage = qsizetype(sizeof(DltStorageHeader));
        QByteArray baFixed;
        for (qsizetype iPos = 0; iPos + kStorage + 4 <= baRecording.size();) {
            const qsizetype iLength = qsizetype(quint8(baRecording.at(iPos + kStorage + 2))) << 8
                                      | quint8(baRecording.at(iPos + kStorage + 3));
            if (iPos + kStorage + iLength > baRecording.size())
                break;
            const quint32 uIndex = quint32(baFixed.size());
            baFixed += baRecording.mid(iPos, 4) + value<quint32>(1765000000) + value<quint32>(uIndex % 1000000)
                       + baRecording.mid(iPos + 12, 4)
                       + withSessionAndTime(baRecording.mid(iPos + kStorage, iLength), 0x2B11, 2000000 + uIndex);
            iPos += kStorage + iLength;
        }
        return baFixed;
    }

    QTemporaryDir m_dir;
};

// One table of the streams a decoder is measured on: one ECU, two ECUs interleaved (a gateway passing on another
// ECU's messages), or messages without ECU ids; bare, each message behind a serial header, or a recording with its
// storage headers sent as bytes; with or without messages that carry DLT data (framed as the stream's own).
inline void addStreamKindRows()
{
    QTest::addColumn<QString>("strKind");
    QTest::addColumn<QString>("strHeaders");
    QTest::addColumn<bool>("bCarriers");
    for (const char* pszKind : {"one ECU", "two ECUs", "no ECU ids"}) {
        for (const char* pszHeaders : {"none", "serial", "storage"}) {
            for (const bool bCarriers : {false, true}) {
                QTest::addRow("%s, headers %s%s", pszKind, pszHeaders, bCarriers ? ", carriers" : "")
                    << QString::fromLatin1(pszKind) << QString::fromLatin1(pszHeaders) << bCarriers;
            }
        }
    }
}

// A stream of the table: each message as the link carries it, and the text it shows.
struct KindStream
{
    QList<QByteArray> lFramed;
    QList<QByteArray> lMessages; // from the standard header on
    QStringList lTexts;
};

// Where the stream has a message of each kind: with an extended header; without one, of the other ECU where there
// are two, in front of a carrier where there are carriers; a carrier (or a long message without extended header);
// the message behind it; a carrier of the other ECU, or its message behind.
inline QList<int> kindStreamPlaces()
{
    return {2, 3, 4, 5, 9, 10};
}

// 20 messages written by libdlt: every fifth (4, 9, ...) a carrier of 300 bytes or more where there are carriers,
// else 268-408 bytes of binary payload; 2, 7, ... with an extended header; the others short where there are carriers.
// Two ECUs: the odd messages come from "ECU2", so a carrier of "ECU1" follows one of "ECU2" and one of "ECU2"
// carries messages of "ECU1". Session ids and time stamps (from uFirstTime, 0.1 ms) are fixed, so the stream is the
// same on every run.
inline KindStream kindStream(WriterRecordings* pRecordings, const QString& strKind, const QString& strHeaders,
                             bool bCarriers, quint32 uSessionId = 0x3A6F, quint32 uFirstTime = 100000)
{
    constexpr int kMessages = 20;
    constexpr qsizetype kStorage = qsizetype(sizeof(DltStorageHeader));
    const QString strBase = bCarriers ? QStringLiteral("carrier-") + (strHeaders == QLatin1String("none")
                                                                          ? QStringLiteral("bare")
                                                                          : strHeaders)
                                      : QStringLiteral("binary");
    const QList<QByteArray> lBase = framedMessagesOf(pRecordings->file(strBase), QStringLiteral("storage"));
    const QList<QByteArray> lExtended =
        framedMessagesOf(pRecordings->file(QStringLiteral("binary-extended")), QStringLiteral("storage"));
    KindStream stream;
    if (lBase.size() < kMessages || lExtended.size() < kMessages)
        return stream;
    for (int i = 0; i < kMessages; ++i) {
        QByteArray baStorage = (i % 5 == 2 ? lExtended : lBase).at(i);
        QByteArray baMessage = withSessionAndTime(baStorage.mid(kStorage), uSessionId, uFirstTime + quint32(i) * 7919);
        baStorage.truncate(kStorage);
        baStorage.replace(4, 8, value<quint32>(1765000000 + quint32(i)) + value<quint32>(quint32(i) * 104729 % 1000000));
        if (strKind == QLatin1String("two ECUs") && i % 2 == 1) {
            baStorage.replace(12, 4, "ECU2");
            if (baMessage.at(0) & DLT_HTYP_WEID)
                baMessage.replace(4, 4, "ECU2");
        } else if (strKind == QLatin1String("no ECU ids")) {
            baMessage = withoutEcuId(baMessage);
        }
        const QByteArray baPrefix = strHeaders == QLatin1String("storage") ? baStorage
                                    : strHeaders == QLatin1String("serial") ? QByteArray("DLS\x01", 4)
                                                                            : QByteArray();
        stream.lFramed.append(baPrefix + baMessage);
        stream.lMessages.append(baMessage);
        stream.lTexts += textsOf(baMessage);
    }
    return stream;
}

// A gateway's stream: ECU1's messages without extended header, ECU2's (every fifth carrying ECU1's messages, as
// a gateway passes on another link's log) and, for three ECUs, ECU3's with an extended header, interleaved
// message by message, each ECU with a session and a clock of its own.
inline QList<QByteArray> gatewayMessages(WriterRecordings* pRecordings, int iEcus)
{
    const QList<QByteArray> lBinary = framedMessagesOf(pRecordings->file(QStringLiteral("binary")), QStringLiteral("none"));
    const QList<QByteArray> lCarriers =
        framedMessagesOf(pRecordings->file(QStringLiteral("carrier-bare")), QStringLiteral("none"));
    const QList<QByteArray> lExtended =
        framedMessagesOf(pRecordings->file(QStringLiteral("binary-extended")), QStringLiteral("none"));
    if (lBinary.size() < 100 || lCarriers.size() < 100 || lExtended.size() < 100)
        return {};
    QList<QByteArray> lMessages;
    for (int i = 0; i < 100; ++i) {
        const int iEcu = i % iEcus;
        const QList<QByteArray>& lFrom = iEcu == 0 ? lBinary : iEcu == 1 ? lCarriers : lExtended;
        QByteArray baMessage = withSessionAndTime(lFrom[i], 0x4A10 + quint32(iEcu), 3000000 + quint32(iEcu) * 400000 + quint32(i) * 50);
        baMessage.replace(4, 4, QByteArray("ECU") + char('1' + iEcu));
        lMessages.append(baMessage);
    }
    return lMessages;
}

} // namespace dltfixture
