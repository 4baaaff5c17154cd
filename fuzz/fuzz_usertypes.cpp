// Builds a tree of the signal types a translator script builds (structs, arrays, strings, spaces,
// enumerations, scalars) from the input, then:
// - decodes a frame from the input with it: no crash or hang, the position stays inside the frame and never
//   before its start, and no array grows by more elements than the frame has bytes;
// - fills a second tree of the same shape with values from the input and encodes it; when that succeeds, a
//   copy of the tree decodes the bytes into the same values and sends the same bytes again.
// Input: 16-bit size and the tree's choices, 16-bit size and the frame, then the value choices. The round-trip
// test writes such inputs with VORANTIS_ROUNDTRIP_SEEDS_DIR.
#include "translation/translator.h"
#include "translation/translatorowner.h"

#include "usertypetree.h"

#include <cstdio>
#include <cstdlib>

namespace {

class DroppingOwner : public TranslatorOwner
{
public:
    QString title() const override { return QStringLiteral("Fuzz"); }
    void trace(QString strText) override { m_iTraced += strText.size(); }
    void callCallback(QString, QString, QJSValueList, QStringList, bool) override {}
    void sendMessage(QString, QString) override {}
    void sendMessage(QString, QString, QString) override {}
    void sendMessage(QString, QString, QString, QString) override {}
    void sendMessage(Message) override {}
    void appendProtocolItem(TranslatorProtocol*) override {}
    void protocolItemChanged(TranslatorProtocol*) override {}
    qsizetype m_iTraced = 0;
};

void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] void fail(const char* pszWhat, const QString& strDetail = QString())
{
    std::fprintf(stderr, "%s %s\n", pszWhat, qPrintable(strDetail));
    std::abort();
}

// The next part behind its 16-bit size; what is missing is empty.
QByteArray takePart(const QByteArray& aInput, qsizetype& iPos)
{
    if (aInput.size() - iPos < 2) {
        iPos = aInput.size();
        return QByteArray();
    }
    const qsizetype iSize = qsizetype(uchar(aInput.at(iPos))) << 8 | uchar(aInput.at(iPos + 1));
    iPos += 2;
    const QByteArray aPart = aInput.mid(iPos, iSize);
    iPos += aPart.size();
    return aPart;
}

// Element counts of every array in the tree, in walk order over all elements.
void countElements(TranslatorSignal* pSignal, QList<uint>& lCounts)
{
    if (auto* pStruct = qobject_cast<TranslatorSignalUserStruct*>(pSignal)) {
        for (TranslatorSignal* pMember : pStruct->members())
            countElements(pMember, lCounts);
    } else if (auto* pArray = qobject_cast<TranslatorSignalUserArray*>(pSignal)) {
        lCounts.append(pArray->getSignalCount());
        for (TranslatorSignal* pElement : pArray->elements())
            countElements(pElement, lCounts);
    }
}

void decodeFrame(const QByteArray& aTree, const QByteArray& aFrame)
{
    DroppingOwner owner;
    Translator translator;
    translator.setOwner(&owner);
    UserTypeTree::ByteChoices choices(aTree.constData(), aTree.size());
    UserTypeTree::Builder<UserTypeTree::ByteChoices> builder(translator, choices);
    TranslatorSignal* pRoot = builder.build();
    const qsizetype iSignalsBefore = translator.signalList().size();
    for (int iStart : {0, int(aFrame.size() / 2)}) {
        QString strText;
        int iPos = iStart;
        pRoot->translate(aFrame, strText, iPos);
        if (iPos < iStart || iPos > aFrame.size())
            fail("the position left the frame");
    }
    // Each element a receive adds read at least one byte, or ended the array.
    const qsizetype iAdded = translator.signalList().size() - iSignalsBefore;
    if (iAdded > 2 * (aFrame.size() + 1) * qMax<qsizetype>(1, iSignalsBefore))
        fail("arrays grew beyond the frame");
}

void roundTrip(const QByteArray& aTree, const QByteArray& aValues)
{
    DroppingOwner owner;
    Translator translator;
    translator.setOwner(&owner);
    UserTypeTree::ByteChoices treeChoices(aTree.constData(), aTree.size());
    UserTypeTree::Builder<UserTypeTree::ByteChoices> builder(translator, treeChoices);
    TranslatorSignal* pRoot = builder.build();
    UserTypeTree::ByteChoices valueChoices(aValues.constData(), aValues.size());
    UserTypeTree::Builder<UserTypeTree::ByteChoices> filler(translator, valueChoices);
    const QStringList lExpected = filler.fill(pRoot);
    QByteArray aSent;
    if (!pRoot->translate(aSent))
        return;
    TranslatorSignal* pCopy = pRoot->clone(nullptr);
    UserTypeTree::matchSettings(pRoot, pCopy);
    QString strText;
    int iPos = 0;
    if (!pCopy->translate(aSent, strText, iPos))
        fail("a copy did not decode what was sent:", strText);
    if (iPos != aSent.size())
        fail("a copy stopped before the end of what was sent:", strText);
    QStringList lReceived;
    UserTypeTree::readBack(pCopy, lReceived);
    if (lReceived != lExpected)
        fail("values differ:", lReceived.join(QLatin1Char('|')) + QStringLiteral(" <> ") + lExpected.join(QLatin1Char('|')));
    pCopy->copyValue();
    QByteArray aAgain;
    if (!pCopy->translate(aAgain) || aAgain != aSent)
        fail("a copy sends other bytes:", QString::fromLatin1(aAgain.toHex(' ') + " <> " + aSent.toHex(' ')));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    const QByteArray aInput(reinterpret_cast<const char*>(pData), qsizetype(uSize));
    qsizetype iPos = 0;
    const QByteArray aTree = takePart(aInput, iPos);
    const QByteArray aFrame = takePart(aInput, iPos);
    const QByteArray aValues = aInput.mid(iPos);
    decodeFrame(aTree, aFrame);
    roundTrip(aTree, aValues);
    return 0;
}
