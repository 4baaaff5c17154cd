// The HTML test report of a finished series of a real test object: folder and pages, links across the pages,
// sections, numbers, file markers, hostile texts, the project template and its backups, failures. Pages are
// checked by xmllint's HTML parser and by Python's (autotests/data/report/reportcheck.py).

#include "reporthostiletexts.h"
#include "reportmarkup.h"
#include "testrunhost.h"

#include "app/globals.h"
#include "app/settings.h"
#include "tests/testreport.h"

#include <QDesktopServices>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// Every message text logged since report() last cleared it, whatever its type. Tests search it
// with logLines, so only messages from the latest generation count, plus any logged after it.
QStringList g_lLog;
// The handler that was active before initTestCase installed collectLog; warnings and worse are
// still passed on to it.
QtMessageHandler g_previousHandler = nullptr;

// Records each message in g_lLog, then forwards only warnings, criticals and fatals. Debug and
// info lines, which the report code uses for its trace (such as "generatePage..."), stay out of
// the test output but can still be searched.
void collectLog(QtMsgType eType, const QMessageLogContext& context, const QString& strText)
{
    g_lLog.append(strText);
    if (eType != QtDebugMsg && eType != QtInfoMsg && g_previousHandler)
        g_previousHandler(eType, context, strText);
}

// Substring match in logging order: "Copy returned" finds both the "Copy returned true" and "Copy
// returned false" lines, while "Copy returned false" finds only the failures.
QStringList logLines(const QString& strPart)
{
    QStringList lLines;
    for (const QString& strLine : std::as_const(g_lLog)) {
        if (strLine.contains(strPart))
            lLines.append(strLine);
    }
    return lLines;
}

// Test scripts named by createTest; each gets the test's index i and reports through
// to.getTest(i). flaky counts its calls in a global, so only the first run of a series fails. mark
// reaches test index 4 (Hidden, fifth in creation order) to store a marker there. shotPath,
// gonePath and hostileFile are set from C++ before the tests run.
const QByteArray g_baScript = R"(
var flakyRuns = 0;
var shotPath = "";
var gonePath = "";
function pass(i) { to.getTest(i).passed("ok"); }
var hostileFile = "";
function echo(i) {
    var t = to.getTest(i);
    t.storeMarker(t.getTestName());
    t.storeFileMarker(t.getTestName(), hostileFile);
    t.passed(t.getTestName());
}
function idle(i) {}
function flaky(i) {
    flakyRuns++;
    if (flakyRuns == 1) to.getTest(i).failed("first run fails");
    else to.getTest(i).passed("ok");
}
function mark(i) {
    var t = to.getTest(i);
    t.storeMarker("a marker");
    t.storeFileMarker("shot", shotPath);
    t.storeFileMarker("gone", gonePath);
    to.getTest(4).storeMarker("hidden marker");
    t.passed("marked");
}
)";

// Resolves against the folder two levels above VORANTIS_TEST_DATA, where the delivered template
// and logo are read from.
QString sourceFile(const QString& strRelative)
{
    return QDir(QStringLiteral(VORANTIS_TEST_DATA)).filePath(QStringLiteral("../../") + strRelative);
}

// An unreadable or missing file yields an empty array, so comparing with QByteArray() cannot tell
// a missing file from an empty one; tests check existence separately where that matters.
QByteArray readAll(const QString& strFile)
{
    QFile file(strFile);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first so callers can write into new subfolders. A failed QVERIFY here
// returns only from this helper, but the failure is still recorded for the running test.
void writeAll(const QString& strFile, const QByteArray& ba)
{
    QDir().mkpath(QFileInfo(strFile).absolutePath());
    QFile file(strFile);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(ba);
}

// Reads only the folder's top level; Hidden includes pages whose names start with a dot. The sort
// puts "...-Details", "...-Summary" and "...-Tests" in that order for any shared prefix, so index
// 0 is always the Details page.
QStringList pagesIn(const QString& strFolder)
{
    QStringList lPages;
    QDirIterator it(strFolder, {QStringLiteral("*.html")}, QDir::Files | QDir::Hidden);
    while (it.hasNext())
        lPages.append(it.next());
    lPages.sort();
    return lPages;
}

// Walks all subfolders and lists folders as well as files, as paths relative to strRoot, so a
// copied attachment in any subfolder would show up.
QStringList filesUnder(const QString& strRoot)
{
    QStringList lFiles;
    QDirIterator it(strRoot, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        lFiles.append(QDir(strRoot).relativeFilePath(it.next()));
    lFiles.sort();
    return lFiles;
}

// xmllint's complaints about a page; empty when its HTML parser is content.
QString xmllint(const QString& strPage)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("xmllint"), {QStringLiteral("--html"), QStringLiteral("--noout"), strPage});
    if (!process.waitForFinished(30000))
        return QStringLiteral("xmllint did not finish");
    return QString::fromUtf8(process.readAll());
}

