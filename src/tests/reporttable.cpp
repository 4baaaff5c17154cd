#include "tests/reporttable.h"

#include "app/settings.h"
#include "tests/htmltext.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

QStringView rowStart(ReportRowClass eClass)
{
    switch (eClass) {
    case ReportRowClass::Passed:
        return u"<tr valign=\"top\" class=\"testPassed\">\n";
    case ReportRowClass::Failed:
        return u"<tr valign=\"top\" class=\"testFailed\">\n";
    case ReportRowClass::Marker:
        return u"<tr valign=\"top\" class=\"testMarker\">\n";
    case ReportRowClass::Standard:
        break;
    }
    return u"<tr valign=\"top\" class=\"testStandard\">\n";
}

QStringView cellStart(int iColumn)
{
    return iColumn == 0 ? QStringView(u"<td width=\"10%\" style=\"border: none; padding: 0cm\">")
                        : QStringView(u"<td width=\"15%\" style=\"border: none; padding: 0cm\">");
}

// Our anchors are plain names and stand unquoted; anything else is quoted and escaped.
void appendAnchor(QString& strOut, QStringView strAnchor)
{
    const bool bPlain = std::all_of(strAnchor.begin(), strAnchor.end(), [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-'
            || c == u'.' || c == u'_';
    });
    strOut.append(u"<p id=");
    if (bPlain) {
        strOut.append(strAnchor);
    } else {
        strOut.append(u'"');
        appendHtmlEscaped(strOut, strAnchor);
        strOut.append(u'"');
    }
    strOut.append(u'>');
}

void appendFileMarker(QString& strOut, QStringView strText, const QString& strFileName)
{
    const QString strLink = urlComponent(strFileName);
    appendHtmlEscaped(strOut, strText);
    strOut.append(u": ");
    appendHtmlEscaped(strOut, strFileName);
    strOut.append(u": <a href=\"");
    strOut.append(strLink);
    strOut.append(u"\"><img src=\"");
    strOut.append(strLink);
    strOut.append(u"\" alt=\"");
    appendHtmlEscaped(strOut, strFileName);
    strOut.append(u"\" width=\"160\" height=\"16\"></a>");
}

} // namespace

ReportRowClass reportRowClass(const QColor& colour)
{
    if (colour == QColor(Qt::green))
        return ReportRowClass::Passed;
    if (colour == QColor(Qt::red))
        return ReportRowClass::Failed;
    if (colour == QColor(Qt::blue))
        return ReportRowClass::Marker;
    return ReportRowClass::Standard;
}

ReportRowClass reportDetailClass(int iState)
{
    switch (iState) {
    case 4:
    case 6:
        return ReportRowClass::Passed;
    case 5:
    case 7:
        return ReportRowClass::Failed;
    case 11:
    case 12:
        return ReportRowClass::Marker;
    default:
        return ReportRowClass::Standard;
    }
}

ReportRowClass reportRunClass(int iState)
{
    if (iState == 5 || iState == 7)
        return ReportRowClass::Failed;
    return iState == 4 ? ReportRowClass::Passed : ReportRowClass::Standard;
}

QString ReportAttachments::copiedName(const QString& strAttachment)
{
    const auto it = m_hashNames.constFind(strAttachment);
    if (it != m_hashNames.cend())
        return *it;
    QString strName;
    const QFileInfo info(strAttachment);
    if (info.isFile()) {
        // The copy keeps the file's own name, as one name inside the report folder.
        strName = safePathComponent(info.fileName());
        const QString strCopy = m_strFolder + QLatin1Char('/') + strName;
        if (!QFileInfo::exists(strCopy))
            QFile::copy(strAttachment, strCopy);
    }
    m_hashNames.insert(strAttachment, strName);
    return strName;
}

void appendTableHead(QString& strOut, int iColumns)
{
    strOut.append(u"<div style=\"overflow-x: auto;\">\n"
                  u"<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\" style=\"page-break-inside: avoid\">\n");
    if (iColumns <= 0)
        return;
    const QString strCol = QStringLiteral("<col width=\"%1%\"/>\n").arg(100 / iColumns);
    for (int i = 0; i < iColumns; ++i)
        strOut.append(strCol);
}

void appendTableFoot(QString& strOut)
{
    strOut.append(u"</table>\n</div>\n");
}

void appendTableRow(QString& strOut, const ReportRow& row, ReportAttachments* pAttachments)
{
    strOut.append(rowStart(row.eClass));
    const int iShown = qBound(0, row.iShown, 5);
    for (int c = 0; c < iShown; ++c) {
        strOut.append(cellStart(c));
        // An id names one element of a page: the anchor goes on the first cell only.
        if (row.strAnchor.isEmpty() || c > 0)
            strOut.append(u"<p>");
        else
            appendAnchor(strOut, row.strAnchor);
        if (row.bBold)
            strOut.append(u"<b>");
        const bool bAttachment = row.bFileMarker && c == iShown - 1 && !row.strAttachment.isEmpty()
            && pAttachments && pAttachments->copies();
        const QString strFileName =
            bAttachment ? pAttachments->copiedName(row.strAttachment.toString()) : QString();
        QStringView strLink = c == 2 ? row.strTestLink : (c >= 3 ? row.strEventLink : QStringView());
        // A link holds no other link: an attachment cell links to its file only.
        if (!strFileName.isEmpty())
            strLink = QStringView();
        if (!strLink.isEmpty()) {
            strOut.append(u"<a class=\"testLinks\" href=\"");
            appendHtmlEscaped(strOut, strLink);
            strOut.append(u"\">");
        }
        if (!strFileName.isEmpty())
            appendFileMarker(strOut, row.aCells[c], strFileName);
        else if (!bAttachment)
            appendHtmlEscaped(strOut, row.aCells[c]);
        if (!strLink.isEmpty())
            strOut.append(u"</a>");
        if (row.bBold)
            strOut.append(u"</b>");
        strOut.append(u"</p></td>\n");
    }
    strOut.append(u"</tr>\n");
}
