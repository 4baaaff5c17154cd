// Feeds arbitrary chunks, in every framing mode, to MessageCollector::collect. Besides crashes, hangs and
// sanitizer reports it checks two properties of the line framing with a plain-text delimiter: the lines do not
// depend on how the stream was cut into chunks, and they equal those of the straightforward algorithm (replace
// delimiter runs and CR/LF runs by one line feed in the decoded text, split, drop empty parts). Time-outs between
// the chunks of text never change a character.
#include "app/messagecollector.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

enum Mode { LineLiteral, LineExpression, LineRunLength, LineWithoutDelimiter, ByteStuffing, RunLength, PassThrough };

struct Setup
{
    Mode eMode = PassThrough;
    bool bBinary = false;
    QString strDelimiter;
    QString strFrameStart;
    QString strFrameEnd;
    quint8 ucEscape = 0;
    quint32 uRleOffset = 0;
    qint32 iRleLength = 0;
};

struct Step
{
    enum Kind { Bytes, Text, Timeout, Clear } eKind = Bytes;
    QByteArray baData;
};

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

QString hexByte(quint8 u)
{
    return QStringLiteral("%1").arg(u, 2, 16, QLatin1Char('0')).toUpper();
}

Setup makeSetup(FuzzedDataProvider& data)
{
    static const char* const kExpressions[] = {"\\r?\\n", "[;|]", "E.D", "(ab)+", "x*", "^", "(", "\\d", "0A|0D"};
    // A CR or LF inside a delimiter ends the line before the delimiter is complete, so the plain-text
    // delimiters hold them only at their end: then the lines do not depend on the chunks.
    static const char* const kLiterals[] = {"\\n", "\\r\\n", ";", "END", "0A", "0D0A", "\\.", "ab"};
    Setup setup;
    setup.eMode = Mode(data.ConsumeIntegralInRange<int>(LineLiteral, PassThrough));
    setup.bBinary = data.ConsumeBool();
    if (setup.eMode == LineExpression)
        setup.strDelimiter = QString::fromLatin1(kExpressions[data.ConsumeIntegralInRange<size_t>(0, 8)]);
    else if (setup.eMode == LineLiteral || setup.eMode == LineRunLength)
        setup.strDelimiter = QString::fromLatin1(kLiterals[data.ConsumeIntegralInRange<size_t>(0, 7)]);
    setup.ucEscape = data.ConsumeIntegral<quint8>();
    setup.strFrameStart = hexByte(data.ConsumeIntegral<quint8>());
    setup.strFrameEnd = hexByte(data.ConsumeIntegral<quint8>());
    setup.uRleOffset = data.ConsumeIntegralInRange<quint32>(0, 6);
    setup.iRleLength = data.ConsumeIntegralInRange<qint32>(-9, 9);
    return setup;
}

QList<Step> makeSteps(FuzzedDataProvider& data)
{
    QList<Step> lSteps;
    while (data.remaining_bytes() > 0 && lSteps.size() < 64) {
        Step step;
        const int iKind = data.ConsumeIntegralInRange<int>(0, 15);
        step.eKind = iKind < 12 ? Step::Bytes : iKind < 14 ? Step::Text : iKind < 15 ? Step::Timeout : Step::Clear;
        const std::string strData = data.ConsumeRandomLengthString(256);
        step.baData = QByteArray(strData.data(), qsizetype(strData.size()));
        lSteps.append(step);
    }
    return lSteps;
}

void configure(MessageCollector& collector, const Setup& setup)
{
    collector.m_bBinaryMode = setup.bBinary;
    collector.m_bLineMode = setup.eMode <= LineWithoutDelimiter;
    collector.m_bRunLengthEncodedMode = setup.eMode == LineRunLength || setup.eMode == RunLength;
    collector.m_bByteStuffingMode = setup.eMode == ByteStuffing;
    collector.m_strLineDelimiterReceive = setup.strDelimiter;
    collector.m_strFrameStart = setup.strFrameStart;
    collector.m_strFrameEnd = setup.strFrameEnd;
    collector.m_ucEscape = setup.ucEscape;
    collector.m_uRleOffset = setup.uRleOffset;
    collector.m_uRleLength = setup.iRleLength;
}

