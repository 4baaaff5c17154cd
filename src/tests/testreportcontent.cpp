#include "tests/testreportcontent.h"

#include "tests/configitemtestobject.h"
#include "tests/htmltext.h"
#include "tests/reportoutput.h"
#include "tests/reporttable.h"
#include "tests/test.h"
#include "tests/testreportindex.h"

#include <QDebug>

#include <numeric>

namespace {

constexpr int g_iColumns = 5;

void appendHeaderRow(QString& strOut)
{
    ReportRow row;
    row.aCells = {u"TimeStamp [s]", u"RealTime", u"TestName", u"TestEvent", u"EventMessage"};
    row.iShown = g_iColumns;
    row.bBold = true;
    appendTableRow(strOut, row, nullptr);
    strOut.append(u'\n');
}

} // namespace

TestReportContent::TestReportContent(const ConfigItemTestObject& to, const TestReportIndex& index,
                                     const QString& strLinkBase, ReportAttachments& attachments)
    : m_to(to)
    , m_index(index)
    , m_attachments(attachments)
    , m_strTestLink(strLinkBase + QStringLiteral("-Tests.html#TLink"))
    , m_strEventLink(strLinkBase + QStringLiteral("-Details.html#DLink"))
{
}

QString TestReportContent::percentage(uint uFailed, uint uRuns)
{
    if (uRuns == 0)
        return QStringLiteral("0");
    const float fPercent = static_cast<float>(uFailed) * 100.0f / static_cast<float>(uRuns);
    return QString::number(static_cast<double>(fPercent), 'g', 6);
}

void TestReportContent::createSummary(ReportOutput& output)
{
    createRunsOverview(output);
    createTestSection(output, nullptr);
}

void TestReportContent::createTestSections(ReportOutput& output)
{
    createTestSection(output, nullptr);
    for (const Test* pTest : m_index.sectionTests())
        createTestSection(output, pTest);
}

void TestReportContent::createDetailsTable(ReportOutput& output)
{
    QList<int> lEvents(m_to.m_lDetailedEvents.size());
    std::iota(lEvents.begin(), lEvents.end(), 0);
    appendTable(output, lEvents, false, true);
}

void TestReportContent::createRunsOverview(ReportOutput& output) const
{
    output.text().append(QStringLiteral("<a href=\"#TLink-1.1\">Failed test runs: %1 of %2 (%3%)</a><br/>")
                             .arg(m_to.m_uFailedRuns)
                             .arg(m_to.m_uRunCount)
                             .arg(percentage(m_to.m_uFailedRuns, m_to.m_uRunCount)));
    output.text().append(u"<a href=\"#TLink-1.2\">All test runs</a><br/><br/>");
}

void TestReportContent::createTestSection(ReportOutput& output, const Test* pTest)
{
    createTestSummary(output, pTest);
    createTestFailedRuns(output, pTest);
    createTestAllRuns(output, pTest);
    createTestDetails(output, pTest);
    output.text().append(u"<br/>\n");
}

void TestReportContent::createTestSummary(ReportOutput& output, const Test* pTest) const
{
    QString strName;
    int iIndex = -1;
    uint uFailed = 0;
    uint uRuns = 0;
    getTestReportData(pTest, strName, iIndex, uFailed, uRuns);
    appendHeading(output, iIndex, 0, u"Summary of ", strName);
    QString& strOut = output.text();
    strOut.append(QStringLiteral("<a href=\"#TLink%1.1\">%2 runs failed (%3%)</a><br/>\n")
                      .arg(iIndex)
                      .arg(uFailed)
                      .arg(percentage(uFailed, uRuns)));
    strOut.append(QStringLiteral("<a href=\"#TLink%1.2\">%2 runs at all</a><br/>\n").arg(iIndex).arg(uRuns));
    strOut.append(QStringLiteral("<a href=\"#TLink%1.3\">Details</a><br/>\n").arg(iIndex));
    strOut.append(u"<br/>\n");
}

