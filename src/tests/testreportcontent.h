// The generated content of the report pages: the summary, a section per test with its run tables, and
// the details table.
#pragma once

#include "tests/htmlbuffer.h"
#include "tests/testrun.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

class ConfigItemTestObject;
class ReportAttachments;
class ReportOutput;
class Test;
class TestReportIndex;

// The generated content of the three report pages. A section of a test (none: the test object) has four
// headings, TLink<index>.0 to .3: summary, failed runs, all runs and details; rows of the Details page are
// DLink<event index>. Links between pages go through the percent-encoded base name of the page files.
class TestReportContent
{
public:
    // baLinkBase: the base name of the page files as a link component (percent-encoded).
    TestReportContent(const ConfigItemTestObject& to, const TestReportIndex& index, const QByteArray& baLinkBase,
                      ReportAttachments& attachments);

    void createSummary(ReportOutput& output);
    void createTestSections(ReportOutput& output);
    void createDetailsTable(ReportOutput& output);

    // Failed runs in percent of all runs; "0" without runs.
    static QString percentage(uint uFailed, uint uRuns);

private:
    void createRunsOverview(ReportOutput& output) const;
    void createTestSection(ReportOutput& output, const Test* pTest);
    void createTestSummary(ReportOutput& output, const Test* pTest) const;
    void createTestFailedRuns(ReportOutput& output, const Test* pTest);
    void createTestAllRuns(ReportOutput& output, const Test* pTest);
    void createTestDetails(ReportOutput& output, const Test* pTest);
    void getTestReportData(const Test* pTest, QString& strName, int& iIndex, uint& uFailed, uint& uRuns) const;
    void appendHeading(ReportOutput& output, int iIndex, int iPart, QByteArrayView title, const QString& strName) const;
    // The heading of part iPart (0 summary, 1 failed runs, 2 all runs, 3 details) of the test's section, with the
    // figures of getTestReportData; returns the test's index.
    int appendTestHeading(ReportOutput& output, const Test* pTest, int iPart, QByteArrayView title,
                          uint* puFailed = nullptr, uint* puRuns = nullptr) const;
    void appendTable(ReportOutput& output, const QList<int>& lEvents, bool bRunClasses, bool bDetailsPage);
    // The event rows of the run records, skipping (with a log line) records that point outside the events.
    QList<int> runEvents(const QList<TestRun>& lRuns, bool bFailedOnly, const char* pCaller) const;
    void appendEventRow(HtmlBuffer& html, int iEvent, bool bRunClass, bool bDetailsPage);
    const QList<TestRun>& runs(const Test* pTest) const;

    const ConfigItemTestObject& m_to;
    const TestReportIndex& m_index;
    ReportAttachments& m_attachments;
    QByteArray m_baTestLink;  // up to the test index
    QByteArray m_baEventLink; // up to the event index
    // Head and header row, the same for every table.
    QByteArray m_baTableStart;
    // The cells of an event's row in the section tables, made once per report: an event stands in the details
    // of its test and of its parent, and in run tables. Kept one after another; per event its start and end.
    HtmlBuffer m_sectionCells;
    QList<std::pair<qsizetype, qsizetype>> m_lSectionCells;
    HtmlBuffer m_anchor;
    HtmlBuffer m_testLink;
    HtmlBuffer m_eventLink;
};
