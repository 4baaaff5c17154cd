#include "translation/translatorimportxml.h"

#include <QDebug>
#include <QDomDocument>

namespace TranslatorImportXml {

bool parse(const char* pszOperation, const QByteArray& aText, QDomDocument& document)
{
    QString strError;
    int iLine = 0;
    int iColumn = 0;
    if (document.setContent(aText, &strError, &iLine, &iColumn))
        return true;
    qWarning().noquote() << QStringLiteral("%1: no well-formed XML, line %2, column %3: %4")
                                .arg(QLatin1String(pszOperation))
                                .arg(iLine)
                                .arg(iColumn)
                                .arg(strError);
    return false;
}

quint32 number(const QString& strText, int iBase)
{
    bool bOk = false;
    const qulonglong uValue = strText.trimmed().toULongLong(&bOk, iBase);
    return bOk && uValue <= 0xFFFFFFFFu ? quint32(uValue) : 0;
}

} // namespace TranslatorImportXml