Message messageOf(const Step& step)
{
    if (step.eKind == Step::Text)
        return Message(QString(), QString(), QDateTime(), QString::fromUtf8(step.baData), QString());
    return Message(QString(), QString(), QDateTime(), step.baData, QStringLiteral("m"));
}

[[noreturn]] void fail(const char* pWhat, const QStringList& lExpected, const QStringList& lActual);

// Runs the steps and returns every emitted text; the rest that waits at the end is flushed. A clear step drops
// what is held, as a new peer of the link does (odd data length) or as a device start does; piEmittedBeforeClear
// receives how many texts had been emitted when the last clear step ran.
QStringList run(const Setup& setup, const QList<Step>& lSteps, qsizetype* piEmittedBeforeClear = nullptr)
{
    MessageCollector collector;
    configure(collector, setup);
    QStringList lTexts;
    QObject::connect(&collector, &MessageCollector::signalMessage,
                     [&lTexts](const Message& msg) { lTexts.append(msg.m_strPayload); });
    for (const Step& step : lSteps) {
        if (step.eKind == Step::Timeout) {
            if (collector.m_iDelimiterTimerState == 1)
                collector.slotDelimiterTimeout();
        } else if (step.eKind == Step::Clear) {
            const qsizetype iHeld = collector.pendingBytes();
            if (step.baData.size() % 2 == 1) {
                if (collector.dropUnframed(QStringLiteral("S")) != iHeld)
                    fail("dropUnframed reports another size than was held", {}, {});
            } else {
                collector.clearRxBuffer();
            }
            if (collector.pendingBytes() != 0 || collector.m_iDelimiterTimerState != 0)
                fail("something is still held after a clear", {}, {});
            if (piEmittedBeforeClear)
                *piEmittedBeforeClear = lTexts.size();
        } else {
            collector.collect(QStringLiteral("S"), messageOf(step), QStringLiteral("P"));
        }
    }
    // The stream ends here: what waits leaves as at a link's end, a character whose other bytes never came too.
    collector.flushRest();
    // A time-out may still be due for a rest that went meanwhile (a lone zero byte of length-prefixed lines); it
    // finds nothing left to flush.
    if (collector.m_iDelimiterTimerState == 1) {
        const qsizetype iEmitted = lTexts.size();
        collector.slotDelimiterTimeout();
        if (lTexts.size() != iEmitted)
            fail("the link's end left a rest for a time-out", {}, lTexts.mid(iEmitted));
    }
    if (collector.m_iDelimiterTimerState != 0)
        fail("a time-out is still running after the link's end", {}, {});
    // Only unfinished binary frames may wait on.
    if (setup.eMode != ByteStuffing && setup.eMode != RunLength && collector.pendingBytes() != 0)
        fail("something is still held after the link's end", {}, {});
    return lTexts;
}

// The line framing written the plain way, for one chunk that holds the whole stream.
QStringList referenceLines(const Setup& setup, const QByteArray& baStream)
{
    QString strText;
    if (setup.bBinary)
        strText = QString::fromLatin1(baStream.toHex().toUpper());
    else
        strText = QString::fromUtf8(baStream);
    strText.replace(QRegularExpression(QLatin1Char('(') + setup.strDelimiter + QStringLiteral(")+")),
                    QStringLiteral("\n"));
    strText.replace(QRegularExpression(QStringLiteral("(\\r)+")), QStringLiteral("\n"));
    strText.replace(QRegularExpression(QStringLiteral("(\\n)+")), QStringLiteral("\n"));
    QStringList lLines;
    for (const QString& strPart : strText.split(QLatin1Char('\n'))) {
        if (!strPart.isEmpty())
            lLines.append(strPart);
    }
    return lLines;
}

