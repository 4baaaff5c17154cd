// Cuts its input into the texts of a report (title, report texts, test names, event names, texts and messages),
// a tree of tests, events, run records (some pointing outside the events), file markers and the master template
// (with or without the version marker, an older project copy or none), and makes the report into a temporary
// project. Besides crashes and sanitizer reports it checks that nothing is written outside the project directory
// and that no inserted text adds markup: the same report with every "<", ">", "&", quote and "%" of those texts
// replaced by "x" must have as many "<" on every page.
#include "memorytempdir.h"
#include "app/globals.h"
#include "app/settings.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testreport.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Prints the failed check and its detail on stderr, then aborts so the fuzzer keeps the input as a
// crash; without a detail the line ends in a lone space.
[[noreturn]] void fail(const char* pWhat, const QString& strDetail = QString())
{
    std::fprintf(stderr, "fuzz_testreport: %s %s\n", pWhat, qPrintable(strDetail));
    std::abort();
}

// Message handler that drops every Qt message, so the warnings the report code logs do not flood
// the fuzzer's output.
void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

// Works on its own copy and keeps the length and every other character, so the neutral report
// differs from the original only at these six characters; for example "a<b>&'%" becomes "axbxxxx".
QString neutral(QString str)
{
    // Goes over UTF-16 units by reference; surrogate halves never match, so characters outside the
    // BMP stay whole.
    for (QChar& c : str) {
        if (c == u'<' || c == u'>' || c == u'&' || c == u'"' || c == u'\'' || c == u'%')
            c = u'x';
    }
    return str;
}

// One test to create, in input order; makeReport looks the parent up by its position in the
// object's m_lTests.
struct TestInput
{
    QString strName;
    int iParent = -1; // index of an earlier test, -1 top-level
    bool bInvisible = false;
    // Copied into the test's m_iState unchanged; read chooses it from 0 to 9.
    int iState = 1;
    uint uRuns = 0;
    // read keeps this at most uRuns.
    uint uFailed = 0;
};

// One detailed event; iTest of -1 gives an event without a test.
struct EventInput
{
    int iTest = -1;
    QString strName;
    QString strEvent;
    QString strMessage;
    QString strFile;    // the attachment's file name
    bool bFile = false; // the file exists
    // 0 to 12, so the later cast to qint8 keeps the value.
    int iState = 0;
    // From -5 to 2^40, so negative stamps are fed too.
    qint64 iTimeStamp = 0;
};

// Everything one input describes; made twice, as it is and with neutral texts.
struct Input
{
    // Used as the report title and, through safePathComponent, as the name of the project copy.
    QString strTitle;
    // The report texts; the TestRunHost::TestName entry also becomes the object's test name.
    std::array<QString, 9> aTexts;
    // Content of the master template written under the program directory.
    QByteArray baMaster;
    int iProjectCopy = 0; // 0 none, 1 current (with marker), 2 outdated
    QList<TestInput> lTests;
    QList<EventInput> lEvents;
    // Run records whose test index runs from -1 and whose event index runs from two below to two
    // above the valid range.
    QList<TestRun> lObjectRuns;
    uint uRunCount = 0;
    // read keeps this at most uRunCount.
    uint uFailedRuns = 0;
};

// Picked for half the events, so these exact names occur, which random text would almost never
// produce.
const char* const g_apszEvents[] = {"FileMarker", "Marker", "Test passed", "Test failed", "passedConditions"};

// Takes at most uMax bytes; invalid UTF-8 becomes replacement characters, so the result never has
// more than uMax characters.
QString text(FuzzedDataProvider& provider, size_t uMax)
{
    return QString::fromUtf8(QByteArray::fromStdString(provider.ConsumeRandomLengthString(uMax)));
}