// The system's Python where there is one: the checker needs nothing beyond its standard library.
QString python3()
{
    // Returns an empty string when neither is found, and initTestCase then skips the whole test
    // case.
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// What Python's HTML parser reads in the pages of one report.
QJsonObject readPages(const QStringList& lPages)
{
    // All pages go to the checker in one call so it can resolve links from one page to anchors in
    // another and report the ones that miss under "unresolved". A timeout or non-zero exit gives
    // an empty object; stderr is logged as a warning, which also lands in g_lLog.
    QProcess process;
    process.start(python3(),
                  QStringList{QStringLiteral(VORANTIS_TEST_DATA "/report/reportcheck.py")} + lPages);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        qWarning() << process.readAllStandardError();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// A value that is not an array gives an empty list, and non-string elements become empty strings.
QStringList strings(const QJsonValue& value)
{
    QStringList l;
    for (const QJsonValue& v : value.toArray())
        l.append(v.toString());
    return l;
}

// "class|cell0|...|cell4" of every row of the report's tables (not the template's).
QStringList rows(const QJsonObject& page)
{
    // Keeps only rows whose class starts with "test", which drops the template's own table rows.
    // Each kept row becomes its class and cells joined by '|', the form expectedRow builds.
    QStringList lRows;
    for (const QJsonValue& row : page.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject o = row.toObject();
        if (!o.value(QStringLiteral("class")).toString().startsWith(QLatin1String("test")))
            continue;
        lRows.append((QStringList{o.value(QStringLiteral("class")).toString()} + strings(o.value(QStringLiteral("cells"))))
                         .join(QLatin1Char('|')));
    }
    return lRows;
}

// A file name as a page shows it: control characters are gone already, lone surrogates and U+FFFF are replaced.
QString shownFileName(QString strName)
{
    for (qsizetype i = 0; i < strName.size(); ++i) {
        const char16_t c = strName.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < strName.size() && strName.at(i + 1).isLowSurrogate())
            ++i;
        else if (QChar::isSurrogate(c) || c >= 0xFFFE)
            strName[i] = QChar(0xFFFD);
    }
    return strName;
}

// A row as the parser reads it: class and the five cells.
QString expectedRow(const QString& strClass, const DetailedEvent& e, const QString& strLast = QString())
{
    // The timestamp is milliseconds divided as float and shown with three decimals: 12345 becomes
    // "12.345". A null strLast takes the event's message; file-marker rows pass their own
    // last-cell text instead.
    return QStringList{strClass, QString::number(double(float(e.m_iTimeStamp) / 1000.0f), 'f', 3), e.m_strRealTime,
                       e.m_strTestName, e.m_strTestEvent, strLast.isNull() ? e.m_strEventMessage : strLast}
        .join(QLatin1Char('|'));
}

} // namespace

// Each test function, and each data row, starts from init(): fresh temporary program and project
// folders, a new rig, and a finished three-run series. cleanup() tears all of it down again.
class TstTestReport : public QObject
{
    Q_OBJECT

private:
    // Owns the host and the test object that object() returns; it is reset first in cleanup,
    // before the folders it used are removed.
    std::unique_ptr<TestRig> m_pRig;
    // The temporary program folder; g_strProgramPath points at it, and it holds copies of the
    // template and logo that the report copies from.
    std::unique_ptr<QTemporaryDir> m_pProgramDir;
    std::unique_ptr<QTemporaryDir> m_pRoot; // holds only the project directory "project"
    // Set by runSeries. The invisible test receives Child's extra marker and must get no section
    // of its own.
    Test* m_pHidden = nullptr;
    Test* m_pUnticked = nullptr;
    // Local path that open() received from QDesktopServices; cleared before the browser test.
    QString m_strOpened;

    ConfigItemTestObject* object() const { return m_pRig->m_pObject; }
    QString projectDir() const { return m_pRoot->filePath(QStringLiteral("project")); }
    QString projectFile() const { return projectDir() + QStringLiteral("/bench.vop"); }

    // Polled by QTRY_VERIFY_WITH_TIMEOUT until the host reports the series finished.
    bool ended() const { return m_pRig->m_pHost->seriesFinished(); }

    TestReport::Texts texts() const { return m_pRig->m_pHost->reportTexts(); }

    // Clears the log after the TestReport is built, so only messages from generateHtmlReport are
    // searched. The result is the summary page's path, or an empty string when nothing is
    // generated. Run states 0 and 1 give an empty string, as onlyAfterTheSeries checks.
    QString report(const QString& strTitle = QStringLiteral("Bench A"), int iRunState = 2)
    {
        TestReport report(object(), strTitle, projectFile(), texts());
        g_lLog.clear();
        return report.generateHtmlReport(iRunState, nullptr, true);
    }

    // Lives in the rig's folder, outside the project, so the report must copy it next to its
    // pages.
    QString shotFile() const { return m_pRig->path(QStringLiteral("shot.png")); }

    // Three runs: Ping passes, Flaky fails the first run, Parent passes with its Child, which stores a marker
    // and two file markers (one file missing) and a marker of the invisible test Hidden; Unticked never runs.
    void runSeries()
    {
        // Loads g_baScript; the host must have opened its connection before tests can be created.
        m_pRig->connect(g_baScript);
        QVERIFY(m_pRig->m_pHost->m_bOpened);
        // Written before the series so Child's "shot" file marker points at a real file.
        // fileMarkerCopiedOnce compares its copy with this content.
        writeAll(shotFile(), "first picture");
        // missing.png is never created, so the "gone" file marker always names an absent file.
        m_pRig->eval(QStringLiteral("shotPath = \"%1\"; gonePath = \"%2\";")
                         .arg(shotFile(), m_pRig->path(QStringLiteral("missing.png"))));
        object()->setTestName(QStringLiteral("Bench test"));
        object()->setDutName(QStringLiteral("Unit 7"));
        object()->createTest(QStringLiteral("Ping"), QStringLiteral("pass"));
        object()->createTest(QStringLiteral("Flaky"), QStringLiteral("flaky"));
        Test* pParent = object()->createTest(QStringLiteral("Parent"), QStringLiteral("idle"));
        object()->createTest(pParent, QStringLiteral("Child"), QStringLiteral("mark"));
        m_pHidden = object()->createInvisibleTest(QStringLiteral("Hidden"), QStringLiteral("pass"));
        // setActive(false) leaves the test out of every run, so it keeps state 0.
        m_pUnticked = object()->createTest(QStringLiteral("Unticked"), QStringLiteral("pass"))->setActive(false);
        // Three runs give the failed/total figures the tests expect: one failure (Flaky's first
        // run) of three.
        object()->setRepeatCount(3);
        object()->start();
        // Up to five seconds for the series; the rest of the test assumes it ended.
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
        // Set after the series so the report's folder name, built from the start time, is exactly
        // the one folder() returns.
        object()->m_tTestStart = QDateTime(QDate(2024, 5, 3), QTime(14, 5, 9));
    }

    // Project folder, then the report title, then the start time as digits.
    QString folder() const { return projectDir() + QStringLiteral("/Bench A/20240503140509"); }
    // Each page is named after the title, a dash and the page's name.
    QString page(const QString& strName) const { return folder() + QStringLiteral("/Bench A-") + strName + ".html"; }

public Q_SLOTS:
    // Must be a slot: setUrlHandler calls it by the name "open" with each file URL the report asks
    // to show.
    void open(const QUrl& url) { m_strOpened = url.toLocalFile(); }

private Q_SLOTS:
    // The handler goes in before anything else so every message is captured. Both tools are
    // external programs, so the test case is skipped rather than failed when one is absent.
    void initTestCase()
    {
        g_previousHandler = qInstallMessageHandler(collectLog);
        if (python3().isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty())
            QSKIP("needs python3 and xmllint (libxml2-utils): scripts/install-deps");
    }

