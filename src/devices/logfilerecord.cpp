// Writes records, reads them back with multi-line fields and either encoding, parses their time stamps, and
// splits foreign log lines by the user's expressions.
#include "devices/logfilerecord.h"

#include "app/message.h"
#include "app/settings.h"

#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cstring>
#include <iterator>

namespace {

constexpr char kMessagePrefix[] = "Message:   ";
constexpr char kMetadataPrefix[] = "Metadata:  ";
constexpr qsizetype kPrefixLength = 11;
static_assert(sizeof(kMessagePrefix) == kPrefixLength + 1 && sizeof(kMetadataPrefix) == kPrefixLength + 1);

constexpr QStringView kSeparator = u":  ";
// "yyyy.MM.dd hh:mm:ss.zzz"
constexpr qsizetype kTimeLength = 23;

enum class LineKind { Other, MessageLine, MetadataLine };

LineKind kindOf(const char* pData, qint64 iSize)
{
    if (iSize < kPrefixLength)
        return LineKind::Other;
    if (std::memcmp(pData, kMessagePrefix, kPrefixLength) == 0)
        return LineKind::MessageLine;
    if (std::memcmp(pData, kMetadataPrefix, kPrefixLength) == 0)
        return LineKind::MetadataLine;
    return LineKind::Other;
}

// The prefixes are ASCII, so the raw bytes tell the kind of the next line in UTF-8 and Latin-1 alike.
LineKind peekKind(QIODevice& device)
{
    char acPrefix[kPrefixLength];
    return kindOf(acPrefix, device.peek(acPrefix, kPrefixLength));
}

// Appends the lines that continue a field: every following line that begins with neither prefix.
void readContinuation(QIODevice& device, QString& strField)
{
    while (!device.atEnd() && peekKind(device) == LineKind::Other)
        strField += LogFileRecord::decodeLine(device.readLine());
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

int digits(QStringView str, qsizetype iFrom, qsizetype iCount)
{
    int iValue = 0;
    for (qsizetype i = iFrom; i < iFrom + iCount; ++i)
        iValue = iValue * 10 + (str.at(i).unicode() - u'0');
    return iValue;
}

// Whether str begins with a time in the form the time-stamp pattern of the format describes: 4, 2 and 2 digits
// with any separators, a blank, 2, 2 and 2 digits separated by colons, any separator and 3 digits.
bool startsWithAbsoluteTime(QStringView str)
{
    static constexpr char kShape[] = "dddd?dd?dd dd:dd:dd?ddd";
    if (str.size() < kTimeLength)
        return false;
    for (qsizetype i = 0; i < kTimeLength; ++i) {
        const char cShape = kShape[i];
        if ((cShape == 'd' && !isDigit(str.at(i))) || (cShape != 'd' && cShape != '?' && str.at(i) != QLatin1Char(cShape)))
            return false;
        if (cShape == '?' && str.at(i) == u'\n')
            return false;
    }
    return true;
}

// Length of the relative time ("-12.345", seconds with three decimals) at the start of str, or 0.
qsizetype relativeTimeLength(QStringView str)
{
    qsizetype i = (!str.isEmpty() && str.at(0) == u'-') ? 1 : 0;
    const qsizetype iFirstDigit = i;
    while (i < str.size() && isDigit(str.at(i)))
        ++i;
    if (i == iFirstDigit || i + 4 > str.size() || str.at(i) != u'.')
        return 0;
    for (qsizetype k = i + 1; k < i + 4; ++k) {
        if (!isDigit(str.at(k)))
            return 0;
    }
    return i + 4;
}

// Length of the T field at the start of a line (after its prefix) when a separator follows it, else -1.
qsizetype timeFieldLength(QStringView str)
{
    qsizetype iLength = startsWithAbsoluteTime(str) ? kTimeLength : relativeTimeLength(str);
    if (iLength > 0 && str.mid(iLength).startsWith(kSeparator))
        return iLength;
    return -1;
}

struct Fields
{
    QDateTime tTimestamp;
    QString strSource;
    QStringView strRest;
};

// Splits "T:  S:  rest" (the line without its prefix). T may be missing; S ends at the first separator, so a
// separator inside the text cannot move it and a single colon inside S stays in S.
Fields splitFields(QStringView strLine)
{
    Fields fields;
    QStringView strRest = strLine;
    const qsizetype iTimeLength = timeFieldLength(strRest);
    if (iTimeLength >= 0) {
        fields.tTimestamp = LogFileRecord::parseTime(strRest.left(iTimeLength));
        strRest = strRest.mid(iTimeLength + kSeparator.size());
    }
    const qsizetype iSeparator = strRest.indexOf(kSeparator);
    if (iSeparator >= 0) {
        fields.strSource = strRest.left(iSeparator).toString();
        strRest = strRest.mid(iSeparator + kSeparator.size());
    }
    fields.strRest = strRest;
    return fields;
}

void appendLine(QString& strRecord, const char* pPrefix, const QString& strTime, const QString& strSource,
                const QString& strField)
{
    strRecord += QLatin1String(pPrefix, kPrefixLength);
    strRecord += strTime;
    strRecord += kSeparator;
    strRecord += strSource;
    strRecord += kSeparator;
    strRecord += strField;
    if (!strField.endsWith(u'\n'))
        strRecord += u'\n';
}

// The line end that ended the last line of a field.
QStringView withoutLineEnd(QStringView str)
{
    if (str.endsWith(u'\n'))
        str.chop(1);
    if (str.endsWith(u'\r'))
        str.chop(1);
    return str;
}

} // namespace

QString LogFileRecord::timeText(const QDateTime& tTimestamp)
{
    return tTimestamp.toString(QStringLiteral("yyyy.MM.dd hh:mm:ss.zzz"));
}

QString LogFileRecord::payloadText(const Message& msg)
{
    if (!msg.m_strPayload.isEmpty())
        return msg.m_strPayload;
    return QString::fromLatin1(msg.m_baPayload.toHex().toUpper());
}

QByteArray LogFileRecord::format(const QString& strTime, const QString& strSource, const QString& strPayload,
                                 const QString& strMetadata)
{
    QString strRecord;
    strRecord.reserve(2 * (kPrefixLength + strTime.size() + strSource.size() + 2 * kSeparator.size() + 1)
                      + strPayload.size() + strMetadata.size());
    appendLine(strRecord, kMessagePrefix, strTime, strSource, strPayload);
    appendLine(strRecord, kMetadataPrefix, strTime, strSource, strMetadata);
    return strRecord.toUtf8();
}

std::array<QStringView, 8> LogFileRecord::recordParts(QStringView head, QStringView payload, QStringView metadata)
{
    static constexpr char16_t kMessagePrefixText[] = u"Message:   ";
    static constexpr char16_t kMetadataPrefixText[] = u"Metadata:  ";
    static_assert(std::size(kMessagePrefixText) == kPrefixLength + 1
                  && std::size(kMetadataPrefixText) == kPrefixLength + 1);
    auto lineEnd = [](QStringView field) { return field.endsWith(u'\n') ? QStringView() : QStringView(u"\n"); };
    return {QStringView(kMessagePrefixText), head, payload, lineEnd(payload),
            QStringView(kMetadataPrefixText), head, metadata, lineEnd(metadata)};
}

QByteArray LogFileRecord::format(const Message& msg)
{
    return format(timeText(msg.m_tTimestamp), msg.m_strSource, payloadText(msg), msg.m_strMetadata);
}

QString LogFileRecord::decodeLine(const QByteArray& baLine)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString strLine = decoder.decode(baLine);
    if (decoder.hasError())
        return QString::fromLatin1(baLine);
    return strLine;
}

