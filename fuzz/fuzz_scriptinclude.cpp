// Include resolution on a few script files made of the input: it must end, give one record per resolved line,
// and every record must carry the text of its file's line (or that line turned into a comment).
#include "scripting/includeresolver.h"

#include <QMap>

#include <cstdint>
#include <cstdlib>

namespace {

const QString g_strProjectDir = QStringLiteral("/p");

// Files held in memory; "/p/c/d.js" exists but cannot be read.
class MemorySource : public IncludeResolver::Source
{
public:
    QMap<QString, QStringList> m_files;

    bool exists(const QString& strPath) const override
    {
        return m_files.contains(strPath) || strPath == QLatin1String("/p/c/d.js") || strPath == g_strProjectDir ||
               strPath == QLatin1String("/p/c");
    }
    bool readLines(const QString& strPath, QStringList& lLines, QString* = nullptr) const override
    {
        const auto it = m_files.constFind(strPath);
        if (it == m_files.cend())
            return false;
        lLines = it.value();
        return true;
    }
};

QStringList splitLines(const QByteArray& baText)
{
    QStringList lLines = QString::fromUtf8(baText).split(QLatin1Char('\n'));
    if (lLines.size() > 1 && lLines.constLast().isEmpty())
        lLines.removeLast();
    return lLines;
}

bool isRewrite(const QString& strRecord, const QString& strLine)
{
    return strRecord == strLine || strRecord == QStringLiteral("//") + strLine ||
           strRecord == QStringLiteral("// Error on open include file: ") + strLine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static const QString lNames[] = {QStringLiteral("/p/main.js"), QStringLiteral("/p/a.js"), QStringLiteral("/p/b.js"),
                                     QStringLiteral("/p/c/e.js")};
    const QList<QByteArray> lParts = QByteArray(reinterpret_cast<const char*>(pData), qsizetype(uSize)).split('\0');
    MemorySource source;
    for (qsizetype i = 0; i < lParts.size() && i < 4; ++i)
        source.m_files.insert(lNames[i], splitLines(lParts.at(i)));

    IncludeResolver resolver(g_strProjectDir, source);
    int iMissing = 0;
    resolver.setMissingInclude([&iMissing](const IncludeLine&, const QString&) { ++iMissing; });
    IncludeLineList lLines;
    resolver.resolve(nullptr, lNames[0], lLines);

    const QString strText = IncludeResolver::joinLines(lLines);
    if (strText.count(QLatin1Char('\n')) != lLines.size())
        std::abort();
    for (const IncludeLine& record : std::as_const(lLines)) {
        if (record.text.contains(QLatin1Char('\n')))
            std::abort();
        const auto it = source.m_files.constFind(record.file);
        if (it == source.m_files.cend())
            std::abort();
        const QStringList& lFile = it.value();
        if (lFile.isEmpty()) {
            if (record.line != 1 || !isRewrite(record.text, QString()))
                std::abort();
            continue;
        }
        if (record.line < 1 || record.line > lFile.size() || !isRewrite(record.text, lFile.at(record.line - 1)))
            std::abort();
        // What is left matching an include line was never resolved: impossible after the last pass.
        QString strName;
        if (IncludeResolver::includedName(record.text, &strName))
            std::abort();
    }
    return 0;
}
