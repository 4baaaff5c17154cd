// The HTML report of a large series: 10,000 tests (1,000 top-level ones with nine children each, every one shown
// and with a section) and 100,000 events, against writing the same bytes with QFile in the same run. The report
// writes the three pages, builds every section and escapes every text; the floor only writes. Target: at most
// three times the floor. Prints the best of five rounds each, the rounds of both taking turns, so that a
// loaded machine weighs on both alike.
#include "app/globals.h"
#include "benchsupport.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testreport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>

namespace {

// With g_iChildren, fill creates 1,000 × (1 + 9) = 10,000 tests, and with g_iEventsPerTest 10,000
// × 10 = 100,000 events.
constexpr int g_iTopLevel = 1000;
constexpr int g_iChildren = 9;
constexpr int g_iEventsPerTest = 10;
// Rounds per timer. Each report round is followed by one write round, and only the fastest round
// of each side is printed.
constexpr int g_iRounds = 5;

// Creates the target's folder first, since QFile::copy does not create missing directories.
// Returns false when the copy fails, for example when the source is absent.
bool copyFile(const QString& strSource, const QString& strTarget)
{
    QDir().mkpath(QFileInfo(strTarget).absolutePath());
    return QFile::copy(strSource, strTarget);
}

// Events of one test in one run: running, a marker, received lines (some with markup characters to escape),
// the verdict.
void appendEvents(ConfigItemTestObject& to, Test* pTest, int iTest, qint64& iTime)
{
    // One entry per event index, so the table must hold g_iEventsPerTest entries. Entry 0 gives
    // the running event no message, and the last entry is always replaced by the verdict's message
    // below.
    static const char* const apszMessages[] = {
        "", "step marker", "RX: TEMP=21.5 from sensor 3", "RX: ERR <b>unknown</b> & \"more\"",
        "RX: VERSION 1.4.2", "RX: PONG", "condition answer: \"VERSION (\\d+)\" matched", "RX: data 0123456789",
        "RX: SILENT", "",
    };
    // Tests whose index is a multiple of seven fail (0, 7, 14, …), which makes 1,429 of the
    // 10,000.
    const bool bFailed = iTest % 7 == 0;
    for (int i = 0; i < g_iEventsPerTest; ++i) {
        DetailedEvent event;
        event.m_pTest = pTest;
        event.m_iRun = 1;
        // iTime is shared by the whole series and advances 3 per event, so timestamps rise
        // strictly from test to test. The 100,000th event ends at 300,000.
        iTime += 3;
        event.m_iTimeStamp = iTime;
        // The fields are derived from iTime as minutes modulo 60, seconds modulo 60 and a
        // three-digit remainder. For example, iTime 62,003 gives 01, 02 and 003.
        event.m_strRealTime = QStringLiteral("2026.12.13 02:%1:%2.%3")
                                  .arg((iTime / 60000) % 60, 2, 10, QLatin1Char('0'))
                                  .arg((iTime / 1000) % 60, 2, 10, QLatin1Char('0'))
                                  .arg(iTime % 1000, 3, 10, QLatin1Char('0'));
        event.m_strTestName = pTest->m_strTestName;
        event.m_strEventMessage = QString::fromLatin1(apszMessages[i]);
        // The first event, the second and the last have fixed kinds and states. Every event
        // between them is a condition event with state 2.
        if (i == 0) {
            event.m_strTestEvent = QStringLiteral("Test running");
            event.m_iState = 2;
        } else if (i == 1) {
            event.m_strTestEvent = QStringLiteral("Marker");
            event.m_iState = 11;
        } else if (i == g_iEventsPerTest - 1) {
            event.m_strTestEvent = bFailed ? QStringLiteral("Test failed") : QStringLiteral("Test passed");
            event.m_strEventMessage = bFailed ? QStringLiteral("expected OK") : QStringLiteral("All conditions passed");
            event.m_iState = bFailed ? 5 : 4;
        } else {
            event.m_strTestEvent = QStringLiteral("passedConditions");
            event.m_iState = 2;
        }
        to.m_lDetailedEvents.append(event);
    }
    // The record holds the test's index and the index of the verdict event just appended, the last
    // in the list, and it carries the verdict's state.
    const TestRun record{iTest, int(to.m_lDetailedEvents.size()) - 1, bFailed ? 5 : 4};
    // A child's run is recorded in its parent's list, and a top-level test's run in the object's
    // own list.
    if (pTest->m_pParent)
        pTest->m_pParent->m_lTestRuns.append(record);
    else
        to.m_lTestRuns.append(record);
    // Puts the verdict on the test itself, so each test counts one run and, when failing, one
    // failure.
    pTest->m_iState = record.m_iState;
    pTest->m_uRuns = 1;
    pTest->m_uFailed = bFailed ? 1 : 0;
}

// Creates all tests first and only then gives them events. The events are appended test by test in
// m_lTests order, on one shared clock.
void fill(ConfigItemTestObject& to)
{
    to.m_strTestName = QStringLiteral("Bench series");
    for (int i = 0; i < g_iTopLevel; ++i) {
        Test* pParent = to.createTest(QStringLiteral("Group %1").arg(i), QStringLiteral("group"));
        for (int j = 0; j < g_iChildren; ++j)
            to.createTest(pParent, QStringLiteral("Check %1.%2").arg(i).arg(j), QStringLiteral("check"));
    }
    qint64 iTime = 0;
    // The position in m_lTests serves as the test's number, so it decides which tests fail and
    // which index each run record holds.
    for (int i = 0; i < to.m_lTests.size(); ++i)
        appendEvents(to, to.m_lTests.at(i), i, iTime);
    // Series-level figures: a single run, counted as failed because some tests fail.
    to.m_uRunCount = 1;
    to.m_uFailedRuns = 1;
    to.m_tTestStart = QDateTime(QDate(2026, 12, 13), QTime(2, 0, 0));
}

// Keeps the fastest of the rounds it measured. dBest starts at 1e300, so the first round always
// replaces it.
struct Timer
{
    void measure(const std::function<void()>& fnRound)
    {
        QElapsedTimer timer;
        timer.start();
        fnRound();
        // Converts nanoseconds to seconds before comparing.
        dBest = std::min(dBest, double(timer.nsecsElapsed()) / 1e9);
    }
    double dBest = 1e300;
};

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the benchmark needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler(silenceQtMessages);
    g_bDaemon = true;

