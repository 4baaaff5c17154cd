// Loads a FIBEX file or directory, keeping the old descriptions on failure, and decodes a payload by
// its message id.
#include "translation/nonverboseplugin.h"

#include "translation/dltargumentreader.h"
#include "translation/dlttext.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Opens and parses one file into pFrames. On either failure it records the file's path with the
// reason in m_strLastError and returns false. Frames read from earlier files of the same load stay
// in pFrames; loadConfig decides whether any of them are kept.
bool NonverbosePlugin::loadFile(const QString& strFile, QHash<quint32, DltFibexFrame>* pFrames)
{
    QFile file(strFile);
    if (!file.open(QIODevice::ReadOnly)) {
        m_strLastError = QStringLiteral("%1: %2").arg(strFile, file.errorString());
        return false;
    }
    DltFibexReader reader;
    QString strError;
    if (!reader.read(&file, pFrames, &strError)) {
        m_strLastError = QStringLiteral("%1: %2").arg(strFile, strError);
        return false;
    }
    return true;
}

bool NonverbosePlugin::loadConfig(const QString& strPath)
{
    // Success is judged below by whether the error text is still empty, not by the return values,
    // so it has to start empty on every call.
    m_strLastError.clear();
    const QFileInfo info(strPath);
    // Frames collect in a local table, so m_hFrames is untouched until the whole load has
    // succeeded.
    QHash<quint32, DltFibexFrame> hFrames;
    if (info.isDir()) {
        const QDir dir(strPath);
        const QStringList lFiles =
            dir.entryList({QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files, QDir::Name);
        for (const QString& strFile : lFiles) {
            // The first file that fails ends the loop, so the error names that file and no later
            // file is read.
            if (!loadFile(dir.filePath(strFile), &hFrames))
                break;
        }
    } else {
        // The result is carried by m_strLastError, so the return value is not needed here.
        loadFile(strPath, &hFrames);
    }
    // A directory with no matching files sets no error: it replaces the old descriptions with an
    // empty table and returns true.
    if (!m_strLastError.isEmpty()) {
        qWarning().noquote() << QStringLiteral("NonverbosePlugin::loadConfig:") << m_strLastError;
        return false;
    }
    m_hFrames = std::move(hFrames);
    qDebug().noquote() << QStringLiteral("NonverbosePlugin::loadConfig: %1 frames from %2").arg(m_hFrames.size()).arg(strPath);
    return true;
}

bool NonverbosePlugin::isMessageDecodable(const DltMessage& msg) const
{
    quint32 uId = 0;
    return !DltText::isVerbose(msg) && !DltText::isControl(msg) && DltText::messageId(msg, &uId)
           && m_hFrames.contains(uId);
}

bool NonverbosePlugin::decode(const DltMessage& msg, QString* pstrText) const
{
    quint32 uId = 0;
    // With no descriptions loaded there is nothing to look up, so the message checks are skipped.
    if (m_hFrames.isEmpty() || DltText::isVerbose(msg) || DltText::isControl(msg) || !DltText::messageId(msg, &uId))
        return false;
    // The message id read by messageId is the first four payload bytes, so decoding starts after
    // them.
    return decodePayload(uId, msg.databuffer + 4, msg.datasize - 4, DltText::isBigEndian(msg), pstrText);
}

bool NonverbosePlugin::decodePayload(quint32 uId, const uchar* pData, qsizetype iSize, bool bBigEndian,
                                     QString* pstrText) const
{
    const auto it = m_hFrames.constFind(uId);
    if (it == m_hFrames.constEnd())
        return false;
    // The reader moves through the payload in order, and each numeric or string value takes its
    // bytes in turn.
    DltArgumentReader reader(pData, iSize, bBigEndian);
    QString strText;
    QString strValue;
    bool bFirst = true;
    for (const DltFibexValue& value : *it) {
        if (!bFirst)
            strText += QLatin1Char(' ');
        bFirst = false;
        bool bOk = true;
        switch (value.eKind) {
        case DltFibexValue::Text:
            // A text value comes from the description itself and reads nothing from the payload.
            strValue = value.strText;
            break;
        case DltFibexValue::UnsignedInteger:
        case DltFibexValue::SignedInteger:
            bOk = reader.readInteger(value.iBytes, value.eKind == DltFibexValue::SignedInteger, &strValue);
            break;
        case DltFibexValue::Float:
            bOk = reader.readFloat(value.iBytes, &strValue);
            break;
        case DltFibexValue::AsciiString:
        case DltFibexValue::Utf8String:
            // Non-verbose strings carry no name; both codings are read alike (UTF-8 when valid).
            bOk = reader.readString(false, &strValue);
            break;
        }
        // The result is still true with partial text. For example, a text "speed" followed by a
        // 4-byte unsigned value, with only 2 payload bytes left, gives "speed ?".
        if (!bOk) {
            strText += QLatin1Char('?');
            break;
        }
        strText += strValue;
    }
    *pstrText = strText;
    return true;
}
