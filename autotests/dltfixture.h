#pragma once

#include "translation/dltstreambuffer.h"
#include "translation/dlttext.h"
#include "translation/nonverboseplugin.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <dlt/dlt_common.h>

#include <algorithm>
#include <cstring>

// DLT test data: link bytes taken from .dlt files with libdlt's file functions (storage headers dropped), and
// messages built by hand, field by field, as the DLT protocol lays them out.
namespace dltfixture {

inline QString dataFile(const QString& strName)
{
    return QStringLiteral(VORANTIS_TEST_DATA "/dlt/") + strName;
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

// Texts of every message cut from bytes fed as the given chunks, the stream ending after the last.
inline QStringList textsOf(const QList<QByteArray>& lChunks, const NonverbosePlugin* pPlugin = nullptr)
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
    return lTexts;
}

inline QStringList textsOf(const QByteArray& baBytes, const NonverbosePlugin* pPlugin = nullptr)
{
    return textsOf(QList<QByteArray>{baBytes}, pPlugin);
}

} // namespace dltfixture
