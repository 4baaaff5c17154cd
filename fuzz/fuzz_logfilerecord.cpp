// Feeds arbitrary files to the log-file record readers (the program's own two-line records and foreign lines
// cut by expressions). Besides crashes, hangs and sanitizer reports it checks that every read step consumes
// something and, for records made by the writer from arbitrary fields, that the reader gives those fields back
// (the text with the line feed the writer adds, the metadata without the line end of its line), as long as no
// line inside a field begins with one of the two prefixes.
#include "app/message.h"
#include "devices/logfilerecord.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* pWhat, const QString& strExpected, const QString& strActual)
{
    std::fprintf(stderr, "%s\nexpected: [%s]\nactual:   [%s]\n", pWhat, qPrintable(strExpected),
                 qPrintable(strActual));
    std::abort();
}

QByteArray consumeBytes(FuzzedDataProvider& data, size_t iMax)
{
    const std::string str = data.ConsumeRandomLengthString(iMax);
    return QByteArray(str.data(), qsizetype(str.size()));
}

// Reads the whole buffer record by record; every step that reports a record must have consumed bytes.
void readAll(const QByteArray& baFile, bool bOwn, const QRegularExpression& reTime, const QRegularExpression& rePayload,
             const QRegularExpression& reMetadata)
{
    QBuffer buffer;
    buffer.setData(baFile);
    buffer.open(QIODevice::ReadOnly);
    LogFileRecord record;
    for (;;) {
        const qint64 iBefore = buffer.pos();
        const bool bRead = bOwn ? record.readOwn(buffer) : record.readForeign(buffer, reTime, rePayload, reMetadata);
        if (!bRead)
            break;
        if (buffer.pos() <= iBefore)
            fail("a read step consumed nothing", QString(), QString());
    }
    if (!buffer.atEnd())
        fail("the reader stopped before the end", QString(), QString());
}

bool holdsPrefixLine(const QString& strField)
{
    qsizetype i = 0;
    while ((i = strField.indexOf(u'\n', i)) >= 0) {
        ++i;
        const QStringView strLine = QStringView(strField).mid(i);
        if (strLine.startsWith(u"Message:   ") || strLine.startsWith(u"Metadata:  "))
            return true;
    }
    return false;
}

QString withoutLineEnd(QString str)
{
    if (str.endsWith(u'\n'))
        str.chop(1);
    if (str.endsWith(u'\r'))
        str.chop(1);
    return str;
}

void checkRoundTrip(FuzzedDataProvider& data)
{
    const QString strSource = QString::fromUtf8(consumeBytes(data, 32));
    const QString strText = QString::fromUtf8(consumeBytes(data, 512));
    const QString strMetadata = QString::fromUtf8(consumeBytes(data, 256));
    const QDateTime tTime = QDateTime::fromMSecsSinceEpoch(data.ConsumeIntegralInRange<qint64>(0, 4102444800000));
    const Message msg(strSource, QString(), tTime, strText, strMetadata);
    const QByteArray baRecords = LogFileRecord::format(msg) + LogFileRecord::format(msg);

    QBuffer buffer;
    buffer.setData(baRecords);
    buffer.open(QIODevice::ReadOnly);
    LogFileRecord record;
    if (!record.readOwn(buffer))
        fail("no record", QString(), QString());
    // A separator or a line feed in the source, or a field line that looks like a record line, cannot be told
    // apart from the layout: such records are only read, not compared.
    if (strSource.contains(QStringLiteral(":  ")) || strSource.contains(u'\n') || strSource.contains(u'\r')
        || holdsPrefixLine(strText) || holdsPrefixLine(strMetadata))
        return;
    const QString strExpectedText = strText.endsWith(u'\n') ? strText : strText + u'\n';
    if (record.m_strPayload != strExpectedText)
        fail("text", strExpectedText, record.m_strPayload);
    if (record.m_strSource != strSource)
        fail("source", strSource, record.m_strSource);
    if (record.m_strMetadata != withoutLineEnd(strMetadata))
        fail("metadata", withoutLineEnd(strMetadata), record.m_strMetadata);
    if (LogFileRecord::timeText(record.m_tTimestamp) != LogFileRecord::timeText(tTime))
        fail("time", LogFileRecord::timeText(tTime), LogFileRecord::timeText(record.m_tTimestamp));
    if (!record.readOwn(buffer) || record.m_strPayload != strExpectedText || !buffer.atEnd())
        fail("second record", strExpectedText, record.m_strPayload);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qInstallMessageHandler(silence);
    static QCoreApplication app(*pArgc, *pArgv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    // Expressions a user might configure, broken ones included; the reader compiles none of its own per line.
    static const QRegularExpression kExpressions[] = {
        QRegularExpression(QStringLiteral(
            "[0-9]{4,4}.[0-9]{2,2}.[0-9]{2,2} [0-9]{2,2}:[0-9]{2,2}:[0-9]{2,2}.[0-9]{3,3}")),
        QRegularExpression(QStringLiteral("data=(\\w+)")),
        QRegularExpression(QStringLiteral("\\[(\\w+)\\]\\s*(\\S*)")),
        QRegularExpression(QStringLiteral(".*")),
        QRegularExpression(QString()),
        QRegularExpression(QStringLiteral("(")),
        QRegularExpression(QStringLiteral("^$")),
        QRegularExpression(QStringLiteral("[\\s\\S]*$")),
    };
    constexpr size_t kExpressionCount = sizeof(kExpressions) / sizeof(kExpressions[0]);
    FuzzedDataProvider data(pData, iSize);
    switch (data.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        readAll(QByteArray::fromStdString(data.ConsumeRemainingBytesAsString()), true, kExpressions[0],
                kExpressions[0], kExpressions[0]);
        break;
    case 1: {
        const QRegularExpression& reTime = kExpressions[data.ConsumeIntegralInRange<size_t>(0, kExpressionCount - 1)];
        const QRegularExpression& rePayload = kExpressions[data.ConsumeIntegralInRange<size_t>(0, kExpressionCount - 1)];
        const QRegularExpression& reMetadata = kExpressions[data.ConsumeIntegralInRange<size_t>(0, kExpressionCount - 1)];
        readAll(QByteArray::fromStdString(data.ConsumeRemainingBytesAsString()), false, reTime, rePayload, reMetadata);
        break;
    }
    default:
        checkRoundTrip(data);
        break;
    }
    return 0;
}