    // browserOpensTheSummary turns g_bDaemon off to see the summary opened, and cleanup turns it
    // off again after every test.
    void init()
    {
        g_bDaemon = true;
        m_pProgramDir = std::make_unique<QTemporaryDir>();
        // Copies the delivered template and logo from the source tree, so the program folder looks
        // like an installation that has both.
        writeAll(m_pProgramDir->filePath(QStringLiteral("templates/TestReport.html")),
                 readAll(sourceFile(QStringLiteral("templates/TestReport.html"))));
        writeAll(m_pProgramDir->filePath(QStringLiteral("images/Vorantis.png")),
                 readAll(sourceFile(QStringLiteral("images/Vorantis.png"))));
        g_strProgramPath = m_pProgramDir->path();
        m_pRoot = std::make_unique<QTemporaryDir>();
        // The project folder must exist before the report writes its template, logo and page
        // folder into it.
        QVERIFY(QDir().mkpath(projectDir()));
        m_pRig = std::make_unique<TestRig>();
        // Runs in init so every test function, and every data row, starts from the same finished
        // series.
        runSeries();
    }

    void cleanup()
    {
        m_pRig.reset();
        m_pRoot.reset();
        m_pProgramDir.reset();
        g_bDaemon = false;
    }

    // Checks the result path, the three pages, the template and logo copied into the project, and
    // the logo copied into the page folder. It also checks two successful copies and the page
    // order Summary, Tests, Details from the trace lines.
    void folderAndPages()
    {
        QCOMPARE(report(), page(QStringLiteral("Summary")));
        QCOMPARE(pagesIn(folder()), (QStringList{page(QStringLiteral("Details")), page(QStringLiteral("Summary")),
                                                 page(QStringLiteral("Tests"))}));
        QCOMPARE(readAll(projectDir() + QStringLiteral("/Bench A.html")),
                 readAll(sourceFile(QStringLiteral("templates/TestReport.html"))));
        QCOMPARE(readAll(projectDir() + QStringLiteral("/logo.png")), readAll(sourceFile(QStringLiteral("images/Vorantis.png"))));
        QVERIFY(QFileInfo::exists(folder() + QStringLiteral("/logo.png")));
        QCOMPARE(logLines(QStringLiteral("Copy returned")).size(), 2);
        QVERIFY(logLines(QStringLiteral("Copy returned false")).isEmpty());
        QCOMPARE(logLines(QStringLiteral("generatePage")),
                 (QStringList{QStringLiteral("ChildWindowTestObject::generatePageSummary"),
                              QStringLiteral("ChildWindowTestObject::generatePageTests"),
                              QStringLiteral("ChildWindowTestObject::generatePageDetails")}));
    }

    // Both parsers must accept every page. Every tag must be in reportTags(), and every link must
    // resolve across the three pages. "1 of 3 (33.3333%)" is one third as a percentage with six
    // significant digits; the space in "Bench A" appears as %20 in links.
    void pagesParseAndLinksResolve()
    {
        report();
        const QStringList lPages = pagesIn(folder());
        for (const QString& strPage : lPages)
            QCOMPARE(xmllint(strPage), QString());
        const QJsonObject result = readPages(lPages);
        QVERIFY(!result.isEmpty());
        QCOMPARE(strings(result.value(QStringLiteral("unresolved"))), QStringList());
        const QJsonObject pages = result.value(QStringLiteral("pages")).toObject();
        QCOMPARE(pages.size(), 3);
        for (const QJsonValue& value : pages) {
            const QJsonObject page = value.toObject();
            for (const QString& strTag : strings(page.value(QStringLiteral("tags"))))
                QVERIFY2(reportTags().contains(strTag), qPrintable(strTag));
        }
        const QJsonObject summary = pages.value(QStringLiteral("Bench A-Summary.html")).toObject();
        QCOMPARE(summary.value(QStringLiteral("title")).toString(), QStringLiteral("Bench test: Summary"));
        QVERIFY(strings(summary.value(QStringLiteral("texts"))).contains(QStringLiteral("Failed test runs: 1 of 3 (33.3333%)")));
        // The menu of every page leads to the three pages.
        QVERIFY(strings(summary.value(QStringLiteral("links")))
                    .contains(QStringLiteral("Bench%20A-Details.html")));

        // The Details page: a header row, then one row per event, classed by the event's state.
        const QJsonObject details = pages.value(QStringLiteral("Bench A-Details.html")).toObject();
        const QStringList lRows = rows(details);
        // One header row plus one row per detailed event; a missing or extra row changes the
        // count.
        QCOMPARE(lRows.size(), object()->m_lDetailedEvents.size() + 1);
        QCOMPARE(lRows.first(), QStringLiteral("testStandard|TimeStamp [s]|RealTime|TestName|TestEvent|EventMessage"));
        QVERIFY(strings(details.value(QStringLiteral("ids"))).contains(QStringLiteral("DLink0")));
        for (const DetailedEvent& e : object()->m_lDetailedEvents) {
            if (e.m_strEventMessage == QLatin1String("a marker"))
                QVERIFY(lRows.contains(expectedRow(QStringLiteral("testMarker"), e)));
        }
        int iFailed = 0;
        int iPassed = 0;
        int iMarkers = 0;
        for (const QString& strRow : lRows) {
            const QStringList lCells = strRow.split(QLatin1Char('|'));
            // Six parts: the class and five cells. The sixth element of a row's data, the
            // attachment, is never a cell.
            QCOMPARE(lCells.size(), 6);
            iFailed += lCells.at(0) == QLatin1String("testFailed");
            iPassed += lCells.at(0) == QLatin1String("testPassed");
            iMarkers += lCells.at(0) == QLatin1String("testMarker");
        }
        int iExpectedFailed = 0;
        int iExpectedPassed = 0;
        int iExpectedMarkers = 0;
        for (const DetailedEvent& e : object()->m_lDetailedEvents) {
            // The event states the test maps to each row class: 5 and 7 give testFailed, 4 and 6
            // give testPassed, 11 and 12 give testMarker.
            iExpectedFailed += e.m_iState == 5 || e.m_iState == 7;
            iExpectedPassed += e.m_iState == 4 || e.m_iState == 6;
            iExpectedMarkers += e.m_iState == 11 || e.m_iState == 12;
        }
        QCOMPARE(iFailed, iExpectedFailed);
        QCOMPARE(iPassed, iExpectedPassed);
        // Each of the three runs stores four marker events, and the missing file's marker still
        // gets its row: 3 × 4 = 12.
        QCOMPARE(iMarkers, 3 * 4); // three runs of a marker, two file markers and the hidden test's marker
        QCOMPARE(iExpectedMarkers, iMarkers);
    }

