// Renders one DLT message as the single text line the viewers show: header fields, then the payload.
#pragma once

#include <QString>

#include <dlt/dlt_common.h>

class NonverbosePlugin;

// Renders one parsed DLT message as the one-line text the viewers show: header fields, then the payload
// (control services, undecoded non-verbose bytes or the verbose arguments). Keeps the text of the last
// storage second, so a stream of messages formats the local time once per distinct second.
class DltText
{
public:
    // At most this many payload bytes are rendered as hexadecimal or characters.
    static constexpr qsizetype kMaxRenderedBytes = 256;

    // Header text, one blank, payload text (decoded by pPlugin when it describes the message); no "\r", "\n".
    QString text(const DltMessage& msg, const NonverbosePlugin* pPlugin = nullptr);
    QString headerText(const DltMessage& msg);
    static QString payloadText(const DltMessage& msg);
    void appendHeaderText(const DltMessage& msg, QString* pText);
    static void appendPayloadText(const DltMessage& msg, QString* pText);
    // Decimal digits of uValue, with leading zeros up to iWidth.
    static void appendDecimal(QString* pText, quint64 uValue, int iWidth = 1);

    static QString serviceName(quint32 uServiceId);
    static QString statusName(quint8 uStatus);
    // Two lower-case digits per byte, separated by blanks, at most kMaxRenderedBytes bytes.
    static QString hexBytes(const uchar* pData, qsizetype iSize);
    // Printable ASCII as it is, any other byte as "-", at most kMaxRenderedBytes bytes.
    static QString charBytes(const uchar* pData, qsizetype iSize);
    // Shortest decimal text that reads back as the same value.
    static QString floatText(float f);
    static QString doubleText(double d);
    // The message id of a non-verbose payload in its byte order; false when under four bytes.
    static bool messageId(const DltMessage& msg, quint32* puId);
    static bool isBigEndian(const DltMessage& msg);
    static bool isVerbose(const DltMessage& msg);
    static bool isControl(const DltMessage& msg);

private:
    void appendStorageTime(const DltMessage& msg, QString* pText);

    qint64 m_iCachedSecond = -1;
    QString m_strCachedSecond;
};
