// Feeds a plotter variable messages built from the input. Besides crashes, hangs and sanitizer reports it checks
// two properties: the compiled search gives what the plain per-call search (kept here as the oracle: build the
// expressions, test the whole text, split, take the first matching part) gives; and for hexadecimal texts of 1
// to 8 bytes the value equals an arithmetic reading (last 2 x Bytes digits, byte swap, sign extension).
#include "app/message.h"
#include "app/parameterfinder.h"
#include "viewers/plottervalue.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

// The reference search, rebuilt on every call: an invalid pattern gives an empty result, while an
// invalid key is only skipped. The whole payload is tested first, then the metadata. The chosen
// text is split by the separator with empty parts dropped, and the first part that matches gives
// the value. For example, pattern "H=[0-9]+" with key "H=" on the part "H=42" gives "H=42" and
// then "42".
QString oracleFind(const QString& strPayload, const QString& strMetadata, const QString& strSeparator,
                   const QString& strPattern, const QString& strKey)
{
    const QRegularExpression rePattern(strPattern);
    const QRegularExpression reKey(strKey);
    if (!rePattern.isValid())
        return QString();
    QString strSource;
    if (rePattern.match(strPayload).hasMatch())
        strSource = strPayload;
    else if (rePattern.match(strMetadata).hasMatch())
        strSource = strMetadata;
    else
        return QString();
    const QStringList lParts = strSource.split(strSeparator, Qt::SkipEmptyParts);
    for (const QString& strPart : lParts) {
        const QRegularExpressionMatch match = rePattern.match(strPart);
        if (!match.hasMatch())
            continue;
        const QStringList lCaptured = match.capturedTexts();
        // A match with no captured groups yields the whole match; otherwise the captured groups
        // are joined in order, so "T=([0-9.]+)" on "T=21.5" gives "21.5".
        QString strValue = lCaptured.size() == 1 ? lCaptured.first() : lCaptured.mid(1).join(QString());
        if (reKey.isValid())
            strValue.remove(reKey);
        return strValue;
    }
    return QString();
}

// Aborting makes the fuzzer keep this input as a finding, with the two differing results printed
// beside it.
void fail(const char* pszWhat, const QString& strDetail)
{
    std::fprintf(stderr, "%s: %s\n", pszWhat, qPrintable(strDetail));
    std::abort();
}

QString fuzzedText(FuzzedDataProvider& data, size_t uMax)
{
    return QString::fromUtf8(QByteArray::fromStdString(data.ConsumeRandomLengthString(uMax)));
}

