// Builds a script-style protocol from the input (id positions, a protocol offset that may lie near 2^32, scalar
// and unsigned signals with offsets, byte orders and display bases) and decodes frames taken from the rest.
// Besides crashes and sanitizer reports it checks: no result is larger than its frame, the read position grows
// by exactly the result, the text only grows; and values decoded, set again and encoded decode to the same
// values.
#include "translation/translator.h"
#include "translation/translatormessage.h"
#include "translation/translatorowner.h"
#include "translation/translatorprotocol.h"
#include "translation/translatorsignaluser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QJSValue>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds the trace texts, as an owner with a window makes the translator do, and drops them.
class DroppingOwner : public TranslatorOwner
{
public:
    QString title() const override { return QStringLiteral("Fuzz"); }
    void trace(QString strText) override { m_iTraced += strText.size(); }
    void callCallback(QString, QString, QJSValueList, QStringList, bool) override { ++m_iCalls; }
    void sendMessage(QString, QString) override {}
    void sendMessage(QString, QString, QString) override {}
    void sendMessage(QString, QString, QString, QString) override {}
    void sendMessage(Message) override { ++m_iCalls; }
    void appendProtocolItem(TranslatorProtocol*) override {}
    void protocolItemChanged(TranslatorProtocol*) override {}
    qsizetype m_iTraced = 0;
    int m_iCalls = 0;
};

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* pszWhat)
{
    std::fprintf(stderr, "%s\n", pszWhat);
    std::abort();
}

const char* const g_apszTypes[] = {"Bool",   "Int8",   "Int16",  "Int32",  "Int64",   "Uint8",
                                   "Uint16", "Uint32", "Uint64", "Float32", "Float64"};

uint consumeOffset(FuzzedDataProvider& data)
{
    switch (data.ConsumeIntegralInRange(0, 7)) {
    case 0:
        return 0xFFFFFFFFu - data.ConsumeIntegralInRange<uint>(0, 16); // near 2^32
    case 1:
        return data.ConsumeIntegralInRange<uint>(0, 40);
    default:
        return data.ConsumeIntegralInRange<uint>(0, 3);
    }
}

TranslatorSignal* createSignal(Translator& translator, FuzzedDataProvider& data, int iIndex)
{
    const char* pszType = g_apszTypes[data.ConsumeIntegralInRange<size_t>(0, std::size(g_apszTypes) - 1)];
    const QByteArray baSlot = QByteArray("create") + pszType;
    TranslatorSignal* pSignal = nullptr;
    QMetaObject::invokeMethod(&translator, baSlot.constData(), Qt::DirectConnection,
                              Q_RETURN_ARG(TranslatorSignal*, pSignal), Q_ARG(QString, QStringLiteral("s%1").arg(iIndex)),
                              Q_ARG(uint, consumeOffset(data)));
    if (!pSignal)
        fail("a create slot returned null");
    auto* pUser = static_cast<TranslatorSignalUser*>(pSignal);
    if (data.ConsumeBool())
        pUser->setLittleEndian();
    if (data.ConsumeBool())
        pUser->setHex();
    if (data.ConsumeIntegralInRange(0, 7) == 0)
        pUser->suppress();
    return pSignal;
}

bool sameValue(const QJSValue& a, const QJSValue& b)
{
    if (a.isNumber() && b.isNumber()) {
        const double dA = a.toNumber();
        const double dB = b.toNumber();
        return dA == dB || (std::isnan(dA) && std::isnan(dB));
    }
    return a.toString() == b.toString() && a.isUndefined() == b.isUndefined();
}

// Sets every decoded value again through the script conversion, encodes the message and decodes the bytes with
// a copy of it: the copy must hold the same values.
void checkRoundTrip(TranslatorMessage* pMessage)
{
    for (TranslatorSignal* pSignal : pMessage->signalList()) {
        if (!pSignal->isValid())
            return;
    }
    for (TranslatorSignal* pSignal : pMessage->signalList()) {
        if (!pSignal->setValue(pSignal->getValue()))
            fail("a decoded value was refused");
    }
    QByteArray aEncoded;
    if (pMessage->translate(aEncoded) == 0 && !pMessage->signalList().isEmpty()) {
        // Only an offset near 2^32 may refuse to encode.
        for (TranslatorSignal* pSignal : pMessage->signalList()) {
            if (pSignal->offset() > 0xFFFF0000u)
                return;
        }
        fail("a message with values did not encode");
    }
    TranslatorMessage* pCopy = pMessage->clone();
    QString strText;
    int iPos = 0;
    if (!pCopy->translate(aEncoded, strText, iPos))
        fail("an encoded message did not decode");
    if (iPos != aEncoded.size())
        fail("decoding did not end at the end of the encoding");
    for (qsizetype i = 0; i < pMessage->signalList().size(); ++i) {
        TranslatorSignal* pOriginal = pMessage->signalList().at(i);
        TranslatorSignal* pDecoded = pCopy->signalList().at(i);
        if (!sameValue(pOriginal->getValue(), pDecoded->getValue()))
            fail("a value changed on its way through encoding");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static const bool bQuiet = [] {
        qInstallMessageHandler(dropMessages);
        return true;
    }();
    (void)bQuiet;
    FuzzedDataProvider data(pData, uSize);
    DroppingOwner owner;
    Translator translator;
    translator.setOwner(&owner);
    translator.openScriptFile(QString());
    translator.setVerbose(data.ConsumeIntegralInRange(0, 2));

    const QString strPositions = QString::fromLatin1(data.ConsumeRandomLengthString(16));
    TranslatorProtocol* pProtocol = translator.createProtocol(QStringLiteral("P"), consumeOffset(data), strPositions);
    const QByteArray aFirst = QByteArray::fromStdString(data.ConsumeRandomLengthString(64));
    // The message answers the id of the first frame, so that the frames reach its signals.
    TranslatorMessage* pMessage = translator.createMessage(QStringLiteral("M"), pProtocol->getMessageId(aFirst));
    const int iSignals = data.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < iSignals; ++i)
        pMessage->append(createSignal(translator, data, i));
    if (data.ConsumeBool())
        pMessage->setCallback(QStringLiteral("onM"));
    pProtocol->append(pMessage);

    QString strTo;
    int iReadPos = 0;
    QByteArray aFrame = aFirst;
    for (int iFrame = 0; iFrame < 16; ++iFrame) {
        const QString strBefore = strTo;
        const int iBefore = iReadPos;
        // An unshared copy, so that a read past its end is seen.
        const QByteArray aFrom(aFrame.constData(), aFrame.size());
        const int iResult = translator.translate(aFrom, strTo, Translator::MODE_SCRIPT, iReadPos);
        if (iResult < 0 || iResult > aFrom.size())
            fail("a result lies outside its frame");
        if (iReadPos != iBefore + iResult)
            fail("the read position did not grow by the result");
        if (!strTo.startsWith(strBefore) || (iResult == 0) != (strTo.size() == strBefore.size()))
            fail("the text did not only grow");
        if (iResult != 0)
            checkRoundTrip(pMessage);
        if (data.remaining_bytes() == 0)
            break;
        aFrame = QByteArray::fromStdString(data.ConsumeRandomLengthString(64));
    }
    return 0;
}
