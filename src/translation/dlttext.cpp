#include "translation/dlttext.h"

#include "translation/dltargumentreader.h"
#include "translation/nonverboseplugin.h"

#include <QDateTime>

#include <array>
#include <charconv>
#include <cstring>
#include <ctime>

namespace {

constexpr quint32 kServiceMarker = 0xF04;
constexpr quint32 kServiceConnectionInfo = 0xF02;
constexpr quint32 kServiceTimezone = 0xF03;
constexpr quint32 kServiceGetSoftwareVersion = 0x13;

QString idText(const char* pId)
{
    return QString::fromLatin1(pId, qstrnlen(pId, DLT_ID_SIZE));
}

quint32 readU32(const uchar* p, bool bBigEndian)
{
    if (bBigEndian)
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

QString typeName(int iType)
{
    switch (iType) {
    case DLT_TYPE_LOG: return QStringLiteral("log");
    case DLT_TYPE_APP_TRACE: return QStringLiteral("app_trace");
    case DLT_TYPE_NW_TRACE: return QStringLiteral("nw_trace");
    case DLT_TYPE_CONTROL: return QStringLiteral("control");
    default: return QString();
    }
}

QString subtypeName(int iType, int iSubtype)
{
    static const char* const s_aLog[] = {"fatal", "error", "warn", "info", "debug", "verbose"};
    static const char* const s_aAppTrace[] = {"variable", "func_in", "func_out", "state", "vfb"};
    static const char* const s_aNwTrace[] = {"ipc", "can", "flexray", "most", "vfb"};
    static const char* const s_aControl[] = {"request", "response", "time"};
    switch (iType) {
    case DLT_TYPE_LOG:
        return iSubtype >= 1 && iSubtype <= 6 ? QLatin1String(s_aLog[iSubtype - 1]) : QString();
    case DLT_TYPE_APP_TRACE:
        return iSubtype >= 1 && iSubtype <= 5 ? QLatin1String(s_aAppTrace[iSubtype - 1]) : QString();
    case DLT_TYPE_NW_TRACE:
        return iSubtype >= 1 && iSubtype <= 5 ? QLatin1String(s_aNwTrace[iSubtype - 1]) : QString();
    case DLT_TYPE_CONTROL:
        return iSubtype >= 1 && iSubtype <= 3 ? QLatin1String(s_aControl[iSubtype - 1]) : QString();
    default:
        return QString();
    }
}

QString controlResponseText(const uchar* pData, qsizetype iSize, bool bBigEndian)
{
    const quint32 uService = iSize >= 4 ? readU32(pData, bBigEndian) : 0;
    if (uService == kServiceMarker)
        return QStringLiteral("MARKER");
    const QString strStatus = iSize >= 5 ? DltText::statusName(pData[4]) : QString();
    QString strText = QStringLiteral("[%1 %2] ").arg(DltText::serviceName(uService), strStatus);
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

QString controlRequestText(const uchar* pData, qsizetype iSize, bool bBigEndian)
{
    const quint32 uService = iSize >= 4 ? readU32(pData, bBigEndian) : 0;
    QString strText = QStringLiteral("[%1] ").arg(DltText::serviceName(uService));
    if (iSize > 4)
        strText += DltText::hexBytes(pData + 4, iSize - 4);
    return strText;
}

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

void removeLineBreaks(QString* pText)
{
    pText->removeIf([](QChar c) { return c == u'\r' || c == u'\n'; });
}

} // namespace

bool DltText::isBigEndian(const DltMessage& msg)
{
    return msg.standardheader && (msg.standardheader->htyp & DLT_HTYP_MSBF);
}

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

bool DltText::messageId(const DltMessage& msg, quint32* puId)
{
    if (!msg.databuffer || msg.datasize < 4)
        return false;
    *puId = readU32(msg.databuffer, isBigEndian(msg));
    return true;
}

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
    QString strText(qMax<qsizetype>(n, 0), Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        strText[i] = pData[i] >= 32 && pData[i] <= 126 ? QLatin1Char(char(pData[i])) : QLatin1Char('-');
    return strText;
}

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

QString DltText::storageTimeText(const DltMessage& msg)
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
    return m_strCachedSecond + QStringLiteral(".%1").arg(iMicroseconds, 6, 10, QLatin1Char('0'));
}

QString DltText::headerText(const DltMessage& msg)
{
    const quint8 uHtyp = msg.standardheader ? msg.standardheader->htyp : 0;
    const bool bExtended = (uHtyp & DLT_HTYP_UEH) && msg.extendedheader;
    const quint32 uTimestamp = (uHtyp & DLT_HTYP_WTMS) ? msg.headerextra.tmsp : 0;
    const QString strEcu = (uHtyp & DLT_HTYP_WEID) ? idText(msg.headerextra.ecu)
                           : msg.storageheader     ? idText(msg.storageheader->ecu)
                                                   : QString();
    QString strText = storageTimeText(msg);
    strText += QStringLiteral(" %1.%2 %3 ")
                   .arg(uTimestamp / 10000)
                   .arg(uTimestamp % 10000, 4, 10, QLatin1Char('0'))
                   .arg(msg.standardheader ? msg.standardheader->mcnt : 0);
    strText += strEcu;
    strText += QLatin1Char(' ');
    if (bExtended) {
        strText += idText(msg.extendedheader->apid);
        strText += QLatin1Char(' ');
        strText += idText(msg.extendedheader->ctid);
    } else {
        strText += QLatin1Char(' ');
    }
    strText += QLatin1Char(' ');
    strText += QString::number((uHtyp & DLT_HTYP_WSID) ? msg.headerextra.seid : 0);
    strText += QLatin1Char(' ');
    if (bExtended) {
        const int iType = DLT_GET_MSIN_MSTP(msg.extendedheader->msin);
        strText += typeName(iType);
        strText += QLatin1Char(' ');
        strText += subtypeName(iType, DLT_GET_MSIN_MTIN(msg.extendedheader->msin));
        strText += QLatin1Char(' ');
        strText += isVerbose(msg) ? QStringLiteral("verbose") : QStringLiteral("non-verbose");
        strText += QLatin1Char(' ');
        strText += QString::number(msg.extendedheader->noar);
    } else {
        strText += QStringLiteral("  non-verbose 0");
    }
    return strText;
}

QString DltText::payloadText(const DltMessage& msg)
{
    const uchar* pData = msg.databuffer;
    const qsizetype iSize = pData ? msg.datasize : 0;
    const bool bBigEndian = isBigEndian(msg);
    if (isVerbose(msg))
        return DltArgumentReader::verboseText(pData, iSize, bBigEndian, msg.extendedheader->noar);
    if (isControl(msg)) {
        if (DLT_GET_MSIN_MTIN(msg.extendedheader->msin) == DLT_CONTROL_RESPONSE)
            return controlResponseText(pData, iSize, bBigEndian);
        return controlRequestText(pData, iSize, bBigEndian);
    }
    return undecodedNonverboseText(pData, iSize, bBigEndian);
}

QString DltText::text(const DltMessage& msg, const NonverbosePlugin* pPlugin)
{
    QString strText = headerText(msg);
    strText += QLatin1Char(' ');
    quint32 uId = 0;
    QString strDecoded;
    // A control message's service id is no message id, even where the numbers meet.
    if (pPlugin && !isVerbose(msg) && !isControl(msg) && messageId(msg, &uId) && pPlugin->decode(msg, &strDecoded))
        strText += strDecoded;
    else
        strText += payloadText(msg);
    removeLineBreaks(&strText);
    return strText;
}