// Builds a hex text, a width, a byte order and a signedness from the input, and compares hexValue
// against an integer computation done here.
void checkHex(FuzzedDataProvider& data)
{
    // At most 16 digits, so the text always fits in 64 bits and toULongLong cannot overflow.
    const int iDigits = data.ConsumeIntegralInRange<int>(1, 16);
    // 22 characters, upper and lower case, so the index range 0 to 21 covers each of them.
    static const char kHex[] = "0123456789abcdefABCDEF";
    QString strHex;
    for (int i = 0; i < iDigits; ++i)
        strHex += QLatin1Char(kHex[data.ConsumeIntegralInRange<int>(0, 21)]);
    const quint64 uBytes = data.ConsumeIntegralInRange<quint64>(1, 8);
    const bool bLittleEndian = data.ConsumeBool();
    const bool bSigned = data.ConsumeBool();

    // The text as a number, then its last uBytes bytes (the missing leading digits are zeros).
    const quint64 uWhole = strHex.toULongLong(nullptr, 16);
    // Width 8 is handled apart because shifting a 64-bit value by 64 is undefined; for width 2 the
    // mask is 0xffff, so "1234567" keeps 0x4567.
    const quint64 uMask = uBytes == 8 ? ~quint64(0) : (quint64(1) << (8 * uBytes)) - 1;
    quint64 uValue = uWhole & uMask;
    if (bLittleEndian) {
        quint64 uSwapped = 0;
        // Reverses the kept bytes: width 2 turns 0x4567 into 0x6745.
        for (quint64 i = 0; i < uBytes; ++i)
            uSwapped = (uSwapped << 8) | ((uValue >> (8 * i)) & 0xff);
        uValue = uSwapped;
    }
    double dExpected = double(uValue);
    if (bSigned) {
        // Only these widths are sign extended, through a shift up and an arithmetic shift back;
        // width 1 with 0xff shifts by 56 and gives -1. A signed value of any other width is
        // expected to read as 0.0.
        if (uBytes == 1 || uBytes == 2 || uBytes == 4 || uBytes == 8) {
            const int iShift = int(64 - 8 * uBytes);
            dExpected = double(qint64(uValue << iShift) >> iShift);
        } else {
            dExpected = 0.0;
        }
    }
    const double dValue = PlotterValue::hexValue(strHex, uBytes, bLittleEndian, bSigned);
    // Exact comparison, since both sides come from converting a 64-bit integer to a double.
    if (dValue != dExpected)
        fail("hex value differs", strHex + QStringLiteral(" bytes=%1 le=%2 signed=%3 got %4 expected %5")
                                              .arg(uBytes).arg(bLittleEndian).arg(bSigned).arg(dValue).arg(dExpected));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    // The static initializer installs the silent message handler once per process, not on every
    // input.
    static bool s_bInit = [] {
        qInstallMessageHandler(silence);
        return true;
    }();
    (void)s_bInit;
    FuzzedDataProvider data(pData, uSize);
    // The fixed patterns include an empty one and the invalid "(" and "["; the index range 0 to 8
    // matches the nine entries.
    static const char* const kPatterns[] = {"T=([0-9.]+)", "H=[0-9]+", "(.+)", "([0-9A-Fa-f]+)", "", "(", "[",
                                            "^x(\\d)?y$", "(a)|(b)"};
    static const char* const kKeys[] = {"", "H=", "(", "\\d", "x*"};
    QString strPattern;
    if (data.ConsumeBool())
        strPattern = QString::fromLatin1(kPatterns[data.ConsumeIntegralInRange<size_t>(0, 8)]);
    else
        strPattern = fuzzedText(data, 8);
    const QString strKey = QString::fromLatin1(kKeys[data.ConsumeIntegralInRange<size_t>(0, 4)]);
    const QString strSeparator = fuzzedText(data, 3);
    const bool bHex = data.ConsumeBool();
    const bool bSigned = data.ConsumeBool();
    // A random 64-bit value shifted right by 0 to 63 bits, so the widths range from zero and small
    // counts up to huge ones, unlike the 1 to 8 of checkHex.
    const quint64 uBytes = data.ConsumeIntegral<quint64>() >> data.ConsumeIntegralInRange<int>(0, 63);
    const bool bLittleEndian = data.ConsumeBool();
    // checkHex reads from the same provider, so it consumes the bytes between the plotter settings
    // and the metadata.
    checkHex(data);
    const QString strMetadata = fuzzedText(data, 64);
    const QString strPayload = QString::fromUtf8(QByteArray::fromStdString(data.ConsumeRemainingBytesAsString()));

    const Message mMsg(QStringLiteral("fuzz"), QString(), QDateTime(), strPayload, strMetadata);
    const QString strFound = ParameterFinder(strSeparator, strPattern, strKey).find(mMsg);
    const QString strExpected = oracleFind(strPayload, strMetadata, strSeparator, strPattern, strKey);
    if (strFound != strExpected)
        fail("compiled search differs", strFound + QStringLiteral(" != ") + strExpected);

    const PlotterValue value(QStringLiteral("v"), strSeparator, strPattern, strKey, bHex, bSigned, uBytes,
                             bLittleEndian);
    double dValue = 0.0;
    // A value is checked only when extract reports success; any success must give a finite number.
    if (value.extract(mMsg, &dValue) && !std::isfinite(dValue))
        fail("non-finite value", strFound);
    return 0;
}
