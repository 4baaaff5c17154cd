// Builds the sections, headings, links and event rows of the report pages, each event's cells made once
// per report.
#include "tests/testreportcontent.h"

#include "tests/configitemtestobject.h"
#include "tests/reportoutput.h"
#include "tests/reporttable.h"
#include "tests/test.h"
#include "tests/testreportindex.h"

#include <QDebug>

#include <numeric>

namespace {

constexpr int g_iColumns = 5;

// The table head and bold header row shared by every table, built once per content object and
// without attachments.
QByteArray tableStart()
{
    HtmlBuffer html;
    appendTableHead(html, g_iColumns);
    ReportRow row;
    row.aCells = {u"TimeStamp [s]", u"RealTime", u"TestName", u"TestEvent", u"EventMessage"};
    row.iShown = g_iColumns;
    row.bBold = true;
    appendTableRow(html, row, nullptr);
    html.append("\n");
    return html.takeBytes();
}

// Opens a link to a heading of a section on the same page.
void appendSectionLink(HtmlBuffer& html, int iIndex, int iPart)
{
    // For index 3 and part 1 this writes <a href="#TLink3.1">, and the test object's index -1
    // gives #TLink-1.1; the caller writes the text and closes the tag.
    html.append("<a href=\"#TLink");
    html.appendNumber(iIndex);
    html.append(".");
    html.appendNumber(iPart);
    html.append("\">");
}

} // namespace

// The link prefixes end where an index is appended; m_lSectionCells starts with one {0, 0} pair
// per event, an end of zero marking cells not yet made.
TestReportContent::TestReportContent(const ConfigItemTestObject& to, const TestReportIndex& index,
                                     const QByteArray& baLinkBase, ReportAttachments& attachments)
    : m_to(to)
    , m_index(index)
    , m_attachments(attachments)
    , m_baTestLink(baLinkBase + "-Tests.html#TLink")
    , m_baEventLink(baLinkBase + "-Details.html#DLink")
    , m_baTableStart(tableStart())
    , m_lSectionCells(to.m_lDetailedEvents.size(), {0, 0})
{
}

QString TestReportContent::percentage(uint uFailed, uint uRuns)
{
    if (uRuns == 0)
        return QStringLiteral("0");
    // Computed in float and printed with six significant digits: 1 failed of 3 gives "33.3333",
    // and 0 runs gives "0" without dividing.
    const float fPercent = static_cast<float>(uFailed) * 100.0f / static_cast<float>(uRuns);
    return QString::number(static_cast<double>(fPercent), 'g', 6);
}

void TestReportContent::createSummary(ReportOutput& output)
{
    createRunsOverview(output);
    // The Summary page carries the test object's whole section too, which is where the two
    // overview links point.
    createTestSection(output, nullptr);
}

void TestReportContent::createTestSections(ReportOutput& output)
{
    // The test object's section comes first, then one section per test the index gives a section,
    // in the order of the test list.
    createTestSection(output, nullptr);
    for (const Test* pTest : m_index.sectionTests())
        createTestSection(output, pTest);
}

void TestReportContent::createDetailsTable(ReportOutput& output)
{
    // Every event in order 0 to n-1, with detail row classes and a DLink anchor on each row.
    QList<int> lEvents(m_to.m_lDetailedEvents.size());
    std::iota(lEvents.begin(), lEvents.end(), 0);
    appendTable(output, lEvents, false, true);
}

void TestReportContent::createRunsOverview(ReportOutput& output) const
{
    // Both links go to headings of the test object's section (index -1), parts 1 and 2, written
    // right after on the same page.
    output.html().appendMarkup(QStringLiteral("<a href=\"#TLink-1.1\">Failed test runs: %1 of %2 (%3%)</a><br/>")
                                   .arg(m_to.m_uFailedRuns)
                                   .arg(m_to.m_uRunCount)
                                   .arg(percentage(m_to.m_uFailedRuns, m_to.m_uRunCount)));
    output.html().append("<a href=\"#TLink-1.2\">All test runs</a><br/><br/>");
}

void TestReportContent::createTestSection(ReportOutput& output, const Test* pTest)
{
    createTestSummary(output, pTest);
    createTestFailedRuns(output, pTest);
    createTestAllRuns(output, pTest);
    createTestDetails(output, pTest);
    output.html().append("<br/>\n");
}