// The order of the Consume calls fixes what each input byte means. Once the bytes run out the
// provider yields empty strings, false and range minimums, so a short input gives an empty title,
// no tests, no events and no runs.
Input read(FuzzedDataProvider& provider)
{
    Input input;
    input.strTitle = text(provider, 40);
    for (QString& str : input.aTexts)
        str = text(provider, 24);
    input.baMaster = QByteArray::fromStdString(provider.ConsumeRandomLengthString(600));
    // Half the masters end in the version marker followed by %GENERATEDCONTENT%.
    if (provider.ConsumeBool())
        input.baMaster += "<!-- Vorantis 2.0.b4 -->%GENERATEDCONTENT%";
    input.iProjectCopy = provider.ConsumeIntegralInRange<int>(0, 2);
    const int iTests = provider.ConsumeIntegralInRange<int>(0, 8);
    for (int i = 0; i < iTests; ++i) {
        TestInput test;
        test.strName = text(provider, 16);
        // Parents are always earlier tests; for the first test the range is -1 to -1, so it is
        // top-level.
        test.iParent = provider.ConsumeIntegralInRange<int>(-1, i - 1);
        // Only top-level tests can be invisible, one time in four.
        test.bInvisible = test.iParent < 0 && provider.ConsumeIntegralInRange<int>(0, 3) == 0;
        test.iState = provider.ConsumeIntegralInRange<int>(0, 9);
        test.uRuns = provider.ConsumeIntegralInRange<uint>(0, 3);
        test.uFailed = provider.ConsumeIntegralInRange<uint>(0, test.uRuns);
        input.lTests.append(test);
    }
    const int iEvents = provider.ConsumeIntegralInRange<int>(0, 24);
    for (int i = 0; i < iEvents; ++i) {
        EventInput event;
        // With no tests the range is -1 to -1, so every event is without a test.
        event.iTest = provider.ConsumeIntegralInRange<int>(-1, iTests - 1);
        event.strName = text(provider, 12);
        event.strEvent = provider.ConsumeBool() ? QString::fromLatin1(provider.PickValueInArray(g_apszEvents))
                                                : text(provider, 12);
        event.strMessage = text(provider, 24);
        event.strFile = text(provider, 12);
        event.bFile = provider.ConsumeBool();
        event.iState = provider.ConsumeIntegralInRange<int>(0, 12);
        event.iTimeStamp = provider.ConsumeIntegralInRange<qint64>(-5, 1LL << 40);
        input.lEvents.append(event);
    }
    const int iRuns = provider.ConsumeIntegralInRange<int>(0, 6);
    for (int i = 0; i < iRuns; ++i) {
        TestRun run;
        run.m_iTestIndex = provider.ConsumeIntegralInRange<int>(-1, iTests - 1);
        // m_iState is limited to 4 to 7.
        run.m_iEventIndex = provider.ConsumeIntegralInRange<int>(-2, iEvents + 1);
        run.m_iState = provider.ConsumeIntegralInRange<int>(4, 7);
        input.lObjectRuns.append(run);
    }
    input.uRunCount = provider.ConsumeIntegralInRange<uint>(0, 4);
    input.uFailedRuns = provider.ConsumeIntegralInRange<uint>(0, input.uRunCount);
    return input;
}

// Takes a copy and neutralises every text the report inserts, test names and file names included;
// the tree, the runs, the counts and the master template stay as they are, so both reports have
// the same shape.
Input neutralised(Input input)
{
    input.strTitle = neutral(input.strTitle);
    for (QString& str : input.aTexts)
        str = neutral(str);
    for (TestInput& test : input.lTests)
        test.strName = neutral(test.strName);
    for (EventInput& event : input.lEvents) {
        event.strName = neutral(event.strName);
        event.strEvent = neutral(event.strEvent);
        event.strMessage = neutral(event.strMessage);
        event.strFile = neutral(event.strFile);
    }
    return input;
}

// Creates the parent directories first; false on a failed open or a short write, a result the
// callers here ignore.
bool writeFile(const QString& strFile, const QByteArray& ba)
{
    QDir().mkpath(QFileInfo(strFile).absolutePath());
    QFile file(strFile);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(ba) == ba.size();
}