void TestReportContent::createTestFailedRuns(ReportOutput& output, const Test* pTest)
{
    QString strName;
    int iIndex = -1;
    uint uFailed = 0;
    uint uRuns = 0;
    getTestReportData(pTest, strName, iIndex, uFailed, uRuns);
    appendHeading(output, iIndex, 1, u"Failed test runs of ", strName);
    const QList<int> lEvents = runEvents(runs(pTest), true, "ChildWindowTestObject::createTestFailedRuns:");
    if (lEvents.isEmpty())
        output.text().append(u"none<br/>\n");
    else
        appendTable(output, lEvents, true, false);
    output.text().append(u"<br/>\n");
}

void TestReportContent::createTestAllRuns(ReportOutput& output, const Test* pTest)
{
    QString strName;
    int iIndex = -1;
    uint uFailed = 0;
    uint uRuns = 0;
    getTestReportData(pTest, strName, iIndex, uFailed, uRuns);
    appendHeading(output, iIndex, 2, u"All test runs of ", strName);
    appendTable(output, runEvents(runs(pTest), false, "ChildWindowTestObject::createTestAllRuns:"), true, false);
    output.text().append(u"<br/>\n");
}

void TestReportContent::createTestDetails(ReportOutput& output, const Test* pTest)
{
    QString strName;
    int iIndex = -1;
    uint uFailed = 0;
    uint uRuns = 0;
    getTestReportData(pTest, strName, iIndex, uFailed, uRuns);
    appendHeading(output, iIndex, 3, u"Test details of ", strName);
    appendTable(output, m_index.sectionEvents(pTest), false, false);
    output.text().append(u"<br/>\n");
}

void TestReportContent::getTestReportData(const Test* pTest, QString& strName, int& iIndex, uint& uFailed,
                                          uint& uRuns) const
{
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

void TestReportContent::appendHeading(ReportOutput& output, int iIndex, int iPart, QStringView strText,
                                      const QString& strName) const
{
    QString& strOut = output.text();
    strOut.append(QStringLiteral("<h2 id=TLink%1.%2>").arg(iIndex).arg(iPart));
    strOut.append(strText);
    appendHtmlEscaped(strOut, strName);
    strOut.append(u"</h2>\n");
}

void TestReportContent::appendTable(ReportOutput& output, const QList<int>& lEvents, bool bRunClasses,
                                    bool bDetailsPage)
{
    appendTableHead(output.text(), g_iColumns);
    appendHeaderRow(output.text());
    for (int iEvent : lEvents) {
        appendEventRow(output.text(), iEvent, bRunClasses, bDetailsPage);
        output.flushIfFull();
    }
    appendTableFoot(output.text());
}

QList<int> TestReportContent::runEvents(const QList<TestRun>& lRuns, bool bFailedOnly, const char* pCaller) const
{
    QList<int> lEvents;
    const qsizetype iEvents = m_to.m_lDetailedEvents.size();
    for (const TestRun& run : lRuns) {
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

void TestReportContent::appendEventRow(QString& strOut, int iEvent, bool bRunClass, bool bDetailsPage)
{
    const DetailedEvent& event = m_to.m_lDetailedEvents.at(iEvent);
    const QString strEventIndex = QString::number(iEvent);
    const QString strAnchor = bDetailsPage ? QStringLiteral("DLink") + strEventIndex : QString();
    const QString strTestLink = m_index.hasSection(event.m_pTest)
        ? m_strTestLink + QString::number(m_index.testIndex(event.m_pTest)) + QStringLiteral(".0")
        : QString();
    const QString strEventLink = bDetailsPage ? QString() : m_strEventLink + strEventIndex;
    ReportRow row;
    row.aCells = {m_index.timeStamp(iEvent), event.m_strRealTime, event.m_strTestName, event.m_strTestEvent,
                  event.m_strEventMessage};
    row.iShown = g_iColumns;
    row.strAttachment = event.m_strAttachment;
    row.bFileMarker = event.m_strTestEvent == QLatin1String("FileMarker");
    row.eClass = bRunClass ? reportRunClass(event.m_iState) : reportDetailClass(event.m_iState);
    row.strAnchor = strAnchor;
    row.strTestLink = strTestLink;
    row.strEventLink = strEventLink;
    appendTableRow(strOut, row, &m_attachments);
}

const QList<TestRun>& TestReportContent::runs(const Test* pTest) const
{
    return pTest ? pTest->m_lTestRuns : m_to.m_lTestRuns;
}
