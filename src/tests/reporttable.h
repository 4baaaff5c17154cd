// The tables of the HTML test report and of the test detail dialog, with every shown text escaped.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringView>

#include <array>

class HtmlBuffer;

// Tables of the HTML test report and of the test detail dialog: head, rows and foot. Every shown text is escaped
// here, so a cell never becomes markup whatever a test or a device put into it.

enum class ReportRowClass { Standard, Passed, Failed, Marker };

// Green passed, red failed, blue marker, any other colour standard.
ReportRowClass reportRowClass(const QColor& colour);
// By an event's state: 4 and 6 passed, 5 and 7 failed, 11 and 12 marker.
ReportRowClass reportDetailClass(int iState);
// By the state of the event that closed a run: 4 passed, 5 and 7 failed.
ReportRowClass reportRunClass(int iState);

// The files of file markers, copied into a report folder once per report: a file already there stays.
class ReportAttachments
{
public:
    explicit ReportAttachments(const QString& strFolder)
        : m_strFolder(strFolder)
    {
    }

    bool copies() const { return !m_strFolder.isEmpty(); }
    // The file name the copy has in the folder; empty when the file does not exist.
    QString copiedName(const QString& strAttachment);

private:
    QString m_strFolder;
    QHash<QString, QString> m_hashNames;
};

struct ReportRow
{
    std::array<QStringView, 5> aCells;
    int iShown = 0; // cells shown, at most five
    QStringView strAttachment;
    bool bFileMarker = false; // the event text is "FileMarker"
    ReportRowClass eClass = ReportRowClass::Standard;
    bool bBold = false;
    // Attribute values, escaped already.
    QByteArrayView anchor;
    QByteArrayView testLink;
    QByteArrayView eventLink;
};

void appendTableHead(HtmlBuffer& html, int iColumns);
void appendTableFoot(HtmlBuffer& html);
// pAttachments null or without folder: a file marker shows its text only.
void appendTableRow(HtmlBuffer& html, const ReportRow& row, ReportAttachments* pAttachments);
// The two parts of a row: its start, which carries the class, and its cells up to the row's end.
void appendTableRowStart(HtmlBuffer& html, ReportRowClass eClass);
void appendTableRowCells(HtmlBuffer& html, const ReportRow& row, ReportAttachments* pAttachments);
