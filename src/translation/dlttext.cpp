// Formats DLT header fields, control services and their status, verbose arguments and undecoded bytes,
// caching the time text of the current second.
#include "translation/dlttext.h"

#include "translation/dltargumentreader.h"
#include "translation/nonverboseplugin.h"

#include <QDateTime>

#include <array>
#include <charconv>
#include <cstring>
#include <ctime>

namespace {

// A control payload starts with a four-byte service id in the message's byte order; a response
// then has one status byte at offset 4. These ids get their own layout past that status byte, and
// serviceName maps the same numbers to text.
constexpr quint32 kServiceMarker = 0xF04;
constexpr quint32 kServiceConnectionInfo = 0xF02;
constexpr quint32 kServiceTimezone = 0xF03;
constexpr quint32 kServiceGetSoftwareVersion = 0x13;

// ID fields are fixed-width and need not end in a NUL. qstrnlen stops at the first NUL or after
// DLT_ID_SIZE bytes, so "AB\0\0" gives "AB" and a full four-character id gives all four.
QString idText(const char* pId)
{
    return QString::fromLatin1(pId, qstrnlen(pId, DLT_ID_SIZE));
}

// The caller must hold four readable bytes. For example, bytes 01 02 03 04 read as 0x01020304
// big-endian and as 0x04030201 little-endian.
quint32 readU32(const uchar* p, bool bBigEndian)
{
    if (bBigEndian)
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

// An unknown type gives empty text, which leaves the type column blank in the header line.
QLatin1String typeName(int iType)
{
    switch (iType) {
    case DLT_TYPE_LOG: return QLatin1String("log");
    case DLT_TYPE_APP_TRACE: return QLatin1String("app_trace");
    case DLT_TYPE_NW_TRACE: return QLatin1String("nw_trace");
    case DLT_TYPE_CONTROL: return QLatin1String("control");
    default: return QLatin1String();
    }
}

// Subtypes count from 1, hence the index iSubtype - 1; a log subtype of 4 gives "info". A subtype
// out of range, or an unknown type, gives empty text.
QLatin1String subtypeName(int iType, int iSubtype)
{
    static const char* const s_aLog[] = {"fatal", "error", "warn", "info", "debug", "verbose"};
    static const char* const s_aAppTrace[] = {"variable", "func_in", "func_out", "state", "vfb"};
    static const char* const s_aNwTrace[] = {"ipc", "can", "flexray", "most", "vfb"};
    static const char* const s_aControl[] = {"request", "response", "time"};
    switch (iType) {
    case DLT_TYPE_LOG:
        return iSubtype >= 1 && iSubtype <= 6 ? QLatin1String(s_aLog[iSubtype - 1]) : QLatin1String();
    case DLT_TYPE_APP_TRACE:
        return iSubtype >= 1 && iSubtype <= 5 ? QLatin1String(s_aAppTrace[iSubtype - 1]) : QLatin1String();
    case DLT_TYPE_NW_TRACE:
        return iSubtype >= 1 && iSubtype <= 5 ? QLatin1String(s_aNwTrace[iSubtype - 1]) : QLatin1String();
    case DLT_TYPE_CONTROL:
        return iSubtype >= 1 && iSubtype <= 3 ? QLatin1String(s_aControl[iSubtype - 1]) : QLatin1String();
    default:
        return QLatin1String();
    }
}

// A payload under four bytes counts as service 0, which serviceName turns into empty text. A
// marker response shows only "MARKER", with no status and no brackets.
QString controlResponseText(const uchar* pData, qsizetype iSize, bool bBigEndian)
{
    const quint32 uService = iSize >= 4 ? readU32(pData, bBigEndian) : 0;
    if (uService == kServiceMarker)
        return QStringLiteral("MARKER");
    // Without a status byte the status is empty, giving for example "[get_log_info ] ".
    const QString strStatus = iSize >= 5 ? DltText::statusName(pData[4]) : QString();
    QString strText = QStringLiteral("[%1 %2] ").arg(DltText::serviceName(uService), strStatus);
    // The version text is taken from byte 9 to the payload's end. Bytes 5 to 8 are not shown.
    if (uService == kServiceGetSoftwareVersion && iSize >= 9) {
        strText += QString::fromLatin1(reinterpret_cast<const char*>(pData) + 9, iSize - 9);
    } else if (uService == kServiceConnectionInfo && iSize == 10) {
        const uchar uState = pData[5];
        strText += uState == 1 ? QStringLiteral("disconnected")
                   : uState == 2 ? QStringLiteral("connected")
                                 : QStringLiteral("unknown");
        strText += QLatin1Char(' ');
        strText += idText(reinterpret_cast<const char*>(pData) + 6);
    } else if (uService == kServiceTimezone && iSize == 10) {
        strText += QString::number(qint32(readU32(pData + 5, bBigEndian)));
        strText += QStringLiteral(" s");
        strText += pData[9] ? QStringLiteral(" DST") : QStringLiteral(" ");
    } else if (iSize > 5) {
        strText += DltText::hexBytes(pData + 5, iSize - 5);
    }
    return strText;
}

// A request has no status byte, so its hex starts right after the service id.
QString controlRequestText(const uchar* pData, qsizetype iSize, bool bBigEndian)
{
    const quint32 uService = iSize >= 4 ? readU32(pData, bBigEndian) : 0;
    QString strText = QStringLiteral("[%1] ").arg(DltText::serviceName(uService));
    if (iSize > 4)
        strText += DltText::hexBytes(pData + 4, iSize - 4);
    return strText;
}

// A payload shorter than an id is shown whole as hex. Otherwise the text is "[id] chars|hex"; for
// example, little-endian 01 00 00 00 41 0a gives "[1] A-|41 0a".
QString undecodedNonverboseText(const uchar* pData, qsizetype iSize, bool bBigEndian)
{
    if (iSize < 4)
        return DltText::hexBytes(pData, iSize);
    QString strText = QStringLiteral("[%1]").arg(readU32(pData, bBigEndian));
    if (iSize > 4) {
        strText += QLatin1Char(' ');
        strText += DltText::charBytes(pData + 4, iSize - 4);
        strText += QLatin1Char('|');
        strText += DltText::hexBytes(pData + 4, iSize - 4);
    }
    return strText;
}

// This runs last in text, over the header and over any decoded or verbose payload, so the result
// stays one line.
void removeLineBreaks(QString* pText)
{
    pText->removeIf([](QChar c) { return c == u'\r' || c == u'\n'; });
}

} // namespace

// Without a standard header the payload is read as little-endian.
bool DltText::isBigEndian(const DltMessage& msg)
{
    return msg.standardheader && (msg.standardheader->htyp & DLT_HTYP_MSBF);
}

// The UEH flag must be set and the extended header must be parsed; a set flag with a null
// extendedheader counts as non-verbose.
bool DltText::isVerbose(const DltMessage& msg)
{
    return msg.standardheader && (msg.standardheader->htyp & DLT_HTYP_UEH) && msg.extendedheader
           && (msg.extendedheader->msin & DLT_MSIN_VERB);
}

bool DltText::isControl(const DltMessage& msg)
{
    return msg.standardheader && (msg.standardheader->htyp & DLT_HTYP_UEH) && msg.extendedheader
           && DLT_GET_MSIN_MSTP(msg.extendedheader->msin) == DLT_TYPE_CONTROL;
}

// puId must not be null. It is left untouched when the result is false.
bool DltText::messageId(const DltMessage& msg, quint32* puId)
{
    if (!msg.databuffer || msg.datasize < 4)
        return false;
    *puId = readU32(msg.databuffer, isBigEndian(msg));
    return true;
}

// Ids 1 to 20 index the table at id - 1; 0x13 (19) gives "get_software_version". Other ids up to
// 0xF00 give empty text.
QString DltText::serviceName(quint32 uServiceId)
{
    static const char* const s_aNames[] = {"set_log_level",
                                           "set_trace_status",
                                           "get_log_info",
                                           "get_default_log_level",
                                           "store_config",
                                           "reset_to_factory_default",
                                           "set_com_interface_status",
                                           "set_com_interface_max_bandwidth",
                                           "set_verbose_mode",
                                           "set_message_filtering",
                                           "set_timing_packets",
                                           "get_local_time",
                                           "use_ecu_id",
                                           "use_session_id",
                                           "use_timestamp",
                                           "use_extended_header",
                                           "set_default_log_level",
                                           "set_default_trace_status",
                                           "get_software_version",
                                           "message_buffer_overflow"};
    if (uServiceId >= 1 && uServiceId <= 20)
        return QLatin1String(s_aNames[uServiceId - 1]);
    switch (uServiceId) {
    case 0xF01: return QStringLiteral("unregister_context");
    case 0xF02: return QStringLiteral("connection_info");
    case 0xF03: return QStringLiteral("timezone");
    case 0xF04: return QStringLiteral("marker");
    default: return QString();
    }
}

// Statuses 3 to 7 have no name and are shown as their number; 9 and above give empty text.
QString DltText::statusName(quint8 uStatus)
{
    switch (uStatus) {
    case 0: return QStringLiteral("ok");
    case 1: return QStringLiteral("not_supported");
    case 2: return QStringLiteral("error");
    case 8: return QStringLiteral("no_matching_context_id");
    default: return uStatus <= 7 ? QString::number(uStatus) : QString();
    }
}

// The length is exactly n * 3 - 1: two digits per byte with one blank between and none at the end,
// so three bytes give "0a ff 10". Bytes past kMaxRenderedBytes are dropped without any mark.
QString DltText::hexBytes(const uchar* pData, qsizetype iSize)
{
    static const char s_aDigits[] = "0123456789abcdef";
    const qsizetype n = qMin(iSize, kMaxRenderedBytes);
    if (n <= 0)
        return QString();
    QString strText(n * 3 - 1, Qt::Uninitialized);
    QChar* pOut = strText.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0)
            *pOut++ = QLatin1Char(' ');
        *pOut++ = QLatin1Char(s_aDigits[pData[i] >> 4]);
        *pOut++ = QLatin1Char(s_aDigits[pData[i] & 0x0F]);
    }
    return strText;
}