    // Late is created after the series, so it ran zero times and must still get a section. Its
    // figures must read "0 runs failed (0%)" rather than a division by zero. Section ids are
    // TLink<index>.0, with -1 for the object itself.
    void sectionsOnlyForShownActiveTests()
    {
        Test* pLate = object()->createTest(QStringLiteral("Late"), QStringLiteral("pass"));
        report();
        const QJsonObject pages = readPages(pagesIn(folder())).value(QStringLiteral("pages")).toObject();
        const QStringList lIds = strings(pages.value(QStringLiteral("Bench A-Tests.html")).toObject().value(QStringLiteral("ids")));
        QStringList lSections;
        for (const QString& strId : lIds) {
            if (strId.startsWith(QLatin1String("TLink")) && strId.endsWith(QLatin1String(".0")))
                lSections.append(strId);
        }
        // Object, Ping, Flaky, Parent, Child and the never run Late; not Hidden (4) nor Unticked (5).
        QCOMPARE(lSections, (QStringList{"TLink-1.0", "TLink0.0", "TLink1.0", "TLink2.0", "TLink3.0", "TLink6.0"}));
        const QString strTests = QString::fromUtf8(readAll(page(QStringLiteral("Tests"))));
        QVERIFY(strTests.contains(QStringLiteral("<a href=\"#TLink6.1\">0 runs failed (0%)</a><br/>\n"
                                                 "<a href=\"#TLink6.2\">0 runs at all</a><br/>\n")));
        QVERIFY(strTests.contains(QStringLiteral("<a href=\"#TLink1.1\">1 runs failed (33.3333%)</a>")));
        // Ping ran in all three runs; ".1" anchors the failed runs, ".2" all runs and ".3" the
        // details of a section.
        QVERIFY(strTests.contains(QStringLiteral("<a href=\"#TLink0.2\">3 runs at all</a>")));
        // No failures: "none" under the failed runs.
        QVERIFY(strTests.contains(QStringLiteral("<h2 id=TLink0.1>Failed test runs of Ping</h2>\nnone<br/>\n")));
        QVERIFY(!strTests.contains(QStringLiteral("<h2 id=TLink1.1>Failed test runs of Flaky</h2>\nnone")));
        // The hidden test's marker stands in the object's details (a top-level test) and on the Details page,
        // without a link to a section that does not exist.
        const QString strSummary = QString::fromUtf8(readAll(page(QStringLiteral("Summary"))));
        QVERIFY(strSummary.contains(QStringLiteral("<p>Hidden</p>")));
        QVERIFY(QString::fromUtf8(readAll(page(QStringLiteral("Details")))).contains(QStringLiteral("<p id=DLink")));
        // These three checks confirm the setup the sections rely on: Late never ran, Unticked
        // never ran, and Hidden exists.
        QCOMPARE(pLate->m_uRuns, 0u);
        QCOMPARE(m_pUnticked->getState(), 0);
        QVERIFY(m_pHidden);
    }

    // The Parent's details (TLink2.3) come before the Child's section (TLink3.0). The text between
    // them must hold the Child's marker, so child events are reported with their top-level test
    // and not with the object.
    void childEventsInParentSection()
    {
        report();
        const QString strTests = QString::fromUtf8(readAll(page(QStringLiteral("Tests"))));
        // Parent's details hold the Child's markers; the object's details hold no child event.
        const qsizetype iParent = strTests.indexOf(QStringLiteral("<h2 id=TLink2.3>"));
        const qsizetype iChild = strTests.indexOf(QStringLiteral("<h2 id=TLink3.0>"));
        QVERIFY(iParent > 0 && iChild > iParent);
        QVERIFY(strTests.mid(iParent, iChild - iParent).contains(QStringLiteral("a marker")));
        const QString strSummary = QString::fromUtf8(readAll(page(QStringLiteral("Summary"))));
        QVERIFY(!strSummary.contains(QStringLiteral("a marker")));
    }

    // The first event's timestamp set to 12345 ms must read 12.345 in the first anchored Details
    // cell. The summary's link block and its section heading must carry the same failed/total
    // figures as the Tests page.
    void numbers()
    {
        object()->m_lDetailedEvents[0].m_iTimeStamp = 12345;
        report();
        QVERIFY(QString::fromUtf8(readAll(page(QStringLiteral("Details"))))
                    .contains(QStringLiteral("<p id=DLink0>12.345</p>")));
        const QString strSummary = QString::fromUtf8(readAll(page(QStringLiteral("Summary"))));
        QVERIFY(strSummary.contains(QStringLiteral("<a href=\"#TLink-1.1\">Failed test runs: 1 of 3 (33.3333%)</a><br/>"
                                                   "<a href=\"#TLink-1.2\">All test runs</a><br/><br/>")));
        QVERIFY(strSummary.contains(QStringLiteral("<h2 id=TLink-1.0>Summary of Bench test</h2>\n"
                                                   "<a href=\"#TLink-1.1\">1 runs failed (33.3333%)</a><br/>\n"
                                                   "<a href=\"#TLink-1.2\">3 runs at all</a><br/>\n"
                                                   "<a href=\"#TLink-1.3\">Details</a><br/>\n<br/>\n")));
    }

