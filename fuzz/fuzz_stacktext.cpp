// The error report's position mapping on arbitrary texts and map sizes: no crash, a text without "@" (or an
// empty map) comes back unchanged, and each line changes only from its first "@" on.
#include "scripting/errorposition.h"

#include <QStringList>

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
        // Every line (each frame of a stack) maps on its own: a line keeps its count and changes only from its
        // first "@" on, into a mapped position.
        const QStringList lText = strText.split(QLatin1Char('\n'));
        const QStringList lMapped = strMapped.split(QLatin1Char('\n'));
        if (lText.size() != lMapped.size())
            std::abort();
        for (qsizetype i = 0; i < lText.size(); ++i) {
            if (lText.at(i) == lMapped.at(i))
                continue;
            const qsizetype iAt = lText.at(i).indexOf(QLatin1Char('@'));
            if (iAt < 0 || lMapped.at(i).left(iAt) != lText.at(i).left(iAt)
                || !lMapped.at(i).mid(iAt).startsWith(QLatin1String("@f")))
                std::abort();
        }
    }
    return 0;
}