QString DltText::charBytes(const uchar* pData, qsizetype iSize)
{
    const qsizetype n = qMin(iSize, kMaxRenderedBytes);
    // A zero or negative size gives an empty string.
    QString strText(qMax<qsizetype>(n, 0), Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        strText[i] = pData[i] >= 32 && pData[i] <= 126 ? QLatin1Char(char(pData[i])) : QLatin1Char('-');
    return strText;
}

// to_chars without a precision writes the shortest text that reads back as the same value. The
// 64-byte buffer holds any such float or double text.
QString DltText::floatText(float f)
{
    std::array<char, 64> aBuffer{};
    const auto result = std::to_chars(aBuffer.data(), aBuffer.data() + aBuffer.size(), f);
    return QString::fromLatin1(aBuffer.data(), result.ptr - aBuffer.data());
}

QString DltText::doubleText(double d)
{
    std::array<char, 64> aBuffer{};
    const auto result = std::to_chars(aBuffer.data(), aBuffer.data() + aBuffer.size(), d);
    return QString::fromLatin1(aBuffer.data(), result.ptr - aBuffer.data());
}

// A message without a storage header is formatted as second 0. m_iCachedSecond starts at -1, so
// the first call always formats; later messages in the same second reuse the cached text. If
// localtime_r fails, the cached text is empty and only ".uuuuuu" is appended.
void DltText::appendStorageTime(const DltMessage& msg, QString* pText)
{
    qint64 iSeconds = 0;
    qint32 iMicroseconds = 0;
    if (msg.storageheader) {
        iSeconds = msg.storageheader->seconds;
        iMicroseconds = msg.storageheader->microseconds;
    }
    if (iSeconds != m_iCachedSecond) {
        const time_t tSeconds = static_cast<time_t>(iSeconds);
        struct tm tmLocal {};
        char aBuffer[64] = {};
        if (localtime_r(&tSeconds, &tmLocal))
            std::strftime(aBuffer, sizeof(aBuffer), "%Y/%m/%d %H:%M:%S", &tmLocal);
        m_strCachedSecond = QString::fromLatin1(aBuffer);
        m_iCachedSecond = iSeconds;
    }
    pText->append(m_strCachedSecond);
    pText->append(QLatin1Char('.'));
    // Microseconds are clamped to 0..999999 and padded to six digits, so 5 gives ".000005".
    appendDecimal(pText, quint64(qBound(0, iMicroseconds, 999999)), 6);
}

// Digits are written backwards from the end of the buffer. A 64-bit value has at most 20 digits,
// and padding stops at the buffer's start, so a width above 24 acts as 24. For example, 42 with
// width 4 gives "0042".
void DltText::appendDecimal(QString* pText, quint64 uValue, int iWidth)
{
    char aBuffer[24];
    char* pEnd = aBuffer + sizeof(aBuffer);
    char* p = pEnd;
    do {
        *--p = char('0' + uValue % 10);
        uValue /= 10;
    } while (uValue != 0);
    while (pEnd - p < iWidth && p > aBuffer)
        *--p = '0';
    pText->append(QLatin1String(p, pEnd - p));
}

QString DltText::headerText(const DltMessage& msg)
{
    QString strText;
    appendHeaderText(msg, &strText);
    return strText;
}

// The columns are, in order: storage time, time stamp, counter, ECU, app, context, session, type,
// subtype, mode and argument count. Each is separated by one blank, even where a column is empty.
void DltText::appendHeaderText(const DltMessage& msg, QString* pText)
{
    const quint8 uHtyp = msg.standardheader ? msg.standardheader->htyp : 0;
    const bool bExtended = (uHtyp & DLT_HTYP_UEH) && msg.extendedheader;
    // The time stamp counts tenths of a millisecond, so 123456 prints as "12.3456".
    const quint32 uTimestamp = (uHtyp & DLT_HTYP_WTMS) ? msg.headerextra.tmsp : 0;
    // Without an ECU id in the header, the storage header's ECU is shown; with neither, the column
    // is empty.
    const char* pEcu = (uHtyp & DLT_HTYP_WEID) ? msg.headerextra.ecu
                       : msg.storageheader     ? msg.storageheader->ecu
                                               : nullptr;
    appendStorageTime(msg, pText);
    pText->append(QLatin1Char(' '));
    appendDecimal(pText, uTimestamp / 10000);
    pText->append(QLatin1Char('.'));
    appendDecimal(pText, uTimestamp % 10000, 4);
    pText->append(QLatin1Char(' '));
    appendDecimal(pText, msg.standardheader ? msg.standardheader->mcnt : 0);
    pText->append(QLatin1Char(' '));
    if (pEcu)
        pText->append(QLatin1String(pEcu, qstrnlen(pEcu, DLT_ID_SIZE)));
    pText->append(QLatin1Char(' '));
    if (bExtended) {
        pText->append(QLatin1String(msg.extendedheader->apid, qstrnlen(msg.extendedheader->apid, DLT_ID_SIZE)));
        pText->append(QLatin1Char(' '));
        pText->append(QLatin1String(msg.extendedheader->ctid, qstrnlen(msg.extendedheader->ctid, DLT_ID_SIZE)));
    } else {
        // Standing in for the app and context ids keeps the same number of blanks as the extended
        // branch.
        pText->append(QLatin1Char(' '));
    }
    pText->append(QLatin1Char(' '));
    appendDecimal(pText, (uHtyp & DLT_HTYP_WSID) ? msg.headerextra.seid : 0);
    pText->append(QLatin1Char(' '));
    if (bExtended) {
        const int iType = DLT_GET_MSIN_MSTP(msg.extendedheader->msin);
        pText->append(typeName(iType));
        pText->append(QLatin1Char(' '));
        pText->append(subtypeName(iType, DLT_GET_MSIN_MTIN(msg.extendedheader->msin)));
        pText->append(isVerbose(msg) ? QLatin1String(" verbose ") : QLatin1String(" non-verbose "));
        appendDecimal(pText, msg.extendedheader->noar);
    } else {
        // This matches the extended branch with an empty type and subtype and an argument count of
        // 0.
        pText->append(QLatin1String("  non-verbose 0"));
    }
}

QString DltText::payloadText(const DltMessage& msg)
{
    QString strText;
    appendPayloadText(msg, &strText);
    return strText;
}

void DltText::appendPayloadText(const DltMessage& msg, QString* pText)
{
    const uchar* pData = msg.databuffer;
    // A null databuffer is treated as an empty payload whatever datasize says.
    const qsizetype iSize = pData ? msg.datasize : 0;
    const bool bBigEndian = isBigEndian(msg);
    if (isVerbose(msg)) {
        DltArgumentReader::appendVerboseText(pData, iSize, bBigEndian, msg.extendedheader->noar, pText);
        return;
    }
    // The checks run in order: verbose first, then control, and everything else as undecoded
    // non-verbose. isControl guarantees extendedheader is set before msin is read.
    if (isControl(msg)) {
        // Only the response subtype carries a status byte; every other control subtype, time
        // included, is shown as a request.
        if (DLT_GET_MSIN_MTIN(msg.extendedheader->msin) == DLT_CONTROL_RESPONSE)
            pText->append(controlResponseText(pData, iSize, bBigEndian));
        else
            pText->append(controlRequestText(pData, iSize, bBigEndian));
        return;
    }
    pText->append(undecodedNonverboseText(pData, iSize, bBigEndian));
}

QString DltText::text(const DltMessage& msg, const NonverbosePlugin* pPlugin)
{
    QString strText;
    // Header fields, and a payload shown as at most 256 bytes of three characters each.
    strText.reserve(160 + 3 * qMin<qsizetype>(msg.databuffer ? msg.datasize : 0, 2 * kMaxRenderedBytes));
    appendHeaderText(msg, &strText);
    strText.append(QLatin1Char(' '));
    // The plugin is asked only for non-verbose, non-control payloads of at least four bytes. If it
    // declines, the payload is rendered as if no plugin were given.
    quint32 uId = 0;
    QString strDecoded;
    // A control message's service id is no message id, even where the numbers meet.
    if (pPlugin && !isVerbose(msg) && !isControl(msg) && messageId(msg, &uId) && pPlugin->decode(msg, &strDecoded))
        strText.append(strDecoded);
    else
        appendPayloadText(msg, &strText);
    removeLineBreaks(&strText);
    return strText;
}