    // Zero runs and zero failures must give "0 of 0 (0%)"; a division of zero by zero would print
    // "nan".
    void zeroRuns()
    {
        object()->m_uRunCount = 0;
        object()->m_uFailedRuns = 0;
        report();
        const QString strSummary = QString::fromUtf8(readAll(page(QStringLiteral("Summary"))));
        QVERIFY(strSummary.contains(QStringLiteral("Failed test runs: 0 of 0 (0%)")));
        QVERIFY(!strSummary.contains(QStringLiteral("nan")));
    }

    void runRecordOutsideTheEvents()
    {
        // One run record points past the last event and one at -1; both must be logged and left
        // out of the tables.
        object()->m_lTestRuns.append(TestRun{-1, int(object()->m_lDetailedEvents.size()) + 5, 5});
        object()->m_lTestRuns.append(TestRun{-1, -1, 4});
        const int iRows = object()->m_lTestRuns.size() - 2;
        report();
        QCOMPARE(logLines(QStringLiteral("ChildWindowTestObject::createTestFailedRuns: r.m_iEventIndex")).size(), 2);
        QCOMPARE(logLines(QStringLiteral("ChildWindowTestObject::createTestAllRuns: r.m_iEventIndex")).size(), 4);
        const QString strSummary = QString::fromUtf8(readAll(page(QStringLiteral("Summary"))));
        const qsizetype iAll = strSummary.indexOf(QStringLiteral("<h2 id=TLink-1.2>"));
        const qsizetype iDetails = strSummary.indexOf(QStringLiteral("<h2 id=TLink-1.3>"));
        // The All runs section keeps its header row plus one row per valid run record, so each bad
        // record is skipped rather than shown.
        QCOMPARE(strSummary.mid(iAll, iDetails - iAll).count(QStringLiteral("<tr ")), iRows + 1);
    }

    // The marker's file is copied into the report folder and shown as a link around a picture. A
    // second report into the same folder keeps the first copy even though the source changed, and
    // adds no second file with "shot" in its name.
    void fileMarkerCopiedOnce()
    {
        report();
        const QString strCopy = folder() + QStringLiteral("/shot.png");
        QCOMPARE(readAll(strCopy), QByteArray("first picture"));
        const QString strDetails = QString::fromUtf8(readAll(page(QStringLiteral("Details"))));
        QVERIFY(strDetails.contains(QStringLiteral("<p>shot: shot.png: <a href=\"shot.png\"><img src=\"shot.png\" "
                                                   "alt=\"shot.png\" width=\"160\" height=\"16\"></a></p>")));
        // The missing file leaves its cell empty.
        QVERIFY(strDetails.contains(QStringLiteral("<p>FileMarker</p></td>\n"
                                                   "<td width=\"15%\" style=\"border: none; padding: 0cm\"><p></p></td>")));
        writeAll(shotFile(), "second picture");
        report();
        QCOMPARE(readAll(strCopy), QByteArray("first picture"));
        QCOMPARE(filesUnder(folder()).filter(QStringLiteral("shot")), QStringList{QStringLiteral("shot.png")});
    }

    // Relative names are resolved in the rig's folder by the test below; /dev/zero is taken as it
    // stands.
    void fileMarkerOfNoPlainFile_data()
    {
        QTest::addColumn<QString>("strAttachment");
        QTest::newRow("fifo") << QStringLiteral("fifo");
        QTest::newRow("directory") << QStringLiteral("folder");
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }

    // Only a plain file is copied: a pipe or a device would never end, a folder is no picture.
    void fileMarkerOfNoPlainFile()
    {
        QFETCH(QString, strAttachment);
        const QString strFifo = m_pRig->path(QStringLiteral("fifo"));
        // mkfifo returning 0 shows the pipe was made; the folder is made too, so each row finds
        // both whichever one it attaches.
        QCOMPARE(::mkfifo(QFile::encodeName(strFifo).constData(), 0600), 0);
        QVERIFY(QDir().mkpath(m_pRig->path(QStringLiteral("folder"))));
        // A copy of the last event turned into a file marker (state 12, as the script's file
        // markers), appended so the Details page must render it.
        DetailedEvent event = object()->m_lDetailedEvents.last();
        event.m_strTestEvent = QStringLiteral("FileMarker");
        event.m_strEventMessage = QStringLiteral("odd");
        event.m_strAttachment = strAttachment.startsWith(QLatin1Char('/')) ? strAttachment : m_pRig->path(strAttachment);
        event.m_iState = 12;
        object()->m_lDetailedEvents.append(event);
        // A non-empty path shows the report finished; reading a pipe or /dev/zero as a file would
        // not end.
        QVERIFY(!report().isEmpty());
        // The cell stays empty, as for a file that does not exist.
        QVERIFY(!readAll(page(QStringLiteral("Details"))).contains("odd"));
        // Nothing named after the pipe, the folder or the device reaches the report folder or any
        // folder under it.
        QCOMPARE(filesUnder(folder()).filter(QRegularExpression(QStringLiteral("^(fifo|folder|zero)"))), QStringList());
    }