QDateTime LogFileRecord::parseTime(QStringView strTime)
{
    if (strTime.size() != kTimeLength || !startsWithAbsoluteTime(strTime) || strTime.at(4) != u'.'
        || strTime.at(7) != u'.' || strTime.at(19) != u'.')
        return QDateTime();
    const QDate date(digits(strTime, 0, 4), digits(strTime, 5, 2), digits(strTime, 8, 2));
    const QTime time(digits(strTime, 11, 2), digits(strTime, 14, 2), digits(strTime, 17, 2), digits(strTime, 20, 3));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time);
}

void LogFileRecord::clear()
{
    m_strMessageLine.clear();
    m_strMetadataLine.clear();
    m_tTimestamp = QDateTime();
    m_strSource.clear();
    m_strPayload.clear();
    m_strMetadata.clear();
}

bool LogFileRecord::readOwn(QIODevice& device)
{
    clear();
    if (device.atEnd())
        return false;
    while (!device.atEnd() && peekKind(device) == LineKind::Other)
        device.readLine();
    if (!device.atEnd() && peekKind(device) == LineKind::MessageLine) {
        m_strMessageLine = decodeLine(device.readLine());
        readContinuation(device, m_strMessageLine);
        const Fields fields = splitFields(QStringView(m_strMessageLine).mid(kPrefixLength));
        m_tTimestamp = fields.tTimestamp;
        m_strSource = fields.strSource;
        m_strPayload = fields.strRest.toString();
    }
    if (!device.atEnd() && peekKind(device) == LineKind::MetadataLine) {
        m_strMetadataLine = decodeLine(device.readLine());
        readContinuation(device, m_strMetadataLine);
        const Fields fields = splitFields(QStringView(m_strMetadataLine).mid(kPrefixLength));
        m_strMetadata = withoutLineEnd(fields.strRest).toString();
    }
    return true;
}

bool LogFileRecord::readForeign(QIODevice& device, const QRegularExpression& reTimeStamp,
                                const QRegularExpression& rePayload, const QRegularExpression& reMetadata)
{
    clear();
    if (device.atEnd())
        return false;
    m_strMessageLine = decodeLine(device.readLine());
    // An invalid expression (logged where it was read) finds nothing, without a warning for every line.
    if (reTimeStamp.isValid()) {
        const QRegularExpressionMatch match = reTimeStamp.match(m_strMessageLine);
        if (match.hasMatch())
            m_tTimestamp = parseTime(match.capturedView());
    }
    if (rePayload.isValid())
        m_strPayload = getCapturedTexts(rePayload, m_strMessageLine);
    if (reMetadata.isValid()) {
        m_strMetadata = getCapturedTexts(reMetadata, m_strMessageLine);
        m_strMetadata.remove(u'\r');
        m_strMetadata.remove(u'\n');
    }
    return true;
}
