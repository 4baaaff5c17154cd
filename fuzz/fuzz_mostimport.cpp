// Imports the input as a MOST function catalogue, imports it again (which must change no count), then decodes
// TelmCom frames of every message with parameters taken from the input, at several lengths.
#include "translation/translatorimportmostxml.h"

#include "importfuzzsupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    qInstallMessageHandler(ImportFuzz::dropMessages);
    const QByteArray aText(reinterpret_cast<const char*>(pData), qsizetype(uSize));
    Translator translator;
    const bool bFirst = TranslatorImportMostXml(&translator).import(aText);
    const ImportFuzz::Counts once = ImportFuzz::counts(translator);
    if (TranslatorImportMostXml(&translator).import(aText) != bFirst)
        ImportFuzz::fail("a second import gave another result");
    if (!(ImportFuzz::counts(translator) == once))
        ImportFuzz::fail("a second import changed the counts");

    const QByteArray aParameters = aText.right(40);
    const QList<TranslatorMessage*> lMessages = translator.messages();
    for (TranslatorMessage* pMessage : lMessages) {
        const quint32 uId = ImportFuzz::messageId(pMessage);
        QByteArray aFrame(13, '\0');
        aFrame[7] = char(uId >> 24);
        aFrame[10] = char(uId >> 16);
        aFrame[11] = char(uId >> 8);
        aFrame[12] = char(uId);
        for (qsizetype iLength = 0; iLength <= aParameters.size(); iLength += 5)
            ImportFuzz::decode(translator, Translator::MODE_MOST, aFrame + aParameters.left(iLength));
        ImportFuzz::decode(translator, Translator::MODE_MOST, aFrame.left(12));
    }
    return 0;
}