// Lists every file and directory below strRoot, hidden and system ones too, as sorted paths
// relative to strRoot, so snapshots taken before and after the report can be compared.
QStringList entries(const QString& strRoot)
{
    QStringList l;
    QDirIterator it(strRoot, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        l.append(QDir(strRoot).relativeFilePath(it.next()));
    l.sort();
    return l;
}

// Makes the report of the input under strRoot ("program", "files", "project") and returns its pages' texts
// in file-name order; checks that everything written lies in the project directory.
QList<QByteArray> makeReport(const Input& input, const QString& strRoot)
{
    const QString strProgram = strRoot + QStringLiteral("/program");
    const QString strFiles = strRoot + QStringLiteral("/files");
    const QString strProject = strRoot + QStringLiteral("/project");
    // Created up front so the project directory itself is in the snapshot taken before the report.
    QDir().mkpath(strProject);
    // Written under the program directory, which g_strProgramPath is set to before the report is
    // made.
    writeFile(strProgram + QStringLiteral("/templates/TestReport.html"), input.baMaster);
    writeFile(strProgram + QStringLiteral("/images/Vorantis.png"), "logo");
    // Attachments: files named by the input, existing or not; none when the name is empty and missing.
    QStringList lAttachments;
    for (const EventInput& given : input.lEvents) {
        // Existing or missing, an attachment path always ends in this name.
        const QString strName = safePathComponent(given.strFile);
        if (given.bFile)
            writeFile(strFiles + QLatin1Char('/') + strName, "picture");
        // Three cases: an existing file gives its path under files, a missing one with a name
        // gives a path under files/missing that is never created, and a missing one without a name
        // gives an empty string. Index i here is event i's attachment.
        lAttachments.append(given.bFile ? strFiles + QLatin1Char('/') + strName
                                       : given.strFile.isEmpty() ? QString()
                                                                : strFiles + QStringLiteral("/missing/") + strName);
    }
    // Copy 1 holds the version marker with %DUT% and %GENERATEDCONTENT%; copy 2 has no marker and
    // holds %CHAPTER%.
    if (input.iProjectCopy > 0)
        writeFile(strProject + QLatin1Char('/') + safePathComponent(input.strTitle) + QStringLiteral(".html"),
                  input.iProjectCopy == 1 ? QByteArray("<!-- Vorantis 2.0.b4 --><p>%DUT%</p>%GENERATEDCONTENT%")
                                          : QByteArray("<p>old %CHAPTER%</p>"));
    // Taken after all setup writes, so only what the report writes counts as new.
    const QStringList lBefore = entries(strRoot);
    g_strProgramPath = strProgram;

    const QString strProjectFile = strProject + QStringLiteral("/fuzz.vop");
    // Owned here and freed at the end of each input, with all the tests it created.
    auto pObject = std::make_unique<ConfigItemTestObject>(nullptr, nullptr, strProjectFile, QStringLiteral("ConfigItem1"));
    for (const TestInput& given : input.lTests) {
        // read keeps iParent below the current test's index.
        Test* pParent = given.iParent >= 0 ? pObject->m_lTests.at(given.iParent) : nullptr;
        // Invisible tests are created without a parent.
        Test* pTest = given.bInvisible ? pObject->createInvisibleTest(given.strName, QString())
                                      : pObject->createTest(pParent, given.strName, QString());
        pTest->m_iState = given.iState;
        pTest->m_uRuns = given.uRuns;
        pTest->m_uFailed = given.uFailed;
    }
    for (int i = 0; i < input.lEvents.size(); ++i) {
        const EventInput& given = input.lEvents.at(i);
        DetailedEvent event;
        event.m_pTest = given.iTest >= 0 ? pObject->m_lTests.at(given.iTest) : nullptr;
        // A fixed real-time text, so both reports show the same time.
        event.m_strRealTime = QStringLiteral("2026.12.13 02:00:00.000");
        event.m_iTimeStamp = given.iTimeStamp;
        event.m_strTestName = given.strName;
        event.m_strTestEvent = given.strEvent;
        event.m_strEventMessage = given.strMessage;
        event.m_strAttachment = lAttachments.at(i);
        event.m_iState = static_cast<qint8>(given.iState);
        pObject->m_lDetailedEvents.append(event);
    }
    // A run whose test has a parent goes into that parent's m_lTestRuns; runs of top-level tests
    // and runs with test index -1 go into the object's list.
    for (const TestRun& run : input.lObjectRuns) {
        if (run.m_iTestIndex >= 0 && pObject->m_lTests.at(run.m_iTestIndex)->m_pParent)
            pObject->m_lTests.at(run.m_iTestIndex)->m_pParent->m_lTestRuns.append(run);
        else
            pObject->m_lTestRuns.append(run);
    }
    pObject->m_uRunCount = input.uRunCount;
    pObject->m_uFailedRuns = input.uFailedRuns;
    // A fixed start time, so both reports show the same start.
    pObject->m_tTestStart = QDateTime(QDate(2026, 12, 13), QTime(2, 0, 0));
    pObject->m_strTestName = input.aTexts[TestRunHost::TestName];

    TestReport::Texts texts;
    texts.aReportTexts = input.aTexts;
    texts.strTestCount = QString::number(input.uRunCount);
    TestReport report(pObject.get(), input.strTitle, strProjectFile, texts);
    // The returned path names the summary page; its directory is searched for the other pages
    // below.
    const QString strSummary = report.generateHtmlReport(2, nullptr, true);

    // Only the project directory may have changed.
    const QStringList lAfter = entries(strRoot);
    // Entries that existed before are skipped, so rewriting a setup file unchanged in place is not
    // caught; every new entry must lie under project/.
    for (const QString& strEntry : lAfter) {
        if (!lBefore.contains(strEntry) && !strEntry.startsWith(QLatin1String("project/")))
            fail("written outside the project directory:", strEntry);
    }
    QList<QByteArray> lPages;
    // With no summary the page list stays empty, and the two reports must then agree on that.
    if (strSummary.isEmpty())
        return lPages;
    // Sorted by name, so page i of one report lines up with page i of the other.
    QStringList lNames = QDir(QFileInfo(strSummary).absolutePath())
                             .entryList({QStringLiteral("*.html")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& strName : lNames) {
        QFile file(QFileInfo(strSummary).absolutePath() + QLatin1Char('/') + strName);
        // A page that cannot be opened is left out.
        if (file.open(QIODevice::ReadOnly))
            lPages.append(file.readAll());
    }
    return lPages;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* pArgc, char*** pppArgv)
{
    // The offscreen platform lets QApplication start without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    useMemoryTempDir();
    qInstallMessageHandler(silence);
    // Never destroyed: the platform's devices cannot be taken down again among the exit handlers.
    new QApplication(*pArgc, *pppArgv);
    g_bDaemon = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    FuzzedDataProvider provider(pData, uSize);
    const Input input = read(provider);
    // Separate roots keep the two reports from seeing each other's files; both are removed when
    // they leave scope.
    QTemporaryDir root;
    QTemporaryDir neutralRoot;
    // The input is skipped if either root cannot be made.
    if (!root.isValid() || !neutralRoot.isValid())
        return 0;
    const QList<QByteArray> lPages = makeReport(input, root.path());
    const QList<QByteArray> lNeutralPages = makeReport(neutralised(input), neutralRoot.path());
    if (lPages.size() != lNeutralPages.size())
        fail("the texts changed which pages were written");
    for (int i = 0; i < lPages.size(); ++i) {
        // An inserted text whose "<" is escaped adds no "<", but one inserted raw does; for
        // example a title "a<b" left raw gives one "<" more than "axb".
        if (lPages.at(i).count('<') != lNeutralPages.at(i).count('<'))
            fail("an inserted text added markup on page", QString::number(i));
    }
    return 0;
}
