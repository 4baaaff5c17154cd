// The error report's position mapping on arbitrary texts and map sizes: no crash, a text without "@" (or an
// empty map) comes back unchanged, and only the part from the last line's "@" on may change.
#include "scripting/errorposition.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    if (uSize == 0)
        return 0;
    const int iRecords = pData[0];
    IncludeLineList lLines;
    for (int i = 0; i < iRecords; ++i)
        lLines.append(IncludeLine{nullptr, QStringLiteral("f%1.js").arg(i % 7), i + 1, QString()});
    const QString strText = QString::fromUtf8(reinterpret_cast<const char*>(pData + 1), qsizetype(uSize - 1));
    const QString strMapped = mapErrorPosition(strText, lLines);
    if ((!strText.contains(QLatin1Char('@')) || lLines.isEmpty()) && strMapped != strText)
        std::abort();
    if (strMapped != strText) {
        // "$" also matches before a final line break, so the last line may be the one in front of it.
        const qsizetype iEnd = strText.endsWith(QLatin1Char('\n')) ? strText.size() - 1 : strText.size();
        const qsizetype iLineStart = iEnd > 0 ? strText.lastIndexOf(QLatin1Char('\n'), iEnd - 1) + 1 : 0;
        const qsizetype iAt = strText.indexOf(QLatin1Char('@'), iLineStart);
        if (iAt < 0 || strMapped.left(iAt) != strText.left(iAt) || !strMapped.mid(iAt).startsWith(QLatin1String("@f")))
            std::abort();
    }
    return 0;
}
