// Writes table heads, rows and feet, classes rows by colour or state, and copies the files of file markers.
#include "tests/reporttable.h"

#include "app/settings.h"
#include "tests/htmlbuffer.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Each row class becomes one CSS class on the row. Standard leaves the switch and shares the final
// append, so any value not listed there also gets "testStandard".
void appendTableRowStart(HtmlBuffer& html, ReportRowClass eClass)
{
    switch (eClass) {
    case ReportRowClass::Passed:
        html.append("<tr valign=\"top\" class=\"testPassed\">\n");
        return;
    case ReportRowClass::Failed:
        html.append("<tr valign=\"top\" class=\"testFailed\">\n");
        return;
    case ReportRowClass::Marker:
        html.append("<tr valign=\"top\" class=\"testMarker\">\n");
        return;
    case ReportRowClass::Standard:
        break;
    }
    html.append("<tr valign=\"top\" class=\"testStandard\">\n");
}

namespace {

// Our anchors are plain names and stand unquoted; anything else is quoted.
char* putAnchor(char* p, QByteArrayView anchor)
{
    // An empty view counts as plain. appendTableRowCells calls this only with a non-empty anchor.
    const bool bPlain = std::all_of(anchor.begin(), anchor.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
            || c == '_';
    });
    // The returned pointer sits just past the written bytes. The caller must have reserved room
    // for "<p id=", the anchor, two quotes and ">".
    p = HtmlBuffer::put(p, "<p id=");
    if (bPlain)
        return HtmlBuffer::put(HtmlBuffer::put(p, anchor), ">");
    p = HtmlBuffer::put(p, "\"");
    p = HtmlBuffer::put(p, anchor);
    return HtmlBuffer::put(p, "\">");
}

// The link target and the image source are the same URL-encoded copied name. The file name is also
// written out escaped, both as text and as the image's alt text.
void appendFileMarker(HtmlBuffer& html, QStringView strText, const QString& strFileName)
{
    const QByteArray baLink = urlComponent(strFileName);
    html.appendEscaped(strText);
    html.append(": ");
    html.appendEscaped(strFileName);
    html.append(": <a href=\"");
    html.append(baLink);
    html.append("\"><img src=\"");
    html.append(baLink);
    html.append("\" alt=\"");
    html.appendEscaped(strFileName);
    html.append("\" width=\"160\" height=\"16\"></a>");
}

} // namespace

// Colours must match exactly. QColor(0, 255, 0) equals Qt::green and gives Passed, while
// Qt::darkGreen gives Standard.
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

// Unlike reportDetailClass, state 6 and the marker states 11 and 12 give Standard here.
ReportRowClass reportRunClass(int iState)
{
    if (iState == 5 || iState == 7)
        return ReportRowClass::Failed;
    return iState == 4 ? ReportRowClass::Passed : ReportRowClass::Standard;
}

// The result is cached per source path, including the empty result for a path that is not a file.
// Each source is therefore checked and copied at most once per ReportAttachments.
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
        // An existing copy is left as it is, and the copy's result is not checked. Two sources
        // with the same file name get the same name, and only the first one is copied.
        if (!QFileInfo::exists(strCopy))
            QFile::copy(strAttachment, strCopy);
    }
    m_hashNames.insert(strAttachment, strName);
    return strName;
}

// Widths are whole percentages. Three columns give 33% each and seven give 14%.
void appendTableHead(HtmlBuffer& html, int iColumns)
{
    html.append("<div style=\"overflow-x: auto;\">\n"
                "<table width=\"100%\" cellpadding=\"4\" cellspacing=\"0\" style=\"page-break-inside: avoid\">\n");
    for (int i = 0; i < iColumns; ++i) {
        html.append("<col width=\"");
        html.appendNumber(100 / iColumns);
        html.append("%\"/>\n");
    }
}

void appendTableFoot(HtmlBuffer& html)
{
    html.append("</table>\n</div>\n");
}

void appendTableRow(HtmlBuffer& html, const ReportRow& row, ReportAttachments* pAttachments)
{
    appendTableRowStart(html, row.eClass);
    appendTableRowCells(html, row, pAttachments);
}

void appendTableRowCells(HtmlBuffer& html, const ReportRow& row, ReportAttachments* pAttachments)
{
    // Clamped to 0..5, the size of aCells, so every index below iShown is valid.
    const int iShown = qBound(0, row.iShown, 5);
    // A file marker's cell, made first: it may copy the file.
    const bool bAttachment = row.bFileMarker && iShown > 0 && !row.strAttachment.isEmpty() && pAttachments
        && pAttachments->copies();
    HtmlBuffer attachment;
    if (bAttachment) {
        // copiedName is empty for a path that is not a file, and the buffer then stays empty.
        const QString strFileName = pAttachments->copiedName(row.strAttachment.toString());
        if (!strFileName.isEmpty())
            appendFileMarker(attachment, row.aCells[iShown - 1], strFileName);
    }
    // The row written through one pointer into space reserved for its longest form.
    qsizetype iMost = 16 + 2 * row.anchor.size() + attachment.size();
    for (int c = 0; c < iShown; ++c)
        iMost += 160 + row.testLink.size() + row.eventLink.size() + 6 * row.aCells[c].size();
    // Everything up to commit writes through p into the reserved space, so nothing else may append
    // to html in between.
    char* p = html.beginWrite(iMost);
    for (int c = 0; c < iShown; ++c) {
        // An id names one element of a page: the anchor goes on the first cell only.
        if (c > 0) {
            p = HtmlBuffer::put(p, "<td width=\"15%\" style=\"border: none; padding: 0cm\"><p>");
        } else if (row.anchor.isEmpty()) {
            p = HtmlBuffer::put(p, "<td width=\"10%\" style=\"border: none; padding: 0cm\"><p>");
        } else {
            p = HtmlBuffer::put(p, "<td width=\"10%\" style=\"border: none; padding: 0cm\">");
            p = putAnchor(p, row.anchor);
        }
        if (row.bBold)
            p = HtmlBuffer::put(p, "<b>");
        const bool bAttachmentCell = bAttachment && c == iShown - 1;
        // A link holds no other link: an attachment cell links to its file only.
        const QByteArrayView link = bAttachmentCell && !attachment.isEmpty()
            ? QByteArrayView()
            : (c == 2 ? row.testLink : (c >= 3 ? row.eventLink : QByteArrayView()));
        if (!link.isEmpty()) {
            p = HtmlBuffer::put(p, "<a class=\"testLinks\" href=\"");
            p = HtmlBuffer::put(p, link);
            p = HtmlBuffer::put(p, "\">");
        }
        if (bAttachmentCell)
            p = HtmlBuffer::put(p, attachment.view());
        else
            p = HtmlBuffer::putEscaped(p, row.aCells[c]);
        if (!link.isEmpty())
            p = HtmlBuffer::put(p, "</a>");
        if (row.bBold)
            p = HtmlBuffer::put(p, "</b>");
        p = HtmlBuffer::put(p, "</p></td>\n");
    }
    p = HtmlBuffer::put(p, "</tr>\n");
    // commit takes the end pointer and keeps exactly the bytes written.
    html.commit(p);
}