    void hostileTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown"); // null: the text itself
        // Each entry gives a row name, the text, and what a page must show for it.
        for (const HostileReportText& hostile : hostileReportTexts())
            QTest::newRow(hostile.pszName) << hostile.strText << hostile.strShown;
    }

    // The text goes into every header field, the test's name, its markers, the attachment's file
    // name and the report title. A single further run (after prepareRestart) makes the echo test
    // pass. The report must stay inside the project folder and parse cleanly. It may use only
    // allowed tags and attributes and must show the text as expected everywhere.
    void hostileTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        if (shown.isNull())
            shown = text;
        object()->setProjectName(text);
        object()->setProjectInfo(text);
        object()->setTestName(text);
        object()->setTestInfo(text);
        object()->setTestVersion(text);
        object()->setDutName(text);
        object()->setDutInfo(text);
        object()->setDutVersion(text);
        object()->setTesterName(text);
        // A named test that stores a marker and a file marker with its name, the file named like the text too,
        // and passes with its name as the message.
        Test* pTest = object()->createTest(text, QStringLiteral("echo"));
        // safePathComponent turns the text into a usable file name; the same name is expected as
        // the copy's name and the picture's alt text.
        const QString strName = safePathComponent(text) + QStringLiteral(".png");
        writeAll(m_pRig->path(strName), "picture");
        // Set directly on the engine's global object, so the script's echo function attaches this
        // file.
        m_pRig->m_pHost->m_script.m_pEngine->globalObject().setProperty(QStringLiteral("hostileFile"),
                                                                       m_pRig->path(strName));
        // Resets the finished series so start() can run again; clearing the host's status lists
        // avoids mixing in the first series' entries.
        object()->prepareRestart();
        object()->setRepeatCount(1);
        m_pRig->m_pHost->m_lStatus.clear();
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 5000);
        // State 4 is a passed test, the state the row checks below map to testPassed.
        QCOMPARE(pTest->getState(), 4);

        const QString strSummary = report(text);
        QVERIFY(!strSummary.isEmpty());
        // Everything stays inside the project directory.
        QVERIFY(QFileInfo(strSummary).canonicalFilePath().startsWith(QDir(projectDir()).canonicalPath() + "/"));
        QCOMPARE(QDir(m_pRoot->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{QStringLiteral("project")});
        const QStringList lPages = pagesIn(QFileInfo(strSummary).absolutePath());
        QCOMPARE(lPages.size(), 3);
        for (const QString& strPage : lPages)
            QCOMPARE(xmllint(strPage), QString());
        const QJsonObject result = readPages(lPages);
        QCOMPARE(strings(result.value(QStringLiteral("unresolved"))), QStringList());
        const QJsonObject pages = result.value(QStringLiteral("pages")).toObject();
        QCOMPARE(pages.size(), 3);
        for (const QJsonValue& value : pages) {
            const QJsonObject page = value.toObject();
            for (const QString& strTag : strings(page.value(QStringLiteral("tags"))))
                QVERIFY2(reportTags().contains(strTag), qPrintable(strTag));
            for (const QString& strAttribute : strings(page.value(QStringLiteral("attributes"))))
                QVERIFY2(reportAttributes().contains(strAttribute), qPrintable(strAttribute));
            // The text reads as typed: in the header, the headings and the cells.
            const QStringList lTexts = strings(page.value(QStringLiteral("texts")));
            QVERIFY(lTexts.contains(shown));
            QVERIFY(page.value(QStringLiteral("title")).toString().startsWith(shown + QStringLiteral(": ")));
        }
        // pagesIn sorted the pages, so the first is the Details page whatever the title became.
        const QJsonObject details = pages.value(QFileInfo(lPages.at(0)).fileName()).toObject();
        const QStringList lRows = rows(details);
        int iChecked = 0;
        for (const DetailedEvent& e : object()->m_lDetailedEvents) {
            if (e.m_pTest != pTest)
                continue;
            DetailedEvent shownEvent = e;
            shownEvent.m_strTestName = shown;
            // Only events with a message show the text there; an empty message stays empty.
            if (!e.m_strEventMessage.isEmpty())
                shownEvent.m_strEventMessage = shown;
            if (e.m_iState == 11)
                QVERIFY(lRows.contains(expectedRow(QStringLiteral("testMarker"), shownEvent)));
            else if (e.m_iState == 12)
                QVERIFY(lRows.contains(expectedRow(QStringLiteral("testMarker"), shownEvent,
                                                   shown + ": " + shownFileName(strName) + ": ")));
            else if (e.m_iState == 4)
                QVERIFY(lRows.contains(expectedRow(QStringLiteral("testPassed"), shownEvent)));
            else
                continue;
            ++iChecked;
        }
        // The single run of the echo test gives exactly one marker, one file marker and one pass.
        QCOMPARE(iChecked, 3);
        // The attachment: its link names the copied file, percent-encoded; the picture's alt text is the name.
        bool bImage = false;
        // Images from the first series (shot.png) and the logo are skipped, leaving only the echo
        // test's picture.
        for (const QJsonValue& image : details.value(QStringLiteral("images")).toArray()) {
            const QString strAlt = image.toObject().value(QStringLiteral("alt")).toString();
            if (strAlt == QLatin1String("shot.png")
                || image.toObject().value(QStringLiteral("src")).toString() == QLatin1String("logo.png"))
                continue;
            bImage = true;
            // A name that cannot stand in a page as it is (a lone surrogate) shows its replacement.
            if (shown != text)
                continue;
            QCOMPARE(strAlt, strName);
            QCOMPARE(QUrl::fromPercentEncoding(image.toObject().value(QStringLiteral("src")).toString().toUtf8()),
                     strName);
        }
        QVERIFY(bImage);
        // The attachment is copied byte for byte into the page folder under its safe name.
        QCOMPARE(readAll(QFileInfo(strSummary).absolutePath() + QLatin1Char('/') + strName), QByteArray("picture"));
    }

    // The delivered template: current, every placeholder and row class in it, and nothing xmllint objects to.
    void deliveredTemplate()
    {
        const QString strMaster = sourceFile(QStringLiteral("templates/TestReport.html"));
        const QString strTemplate = QString::fromUtf8(readAll(strMaster));
        QVERIFY(strTemplate.contains(QStringLiteral("Vorantis 2.0.b4")));
        for (const char* pszName :
             {"LOGO", "PROJECTNAME", "PROJECTINFO", "TESTNAME", "TESTINFO", "TESTVERSION", "DUT", "DUTINFO", "DUTSN",
              "TESTERNAME", "TESTSTARTDATE", "TESTSTOPDATE", "TESTDURATION", "TESTCOUNT", "FILENAMESUMMARY",
              "FILENAMETESTS", "FILENAMEDETAILS", "VORANTISVERSION", "GENERATEDCONTENT", "CHAPTER"})
            QVERIFY2(strTemplate.contains(QLatin1Char('%') + QLatin1String(pszName) + QLatin1Char('%')), pszName);
        for (const char* pszClass : {"testPassed", "testFailed", "testMarker", "testStandard", "testLinks"})
            QVERIFY2(strTemplate.contains(QLatin1String(pszClass)), pszClass);
        QCOMPARE(xmllint(strMaster), QString());
    }

    // Only the placeholders are replaced: %CHAPTER% by the page name and %DUT% by the DUT name. No
    // copy is attempted and no backup is made.
    void templateUsedAsIs()
    {
        writeAll(projectDir() + QStringLiteral("/Bench A.html"),
                 "<html><body><!-- Vorantis 2.0.b4 --><p>MY OWN %CHAPTER% of %DUT%</p>%GENERATEDCONTENT%</body></html>");
        report();
        QVERIFY(readAll(page(QStringLiteral("Tests"))).startsWith("<html><body><!-- Vorantis 2.0.b4 --><p>MY OWN Tests of Unit 7</p>"));
        QVERIFY(logLines(QStringLiteral("Copy returned")).isEmpty());
        QVERIFY(!QFileInfo::exists(projectDir() + QStringLiteral("/Bench A.html~")));
    }

    // The first backup takes "~"; later ones get "~2" and "~3", so no backup is ever overwritten.
    // After each backup the master is copied in again.
    void outdatedTemplateBackedUp()
    {
        const QString strTemplate = projectDir() + QStringLiteral("/Bench A.html");
        writeAll(strTemplate, "first edit %CHAPTER%");
        report();
        QCOMPARE(readAll(strTemplate + QLatin1Char('~')), QByteArray("first edit %CHAPTER%"));
        QCOMPARE(readAll(strTemplate), readAll(sourceFile(QStringLiteral("templates/TestReport.html"))));
        writeAll(strTemplate, "second edit");
        report();
        QCOMPARE(readAll(strTemplate + QLatin1Char('~')), QByteArray("first edit %CHAPTER%"));
        QCOMPARE(readAll(strTemplate + QStringLiteral("~2")), QByteArray("second edit"));
        QCOMPARE(readAll(strTemplate), readAll(sourceFile(QStringLiteral("templates/TestReport.html"))));
        writeAll(strTemplate, "third edit");
        report();
        QCOMPARE(readAll(strTemplate + QStringLiteral("~3")), QByteArray("third edit"));
        // The user's own logo stays.
        writeAll(projectDir() + QStringLiteral("/logo.png"), "my logo");
        writeAll(strTemplate, "fourth edit");
        report();
        QCOMPARE(readAll(projectDir() + QStringLiteral("/logo.png")), QByteArray("my logo"));
        // The log is cleared at each report, so this counts only the last generation, in which the
        // logo already present in the project is kept.
        QCOMPARE(logLines(QStringLiteral("Copy returned false")).size(), 1);
    }

    // With no master template or logo, both copies fail and the template cannot be opened. The
    // project folder stays empty, and no message box is raised. emptyProgramDir lives only until
    // this function returns; init sets the path again for the next test.
    void noMasterAndNoCopy()
    {
        QTemporaryDir emptyProgramDir;
        g_strProgramPath = emptyProgramDir.path();
        QCOMPARE(report(), QString());
        QCOMPARE(logLines(QStringLiteral("Copy returned false")).size(), 2);
        QCOMPARE(logLines(QStringLiteral("cannot open ")).size(), 1);
        QVERIFY(logLines(QStringLiteral("MessageBox::")).isEmpty());
        QCOMPARE(QDir(projectDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    void onlyAfterTheSeries_data()
    {
        QTest::addColumn<int>("iRunState");
        QTest::newRow("never started") << 0;
        QTest::newRow("running") << 1;
    }

    // Before the series ends, the only message is the entry trace line and nothing is written to
    // the project folder.
    void onlyAfterTheSeries()
    {
        QFETCH(int, iRunState);
        QCOMPARE(report(QStringLiteral("Bench A"), iRunState), QString());
        QCOMPARE(g_lLog, QStringList{QStringLiteral("ChildWindowTestObject::generateHtmlReport")});
        QCOMPARE(QDir(projectDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A plain file at the place of the title folder makes the folder impossible to create; the
    // warning names the full folder path.
    void folderCannotBeMade()
    {
        writeAll(projectDir() + QStringLiteral("/Bench A"), "a file in the way");
        QCOMPARE(report(), QString());
        QCOMPARE(logLines(QStringLiteral("MessageBox::warning:")),
                 QStringList{QStringLiteral("MessageBox::warning: Error on generate HTML report Can't create output "
                                            "folder: ")
                             + folder()});
    }

    // A folder at the Tests page's path makes opening that page fail. The pages are opened in
    // order Summary, Tests, Details, and writing starts only once all are open: Summary exists but
    // is empty, Details is never created.
    void pageCannotBeOpened()
    {
        QVERIFY(QDir().mkpath(page(QStringLiteral("Tests"))));
        QCOMPARE(report(), QString());
        QCOMPARE(logLines(QStringLiteral("cannot open ")),
                 QStringList{QStringLiteral("ChildWindowTestObject::generateHtmlReport: cannot open ") + page("Tests")});
        // The page opened before stays empty; none is filled.
        QCOMPARE(readAll(page(QStringLiteral("Summary"))), QByteArray());
        QVERIFY(!QFileInfo::exists(page(QStringLiteral("Details"))));
    }

    // 200000 repetitions of "<x>" must appear escaped in full, so messages are never cut short. A
    // 300-character title makes file names longer than common file systems allow (255 bytes on
    // typical Linux ones), so the template copy and its opening both fail.
    void longTitleAndMessage()
    {
        // A device's endless line stands whole in its cell.
        const QString strLine = QStringLiteral("<x>").repeated(200000);
        object()->m_lDetailedEvents[1].m_strEventMessage = strLine;
        report();
        QVERIFY(readAll(page(QStringLiteral("Details"))).contains(QByteArray("&lt;x&gt;").repeated(200000)));
        // A title too long for a file name: its template cannot be made, nothing else happens.
        const QString strTitle = QStringLiteral("T").repeated(300);
        QCOMPARE(report(strTitle), QString());
        QVERIFY(logLines(QStringLiteral("Copy returned false")).first().contains(QStringLiteral("TestReport.html")));
        QCOMPARE(logLines(QStringLiteral("cannot open ")).size(), 1);
        // No file or folder was left beside the project folder.
        QCOMPARE(QDir(m_pRoot->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"project"});
    }

    // With g_bDaemon off the report asks QDesktopServices to open the summary. The "file" handler
    // routes that to open() so no browser starts. It is unset before the comparison so a failure
    // cannot leave it installed.
    void browserOpensTheSummary()
    {
        g_bDaemon = false;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open");
        m_strOpened.clear();
        const QString strSummary = report();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        QCOMPARE(m_strOpened, strSummary);
    }

    // Colours choose the class: transparent gives testStandard, green testPassed, red testFailed,
    // blue testMarker. The last element of lCells is never a cell: six elements make five cells
    // and three make two. A single element makes an empty row. The first cell is 10% wide and the
    // rest 15%.
    void tableRow_data()
    {
        QTest::addColumn<QStringList>("lCells");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<bool>("bBold");
        QTest::addColumn<QString>("strAnchor");
        QTest::addColumn<QString>("strExpected");
        const QString strTd10 = QStringLiteral("<td width=\"10%\" style=\"border: none; padding: 0cm\">");
        const QString strTd15 = QStringLiteral("<td width=\"15%\" style=\"border: none; padding: 0cm\">");
        QTest::newRow("header") << QStringList{"TimeStamp [s]", "RealTime", "TestName", "TestEvent", "EventMessage", ""}
                                << QColor(Qt::transparent) << true << QString()
                                << "<tr valign=\"top\" class=\"testStandard\">\n" + strTd10
                                       + "<p><b>TimeStamp [s]</b></p></td>\n" + strTd15 + "<p><b>RealTime</b></p></td>\n"
                                       + strTd15 + "<p><b>TestName</b></p></td>\n" + strTd15
                                       + "<p><b>TestEvent</b></p></td>\n" + strTd15
                                       + "<p><b>EventMessage</b></p></td>\n</tr>\n";
        QTest::newRow("escaped, anchored") << QStringList{"<i>", "x", ""} << QColor(Qt::green) << false
                                           << QStringLiteral("DLink7")
                                           << "<tr valign=\"top\" class=\"testPassed\">\n" + strTd10
                                                  + "<p id=DLink7>&lt;i&gt;</p></td>\n" + strTd15
                                                  + "<p>x</p></td>\n</tr>\n";
        QTest::newRow("one element") << QStringList{"only"} << QColor(Qt::red) << false << QString()
                                     << QStringLiteral("<tr valign=\"top\" class=\"testFailed\">\n</tr>\n");
        QTest::newRow("attachment never shown") << QStringList{"a", "b", "c", "FileMarker", "e", "/etc/passwd"}
                                                << QColor(Qt::blue) << false << QString()
                                                << "<tr valign=\"top\" class=\"testMarker\">\n" + strTd10
                                                       + "<p>a</p></td>\n" + strTd15 + "<p>b</p></td>\n" + strTd15
                                                       + "<p>c</p></td>\n" + strTd15 + "<p>FileMarker</p></td>\n"
                                                       + strTd15 + "<p>e</p></td>\n</tr>\n";
    }

    void tableRow()
    {
        QFETCH(QStringList, lCells);
        QFETCH(QColor, colour);
        QFETCH(bool, bBold);
        QFETCH(QString, strAnchor);
        QFETCH(QString, strExpected);
        // Without a report folder (the detail dialog) a file marker shows its text and copies nothing.
        QCOMPARE(TestReport::createTableRow(lCells, colour, bBold, strAnchor, QString(), QString(), QString()),
                 strExpected);
        // A head for five columns gives five columns of 20% each.
        QCOMPARE(TestReport::createTableHead(5),
                 QStringLiteral("<div style=\"overflow-x: auto;\">\n<table width=\"100%\" cellpadding=\"4\" "
                                "cellspacing=\"0\" style=\"page-break-inside: avoid\">\n")
                     + QStringLiteral("<col width=\"20%\"/>\n").repeated(5));
        QCOMPARE(TestReport::createTableFoot(), QStringLiteral("</table>\n</div>\n"));
    }

    // generateHeader replaces the fields it knows and leaves %CHAPTER% for the page code. The
    // title "a/b" becomes "a_b" in cross-page links. A report built outside generateHtmlReport has
    // no folder, so file markers show only their name until setReportFolder names one. Then the
    // file is copied there.
    void publicPageSlots()
    {
        TestReport report(object(), QStringLiteral("a/b"), projectFile(), texts());
        QCOMPARE(report.generateHeader(QStringLiteral("%TESTNAME%|%DUT%|%CHAPTER%|%LOGO%")),
                 QStringLiteral("Bench test|Unit 7|%CHAPTER%|<img src=\"logo.png\" width=\"100\" height=\"125\" border=\"0\" />"));
        const QString strDetails = report.generatePageDetails(QStringLiteral("a/b"), QStringLiteral("[%GENERATEDCONTENT%]"));
        QVERIFY(strDetails.startsWith(QStringLiteral("[<div")));
        QVERIFY(strDetails.contains(QStringLiteral("href=\"a_b-Tests.html#TLink0.0\"")));
        QVERIFY(report.generatePageTests(QStringLiteral("x"), QStringLiteral("%GENERATEDCONTENT%"))
                    .contains(QStringLiteral("href=\"x-Details.html#DLink")));
        QVERIFY(report.reportFolder().isEmpty());
        // Without a folder a file marker shows its text; with the window's kept folder its file is copied there.
        QVERIFY(strDetails.contains(QStringLiteral("<p>shot</p>")));
        const QString strFolder = m_pRoot->filePath(QStringLiteral("kept"));
        QVERIFY(QDir().mkpath(strFolder));
        report.setReportFolder(strFolder);
        QVERIFY(report.generatePageDetails(QStringLiteral("a/b"), QStringLiteral("%GENERATEDCONTENT%"))
                    .contains(QStringLiteral("<p>shot: shot.png: <a href=\"shot.png\">")));
        QCOMPARE(readAll(strFolder + QStringLiteral("/shot.png")), QByteArray("first picture"));
    }
};

// Creates the application object and runs every private slot as a test, with init and cleanup
// around each.
QTEST_MAIN(TstTestReport)
#include "tst_testreport.moc"