void TestReportContent::createTestSummary(ReportOutput& output, const Test* pTest) const
{
    uint uFailed = 0;
    uint uRuns = 0;
    const int iIndex = appendTestHeading(output, pTest, 0, "Summary of ", &uFailed, &uRuns);
    HtmlBuffer& html = output.html();
    appendSectionLink(html, iIndex, 1);
    html.appendNumber(uFailed);
    html.append(" runs failed (");
    // The percentage holds no character that needs escaping, so it goes in as markup.
    html.appendMarkup(percentage(uFailed, uRuns));
    html.append("%)</a><br/>\n");
    appendSectionLink(html, iIndex, 2);
    html.appendNumber(uRuns);
    html.append(" runs at all</a><br/>\n");
    appendSectionLink(html, iIndex, 3);
    html.append("Details</a><br/>\n");
    html.append("<br/>\n");
}

void TestReportContent::createTestFailedRuns(ReportOutput& output, const Test* pTest)
{
    appendTestHeading(output, pTest, 1, "Failed test runs of ");
    const QList<int> lEvents = runEvents(runs(pTest), true, "ChildWindowTestObject::createTestFailedRuns:");
    // An empty failed list prints "none" instead of a table, while the all-runs part always prints
    // a table, even an empty one.
    if (lEvents.isEmpty())
        output.html().append("none<br/>\n");
    else
        appendTable(output, lEvents, true, false);
    output.html().append("<br/>\n");
}

void TestReportContent::createTestAllRuns(ReportOutput& output, const Test* pTest)
{
    appendTestHeading(output, pTest, 2, "All test runs of ");
    appendTable(output, runEvents(runs(pTest), false, "ChildWindowTestObject::createTestAllRuns:"), true, false);
    output.html().append("<br/>\n");
}

void TestReportContent::createTestDetails(ReportOutput& output, const Test* pTest)
{
    appendTestHeading(output, pTest, 3, "Test details of ");
    // For the test object this is the slot of events that name no test and of events whose test
    // has no parent; see TestReportIndex.
    appendTable(output, m_index.sectionEvents(pTest), false, false);
    output.html().append("<br/>\n");
}

void TestReportContent::getTestReportData(const Test* pTest, QString& strName, int& iIndex, uint& uFailed,
                                          uint& uRuns) const
{
    // No test means the test object itself: its name, its run figures and index -1.
    if (!pTest) {
        strName = m_to.m_strTestName;
        iIndex = -1;
        uFailed = m_to.m_uFailedRuns;
        uRuns = m_to.m_uRunCount;
        return;
    }
    strName = pTest->m_strTestName;
    iIndex = m_index.testIndex(pTest);
    uFailed = pTest->m_uFailed;
    uRuns = pTest->m_uRuns;
}

int TestReportContent::appendTestHeading(ReportOutput& output, const Test* pTest, int iPart, QByteArrayView title,
                                         uint* puFailed, uint* puRuns) const
{
    QString strName;
    int iIndex = -1;
    uint uFailed = 0;
    uint uRuns = 0;
    getTestReportData(pTest, strName, iIndex, uFailed, uRuns);
    appendHeading(output, iIndex, iPart, title, strName);
    if (puFailed)
        *puFailed = uFailed;
    if (puRuns)
        *puRuns = uRuns;
    return iIndex;
}

void TestReportContent::appendHeading(ReportOutput& output, int iIndex, int iPart, QByteArrayView title,
                                      const QString& strName) const
{
    HtmlBuffer& html = output.html();
    // The id matches appendSectionLink's links and the test links of appendEventRow, e.g.
    // TLink-1.0 for the summary heading of the test object.
    html.append("<h2 id=TLink");
    html.appendNumber(iIndex);
    html.append(".");
    html.appendNumber(iPart);
    html.append(">");
    html.append(title);
    html.appendEscaped(strName);
    html.append("</h2>\n");
}

