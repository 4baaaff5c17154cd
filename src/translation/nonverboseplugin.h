// Decodes non-verbose DLT messages with the frame descriptions loaded from FIBEX files.
#pragma once

#include "translation/dltfibexreader.h"

#include <QHash>
#include <QString>

#include <dlt/dlt_common.h>

// Decodes non-verbose DLT messages with the frame descriptions of FIBEX files.
class NonverbosePlugin
{
public:
    // Loads a FIBEX file, or every "*.xml" and "*.XML" file of a directory. What was loaded before is
    // replaced only when the whole load succeeds; on failure the old descriptions stay.
    bool loadConfig(const QString& strPath);
    // Whether the message is non-verbose and its message id is described.
    bool isMessageDecodable(const DltMessage& msg) const;
    // The described arguments joined by one blank; false when the message is not decodable. A value that
    // does not fit in the payload gives "?" and ends the arguments.
    bool decode(const DltMessage& msg, QString* pstrText) const;
    // The arguments of payload bytes that follow a message id described by uId.
    bool decodePayload(quint32 uId, const uchar* pData, qsizetype iSize, bool bBigEndian, QString* pstrText) const;

    qsizetype frameCount() const { return m_hFrames.size(); }
    bool hasFrame(quint32 uId) const { return m_hFrames.contains(uId); }
    QString lastError() const { return m_strLastError; }

private:
    bool loadFile(const QString& strFile, QHash<quint32, DltFibexFrame>* pFrames);

    QHash<quint32, DltFibexFrame> m_hFrames;
    QString m_strLastError;
};