    QTemporaryDir programDir;
    QTemporaryDir projectDir;
    // The template and the logo are copied into a temporary folder that becomes g_strProgramPath
    // below, and the report looks for them there.
    const QString strSource = QStringLiteral(VORANTIS_TEST_DATA "/../..");
    if (!copyFile(strSource + QStringLiteral("/templates/TestReport.html"),
                  programDir.filePath(QStringLiteral("templates/TestReport.html")))
        || !copyFile(strSource + QStringLiteral("/images/Vorantis.png"),
                     programDir.filePath(QStringLiteral("images/Vorantis.png")))) {
        std::fprintf(stderr, "bench_testreport: template or logo missing under %s\n", qPrintable(strSource));
        return 1;
    }
    g_strProgramPath = programDir.path();
    const QString strProject = projectDir.filePath(QStringLiteral("bench.vop"));

    auto pObject = std::make_unique<ConfigItemTestObject>(nullptr, nullptr, strProject, QStringLiteral("ConfigItem1"));
    fill(*pObject);

    TestReport::Texts texts;
    texts.aReportTexts[TestRunHost::TestName] = pObject->m_strTestName;
    texts.strTestCount = QStringLiteral("1");
    TestReport report(pObject.get(), QStringLiteral("Bench"), strProject, texts);
    // One untimed run checks that a report is written and produces the pages whose bytes the floor
    // will write. It returns the summary page's path, or empty on failure.
    const QString strSummary = report.generateHtmlReport(2, nullptr, false);
    if (strSummary.isEmpty()) {
        std::fprintf(stderr, "bench_testreport: no report written\n");
        return 1;
    }
    const QString strFolder = QFileInfo(strSummary).absolutePath();
    QList<QByteArray> lPages;
    qint64 iBytes = 0;
    // The three pages lie beside the summary page and are named after the report's title, "Bench".
    for (const QString& strPage : {QStringLiteral("Summary"), QStringLiteral("Tests"), QStringLiteral("Details")}) {
        QFile file(strFolder + QStringLiteral("/Bench-") + strPage + QStringLiteral(".html"));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        lPages.append(file.readAll());
        // iBytes, the sum of all three pages, is the size by which both rates are divided.
        iBytes += lPages.last().size();
    }

    Timer reportTimer;
    Timer writeTimer;
    for (int i = 0; i < g_iRounds; ++i) {
        reportTimer.measure([&]() { report.generateHtmlReport(2, nullptr, false); });
        writeTimer.measure([&]() {
            for (int iPage = 0; iPage < lPages.size(); ++iPage) {
                // The copies go into the project's temporary folder, so the report's own pages are
                // never overwritten between rounds.
                QFile file(projectDir.filePath(QStringLiteral("copy%1.html").arg(iPage)));
                if (file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
                    file.write(lPages.at(iPage));
            }
        });
    }
    const double dReport = reportTimer.dBest;
    const double dWrite = writeTimer.dBest;

    std::printf("tests %lld, events %lld, pages %.1f MB (Summary %.1f, Tests %.1f, Details %.1f)\n",
                static_cast<long long>(pObject->m_lTests.size()),
                static_cast<long long>(pObject->m_lDetailedEvents.size()), double(iBytes) / 1e6,
                double(lPages.at(0).size()) / 1e6, double(lPages.at(1).size()) / 1e6,
                double(lPages.at(2).size()) / 1e6);
    // Both rates divide the same byte count, so the ratio printed below equals the ratio of their
    // times.
    std::printf("report      %8.3f s  %7.1f MB/s\n", dReport, double(iBytes) / 1e6 / dReport);
    std::printf("QFile write %8.3f s  %7.1f MB/s\n", dWrite, double(iBytes) / 1e6 / dWrite);
    std::printf("report / write: %.2f (target at most 3)\n", dReport / dWrite);
    return 0;
}