void TestReportContent::appendTable(ReportOutput& output, const QList<int>& lEvents, bool bRunClasses,
                                    bool bDetailsPage)
{
    output.html().append(m_baTableStart);
    for (int iEvent : lEvents) {
        appendEventRow(output.html(), iEvent, bRunClasses, bDetailsPage);
        // Gives the output the chance to write out after each row.
        output.flushIfFull();
    }
    appendTableFoot(output.html());
}

QList<int> TestReportContent::runEvents(const QList<TestRun>& lRuns, bool bFailedOnly, const char* pCaller) const
{
    QList<int> lEvents;
    const qsizetype iEvents = m_to.m_lDetailedEvents.size();
    for (const TestRun& run : lRuns) {
        // With bFailedOnly, only runs whose state is 5 or 7 are kept.
        if (bFailedOnly && run.m_iState != 5 && run.m_iState != 7)
            continue;
        if (run.m_iEventIndex < 0 || run.m_iEventIndex >= iEvents) {
            qWarning().noquote() << QLatin1String(pCaller)
                                 << QStringLiteral("r.m_iEventIndex > m_pTo->m_lDetailedEvents.length()")
                                 << run.m_iEventIndex << iEvents;
            continue;
        }
        lEvents.append(run.m_iEventIndex);
    }
    return lEvents;
}

void TestReportContent::appendEventRow(HtmlBuffer& html, int iEvent, bool bRunClass, bool bDetailsPage)
{
    const DetailedEvent& event = m_to.m_lDetailedEvents.at(iEvent);
    // The row class depends on the kind of table, run or detail, so the row start is written on
    // every call while the cells below can be reused.
    const ReportRowClass eClass = bRunClass ? reportRunClass(event.m_iState) : reportDetailClass(event.m_iState);
    appendTableRowStart(html, eClass);
    // Section tables reuse cells already made for this event; the Details page never does, since
    // its rows carry a DLink anchor instead of a link to the Details page.
    if (!bDetailsPage && m_lSectionCells.at(iEvent).second > 0) {
        const auto [iStart, iEnd] = m_lSectionCells.at(iEvent);
        html.append(m_sectionCells.view().sliced(iStart, iEnd - iStart));
        return;
    }
    // The three link buffers are members reused for every row; the row below holds views into
    // them, valid until the next call clears them.
    m_anchor.clear();
    m_testLink.clear();
    m_eventLink.clear();
    if (bDetailsPage) {
        m_anchor.append("DLink");
        m_anchor.appendNumber(iEvent);
    } else {
        // For event 7 this gives "<base>-Details.html#DLink7".
        m_eventLink.append(m_baEventLink);
        m_eventLink.appendNumber(iEvent);
    }
    // Only to a section that exists: a test shown in no tree has none.
    if (m_index.hasSection(event.m_pTest)) {
        // A test at index 4 links to "<base>-Tests.html#TLink4.0", the summary heading of its
        // section.
        m_testLink.append(m_baTestLink);
        m_testLink.appendNumber(m_index.testIndex(event.m_pTest));
        m_testLink.append(".0");
    }
    ReportRow row;
    row.aCells = {m_index.timeStamp(iEvent), event.m_strRealTime, event.m_strTestName, event.m_strTestEvent,
                  event.m_strEventMessage};
    row.iShown = g_iColumns;
    row.strAttachment = event.m_strAttachment;
    row.bFileMarker = event.m_strTestEvent == QLatin1String("FileMarker");
    row.anchor = m_anchor.view();
    row.testLink = m_testLink.view();
    row.eventLink = m_eventLink.view();
    // Details rows go straight into the page and are not cached, so the attachment step runs again
    // for them.
    if (bDetailsPage) {
        appendTableRowCells(html, row, &m_attachments);
        return;
    }
    // The cells are written once into the shared buffer, their range recorded, and the same bytes
    // copied into this table; later section tables take them from there.
    const qsizetype iStart = m_sectionCells.size();
    appendTableRowCells(m_sectionCells, row, &m_attachments);
    m_lSectionCells[iEvent] = {iStart, m_sectionCells.size()};
    html.append(m_sectionCells.view().sliced(iStart));
}

const QList<TestRun>& TestReportContent::runs(const Test* pTest) const
{
    // No test means the run records of the test object itself.
    return pTest ? pTest->m_lTestRuns : m_to.m_lTestRuns;
}