[[noreturn]] void fail(const char* pWhat, const QStringList& lExpected, const QStringList& lActual)
{
    std::fprintf(stderr, "%s\nexpected: %s\nactual:   %s\n", pWhat,
                 qPrintable(lExpected.join(QStringLiteral(" | "))), qPrintable(lActual.join(QStringLiteral(" | "))));
    std::abort();
}

// Nothing held before a clear reaches what is framed after it: from there on the collector frames exactly as a
// new one fed the later steps.
void checkClearProperty(const Setup& setup, const QList<Step>& lSteps)
{
    qsizetype iLastClear = -1;
    for (qsizetype i = 0; i < lSteps.size(); ++i) {
        if (lSteps.at(i).eKind == Step::Clear)
            iLastClear = i;
    }
    if (iLastClear < 0)
        return;
    qsizetype iBefore = 0;
    const QStringList lAll = run(setup, lSteps, &iBefore);
    const QStringList lFresh = run(setup, lSteps.mid(iLastClear + 1));
    if (lAll.mid(iBefore) != lFresh)
        fail("data held before a clear reached later messages", lFresh, lAll.mid(iBefore));
}

void checkLineProperties(const Setup& setup, const QList<Step>& lSteps)
{
    QByteArray baStream;
    for (const Step& step : lSteps) {
        if (step.eKind != Step::Bytes)
            return;
        baStream += step.baData;
    }
    Step whole;
    whole.baData = baStream;
    const QStringList lWhole = run(setup, {whole});
    const QStringList lChunked = run(setup, lSteps);
    if (lChunked != lWhole)
        fail("lines depend on the chunks", lWhole, lChunked);
    const QStringList lReference = referenceLines(setup, baStream);
    if (lWhole != lReference)
        fail("lines differ from the plain algorithm", lReference, lWhole);
}

// A time-out cuts a line, never a character: where only line ends end lines (or nothing is cut at all), the text
// of everything emitted is the same whether or not time-outs fell between the chunks, however many.
void checkTimeoutProperty(const Setup& setup, const QList<Step>& lSteps)
{
    static const QStringList lLineEndsOnly{QStringLiteral("\\n"), QStringLiteral("\\r\\n"),
                                           QStringLiteral("\\r?\\n")};
    const bool bText = !setup.bBinary && (setup.eMode == LineLiteral || setup.eMode == LineExpression
                                          || setup.eMode == LineWithoutDelimiter || setup.eMode == PassThrough);
    if (!bText || !(setup.strDelimiter.isEmpty() || lLineEndsOnly.contains(setup.strDelimiter)))
        return;
    QList<Step> lWithoutTimeouts;
    for (const Step& step : lSteps) {
        if (step.eKind == Step::Text || step.eKind == Step::Clear)
            return;
        if (step.eKind == Step::Bytes)
            lWithoutTimeouts.append(step);
    }
    auto textOf = [](const QStringList& lTexts) {
        QString strText = lTexts.join(QString());
        strText.remove(QLatin1Char('\r'));
        strText.remove(QLatin1Char('\n'));
        return strText;
    };
    const QString strWith = textOf(run(setup, lSteps));
    const QString strWithout = textOf(run(setup, lWithoutTimeouts));
    if (strWith != strWithout)
        fail("a time-out changed the text", {strWithout}, {strWith});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pArgv)
{
    qInstallMessageHandler(silence);
    // The delimiter time-out is a QTimer, which needs an application object.
    static QCoreApplication app(*pArgc, *pArgv);
    registerMessageMetaType();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    FuzzedDataProvider data(pData, iSize);
    const Setup setup = makeSetup(data);
    const QList<Step> lSteps = makeSteps(data);
    run(setup, lSteps);
    checkClearProperty(setup, lSteps);
    checkTimeoutProperty(setup, lSteps);
    if (setup.eMode == LineLiteral)
        checkLineProperties(setup, lSteps);
    return 0;
}
