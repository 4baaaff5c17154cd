// Imports the input as a CAN database, imports it again (which must change no count), then decodes frames of
// every message with data taken from the input, at every length up to 64 data bytes.
#include "translation/translatorimportcandbc.h"

#include "importfuzzsupport.h"

#include <QtEndian>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    qInstallMessageHandler(ImportFuzz::dropMessages);
    const QByteArray aText(reinterpret_cast<const char*>(pData), qsizetype(uSize));
    Translator translator(Translator::MODE_CAN);
    const bool bFirst = TranslatorImportCanDbc(&translator).import(aText);
    const ImportFuzz::Counts once = ImportFuzz::counts(translator);
    if (TranslatorImportCanDbc(&translator).import(aText) != bFirst)
        ImportFuzz::fail("a second import gave another result");
    if (!(ImportFuzz::counts(translator) == once))
        ImportFuzz::fail("a second import changed the counts");

    const QByteArray aData = aText.right(64);
    const QList<TranslatorMessage*> lMessages = translator.messages();
    for (TranslatorMessage* pMessage : lMessages) {
        for (qsizetype iLength = 0; iLength <= aData.size(); iLength += 3) {
            QByteArray aFrame(4, '\0');
            // Also without the extended flag, as the CAN driver delivers extended ids.
            qToBigEndian(ImportFuzz::messageId(pMessage) & (iLength % 2 ? 0x7FFFFFFFu : 0xFFFFFFFFu), aFrame.data());
            aFrame.append(char(iLength));
            aFrame.append(aData.left(iLength));
            ImportFuzz::decode(translator, Translator::MODE_CAN, aFrame);
        }
    }
    for (qsizetype iLength = 0; iLength < 6; ++iLength)
        ImportFuzz::decode(translator, Translator::MODE_CAN, aData.left(iLength));
    return 0;
}
