// Any text through the terminal's processing, whole and cut in two where the first two bytes say. Nothing may
// crash or hang, the view never holds more characters than were fed, and for a text without an escape character
// (where no sequence can wait for its rest) the cut shows what the whole shows.
#include "viewers/terminaltext.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString show(const QStringList& lParts)
{
    QString strView;
    TerminalTextState state;
    for (const QString& strPart : lParts) {
        const TerminalTextResult result = TerminalText::process(strPart, state, TerminalTextString(strView));
        if (result.m_iBreaks != result.m_strAppend.count(QLatin1Char('\n')))
            std::abort();
        TerminalText::apply(strView, result);
    }
    return strView;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    if (iSize < 2)
        return 0;
    const size_t iCutSeed = size_t(pData[0]) | (size_t(pData[1]) << 8);
    const QString strText = QString::fromUtf8(reinterpret_cast<const char*>(pData + 2), qsizetype(iSize - 2));
    qsizetype iCut = qsizetype(iCutSeed % size_t(strText.size() + 1));
    // A stream is cut between characters, never inside one.
    if (iCut > 0 && iCut < strText.size() && strText.at(iCut).isLowSurrogate() && strText.at(iCut - 1).isHighSurrogate())
        --iCut;

    const QString strWhole = show({strText});
    const QString strCut = show({strText.left(iCut), strText.mid(iCut)});
    if (strWhole.size() > strText.size() || strCut.size() > strText.size())
        std::abort();
    if (!strText.contains(QChar(0x1b)) && strWhole != strCut)
        std::abort();
    return 0;
}
