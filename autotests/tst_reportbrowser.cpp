// The HTML test report as a real browser reads it. Headless Chromium loads the three pages of a real series whose
// titles, test names, markers and messages are the hostile report texts, and dumps the document it built: every
// text stands in it as text (no element or attribute made from it, no cell split), every link between the pages
// leads to an element with that id, and a screenshot of the Summary page is left beside the test for people to
// look at. The dumped documents are read by autotests/data/report/reportcheck.py.

#include "reporthostiletexts.h"
#include "reportmarkup.h"
#include "testfiles.h"
#include "testrunhost.h"

#include "app/globals.h"
#include "app/settings.h"
#include "tests/testreport.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <memory>
#include <vector>

#include <sys/stat.h>

namespace {

const QByteArray g_baScript = R"(
var files = [];
function echo(i) {
    var t = to.getTest(i);
    t.storeMarker(t.getTestName());
    t.storeFileMarker(t.getTestName(), files[i]);
    t.passed(t.getTestName());
}
function testsFinished() {}
)";

QString sourceFile(const QString& strRelative)
{
    return QDir(QStringLiteral(VORANTIS_TEST_DATA)).filePath(QStringLiteral("../../") + strRelative);
}

QString chromium()
{
    for (const char* pszName : {"chromium", "chromium-browser"}) {
        const QString strPath = QStandardPaths::findExecutable(QString::fromLatin1(pszName));
        if (!strPath.isEmpty())
            return strPath;
    }
    return QString();
}

QString python3()
{
    return QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                 : QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// One headless browser run on a page: its own empty profile, nothing fetched from the network.
class BrowserRun
{
public:
    BrowserRun(const QString& strPage, const QStringList& lAction)
    {
        QVERIFY(m_profile.isValid());
        m_process.start(chromium(),
                        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                                    QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                                    QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
                                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                                    QStringLiteral("--user-data-dir=") + m_profile.path()}
                            + lAction + QStringList{QUrl::fromLocalFile(strPage).toString()});
    }

    ~BrowserRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // What the browser wrote to its standard output; empty when it failed.
    QByteArray finish()
    {
        if (!m_process.waitForFinished(180000)) {
            m_process.kill();
            m_process.waitForFinished();
            qWarning() << "the browser did not finish";
            return QByteArray();
        }
        if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0) {
            qWarning() << "the browser failed:" << m_process.readAllStandardError();
            return QByteArray();
        }
        return m_process.readAllStandardOutput();
    }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
};

QStringList strings(const QJsonValue& value)
{
    QStringList l;
    for (const QJsonValue& v : value.toArray())
        l.append(v.toString());
    return l;
}

} // namespace

class TstReportBrowser : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_pProgramDir;
    std::unique_ptr<QTemporaryDir> m_pProject;
    std::unique_ptr<TestRig> m_pRig;
    QList<Test*> m_lTests; // one per hostile text, in the order of hostileReportTexts()
    QString m_strSummary;
    QJsonObject m_pages; // the dumped documents as reportcheck.py reads them, by page file name
    QStringList m_lUnresolved;

    ConfigItemTestObject* object() const { return m_pRig->m_pObject; }

    static QString shown(const HostileReportText& hostile)
    {
        return hostile.strShown.isNull() ? hostile.strText : hostile.strShown;
    }

    TestReport::Texts texts() const { return m_pRig->m_pHost->reportTexts(); }

    bool ended() const { return m_pRig->m_pHost->seriesFinished(); }

    // One series: a test per hostile text, named by it, storing it as a marker and as a file marker of a picture
    // named after it, and passing with it as the message; the report's texts are hostile texts too.
    void runSeries()
    {
        m_pRig->connect(g_baScript);
        QVERIFY(m_pRig->m_pHost->m_bOpened);
        const QList<HostileReportText> lHostile = hostileReportTexts();
        const QByteArray baPicture = readAll(sourceFile(QStringLiteral("images/Vorantis.png")));
        QJSValue files = m_pRig->m_pHost->m_script.m_pEngine->globalObject().property(QStringLiteral("files"));
        for (int i = 0; i < lHostile.size(); ++i) {
            const QString strFile = m_pRig->path(safePathComponent(lHostile.at(i).strText) + QStringLiteral(".png"));
            writeAll(strFile, baPicture);
            files.setProperty(quint32(i), strFile);
            m_lTests.append(object()->createTest(lHostile.at(i).strText, QStringLiteral("echo")));
        }
        object()->setProjectName(lHostile.at(0).strText);
        object()->setProjectInfo(lHostile.at(1).strText);
        object()->setTestName(lHostile.at(6).strText); // the page titles
        object()->setTestInfo(lHostile.at(7).strText);
        object()->setTestVersion(lHostile.at(8).strText);
        object()->setDutName(lHostile.at(10).strText);
        object()->setDutInfo(lHostile.at(11).strText);
        object()->setDutVersion(lHostile.at(13).strText);
        object()->setTesterName(lHostile.at(14).strText);
        object()->setRepeatCount(1);
        object()->start();
        QTRY_VERIFY_WITH_TIMEOUT(ended(), 10000);
        for (Test* pTest : std::as_const(m_lTests))
            QCOMPARE(pTest->getState(), 4);
    }

    QString page(const QString& strChapter) const
    {
        return QFileInfo(m_strSummary).absolutePath() + QStringLiteral("/Bench A-") + strChapter
            + QStringLiteral(".html");
    }

    QJsonObject dumped(const QString& strChapter) const
    {
        return m_pages.value(QStringLiteral("Bench A-") + strChapter + QStringLiteral(".html")).toObject();
    }

    // "class|cell0|...|cell4" of every report row (not the template's) of a dumped page.
    static QStringList rows(const QJsonObject& page)
    {
        QStringList lRows;
        for (const QJsonValue& row : page.value(QStringLiteral("rows")).toArray()) {
            const QJsonObject o = row.toObject();
            if (o.value(QStringLiteral("class")).toString().startsWith(QLatin1String("test")))
                lRows.append((QStringList{o.value(QStringLiteral("class")).toString()}
                              + strings(o.value(QStringLiteral("cells"))))
                                 .join(QLatin1Char('|')));
        }
        return lRows;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (chromium().isEmpty())
            QSKIP("needs Chromium (Debian's chromium): scripts/install-deps");
        if (python3().isEmpty())
            QSKIP("needs python3: scripts/install-deps");
        g_bDaemon = true;
        m_pProgramDir = std::make_unique<QTemporaryDir>();
        QVERIFY(QDir().mkpath(m_pProgramDir->filePath(QStringLiteral("templates"))));
        QVERIFY(QDir().mkpath(m_pProgramDir->filePath(QStringLiteral("images"))));
        writeAll(m_pProgramDir->filePath(QStringLiteral("templates/TestReport.html")),
                 readAll(sourceFile(QStringLiteral("templates/TestReport.html"))));
        writeAll(m_pProgramDir->filePath(QStringLiteral("images/Vorantis.png")),
                 readAll(sourceFile(QStringLiteral("images/Vorantis.png"))));
        g_strProgramPath = m_pProgramDir->path();
        m_pProject = std::make_unique<QTemporaryDir>();
        m_pRig = std::make_unique<TestRig>();
        runSeries();
        if (QTest::currentTestFailed())
            return;

        TestReport report(object(), QStringLiteral("Bench A"), m_pProject->filePath(QStringLiteral("bench.vop")),
                          texts());
        m_strSummary = report.generateHtmlReport(2, nullptr, false);
        QVERIFY(!m_strSummary.isEmpty());

        // The three pages and a screenshot, all at once: each run starts a whole browser.
        const QStringList lChapters = {QStringLiteral("Summary"), QStringLiteral("Tests"), QStringLiteral("Details")};
        std::vector<std::unique_ptr<BrowserRun>> runs;
        for (const QString& strChapter : lChapters)
            runs.push_back(std::make_unique<BrowserRun>(page(strChapter), QStringList{QStringLiteral("--dump-dom")}));
        const QString strShot = QDir::current().absoluteFilePath(QStringLiteral("reportbrowser-Summary.png"));
        QFile::remove(strShot);
        runs.push_back(std::make_unique<BrowserRun>(
            page(QStringLiteral("Summary")),
            QStringList{QStringLiteral("--screenshot=") + strShot, QStringLiteral("--window-size=1280,1400"),
                        QStringLiteral("--hide-scrollbars")}));

        QTemporaryDir dumps;
        QStringList lDumps;
        for (int i = 0; i < lChapters.size(); ++i) {
            const QByteArray baDom = runs.at(i)->finish();
            QVERIFY2(baDom.startsWith("<!DOCTYPE html>\n<html"), baDom.left(200).constData());
            lDumps.append(dumps.filePath(QFileInfo(page(lChapters.at(i))).fileName()));
            writeAll(lDumps.last(), baDom);
        }
        runs.back()->finish();
        qInfo() << "screenshot of the Summary page:" << strShot;

        QProcess check;
        check.start(python3(), QStringList{QStringLiteral(VORANTIS_TEST_DATA "/report/reportcheck.py")} + lDumps);
        QVERIFY(check.waitForFinished(60000));
        QCOMPARE(check.exitCode(), 0);
        const QJsonObject result = QJsonDocument::fromJson(check.readAllStandardOutput()).object();
        m_pages = result.value(QStringLiteral("pages")).toObject();
        m_lUnresolved = strings(result.value(QStringLiteral("unresolved")));
        QCOMPARE(m_pages.size(), 3);
    }

    void cleanupTestCase()
    {
        m_pRig.reset();
        m_pProject.reset();
        m_pProgramDir.reset();
        g_bDaemon = false;
    }

    // No element and no attribute beyond those the template and the rows are made of.
    void onlyTheReportsOwnElements()
    {
        for (const QJsonValue& value : std::as_const(m_pages)) {
            const QJsonObject page = value.toObject();
            for (const QString& strTag : strings(page.value(QStringLiteral("tags"))))
                QVERIFY2(parsedReportTags().contains(strTag), qPrintable(strTag));
            for (const QString& strAttribute : strings(page.value(QStringLiteral("attributes"))))
                QVERIFY2(reportAttributes().contains(strAttribute), qPrintable(strAttribute));
        }
    }

    void hostileTextsReadAsTyped_data()
    {
        QTest::addColumn<QString>("strChapter");
        QTest::addColumn<QString>("strShown");
        for (const char* pszChapter : {"Summary", "Tests", "Details"}) {
            for (const HostileReportText& hostile : hostileReportTexts())
                QTest::addRow("%s, %s", pszChapter, hostile.pszName)
                    << QString::fromLatin1(pszChapter) << shown(hostile);
        }
    }

    // Each text is one text of the document, whole: in the header, the headings and the cells.
    void hostileTextsReadAsTyped()
    {
        QFETCH(QString, strChapter);
        QFETCH(QString, strShown);
        const QJsonObject page = dumped(strChapter);
        QVERIFY(strings(page.value(QStringLiteral("texts"))).contains(strShown));
    }

    void titleReadsAsTyped()
    {
        const QString strTestName = shown(hostileReportTexts().at(6));
        for (const char* pszChapter : {"Summary", "Tests", "Details"})
            QCOMPARE(dumped(QString::fromLatin1(pszChapter)).value(QStringLiteral("title")).toString(),
                     strTestName + QStringLiteral(": ") + QString::fromLatin1(pszChapter));
    }

    // The browser's rows of the Details page: the header row, then every event in its five cells, none split
    // or moved out of its table by the text in it.
    void detailRowsAsTheEvents()
    {
        const QStringList lRows = rows(dumped(QStringLiteral("Details")));
        QCOMPARE(lRows.size(), object()->m_lDetailedEvents.size() + 1);
        QCOMPARE(lRows.first(), QStringLiteral("testStandard|TimeStamp [s]|RealTime|TestName|TestEvent|EventMessage"));
        const QList<HostileReportText> lHostile = hostileReportTexts();
        int iChecked = 0;
        for (const DetailedEvent& e : object()->m_lDetailedEvents) {
            const int iTest = m_lTests.indexOf(e.m_pTest);
            if (iTest < 0 || (e.m_iState != 4 && e.m_iState != 11))
                continue;
            const QString strShown = shown(lHostile.at(iTest));
            const QString strClass = e.m_iState == 4 ? QStringLiteral("testPassed") : QStringLiteral("testMarker");
            const QString strRow = QStringList{strClass,
                                               QString::number(double(float(e.m_iTimeStamp) / 1000.0f), 'f', 3),
                                               e.m_strRealTime, strShown, e.m_strTestEvent, strShown}
                                       .join(QLatin1Char('|'));
            QVERIFY2(lRows.contains(strRow), qPrintable(strRow));
            ++iChecked;
        }
        QCOMPARE(iChecked, 2 * lHostile.size());
    }

    // Links between the pages name a page of the report and an element of it with that id; any other link is
    // a picture copied into the report's folder.
    void linksResolve()
    {
        QCOMPARE(m_lUnresolved, QStringList());
        const QString strFolder = QFileInfo(m_strSummary).absolutePath();
        int iFragments = 0;
        for (auto it = m_pages.constBegin(); it != m_pages.constEnd(); ++it) {
            const QStringList lLinks = strings(it.value().toObject().value(QStringLiteral("links")));
            QVERIFY(!lLinks.isEmpty());
            for (const QString& strLink : lLinks) {
                // Decoded as bytes, as the browser does for a file: a name need not be valid UTF-16.
                QVERIFY2(!strLink.contains(QLatin1Char(':')) && !strLink.startsWith(QLatin1Char('/')),
                         qPrintable(strLink));
                const qsizetype iHash = strLink.indexOf(QLatin1Char('#'));
                const QByteArray baPath = QByteArray::fromPercentEncoding(strLink.left(iHash).toUtf8());
                const QString strTarget = baPath.isEmpty() ? it.key() : QString::fromUtf8(baPath);
                QVERIFY2(!baPath.contains('/'), qPrintable(strLink));
                if (m_pages.contains(strTarget)) {
                    if (iHash >= 0) {
                        const QString strId =
                            QString::fromUtf8(QByteArray::fromPercentEncoding(strLink.mid(iHash + 1).toUtf8()));
                        const QStringList lIds = strings(m_pages.value(strTarget).toObject().value(QStringLiteral("ids")));
                        QVERIFY2(lIds.contains(strId), qPrintable(it.key() + QStringLiteral(": ") + strLink));
                        ++iFragments;
                    }
                } else {
                    struct stat info;
                    const QByteArray baFile = QFile::encodeName(strFolder) + '/' + baPath;
                    QVERIFY2(iHash < 0 && ::stat(baFile.constData(), &info) == 0 && S_ISREG(info.st_mode),
                             qPrintable(it.key() + QStringLiteral(": ") + strLink + QStringLiteral(" not among ")
                                        + QDir(strFolder).entryList(QDir::Files).join(QLatin1Char('|'))));
                }
            }
        }
        QVERIFY(iFragments > object()->m_lDetailedEvents.size());
        // The anchors the links lead to: the object's section on the Summary and the Tests page, a section per
        // test on the Tests page, a row per event on the Details page.
        for (const char* pszChapter : {"Summary", "Tests"}) {
            const QStringList lIds = strings(dumped(QString::fromLatin1(pszChapter)).value(QStringLiteral("ids")));
            for (int i = 0; i < 4; ++i)
                QVERIFY(lIds.contains(QStringLiteral("TLink-1.%1").arg(i)));
        }
        const QStringList lTestIds = strings(dumped(QStringLiteral("Tests")).value(QStringLiteral("ids")));
        for (int i = 0; i < m_lTests.size(); ++i)
            QVERIFY(lTestIds.contains(QStringLiteral("TLink%1.0").arg(i)));
        const QStringList lDetailIds = strings(dumped(QStringLiteral("Details")).value(QStringLiteral("ids")));
        for (int i = 0; i < object()->m_lDetailedEvents.size(); ++i)
            QVERIFY(lDetailIds.contains(QStringLiteral("DLink%1").arg(i)));
    }

    // The screenshot shows a page: the size asked for, and more than one colour.
    void screenshotWritten()
    {
        const QImage image(QDir::current().absoluteFilePath(QStringLiteral("reportbrowser-Summary.png")));
        QCOMPARE(image.size(), QSize(1280, 1400));
        QSet<QRgb> colours;
        for (int y = 0; y < image.height() && colours.size() < 16; y += 7) {
            for (int x = 0; x < image.width(); x += 7)
                colours.insert(image.pixel(x, y));
        }
        QVERIFY(colours.size() >= 16);
    }
};

QTEST_MAIN(TstReportBrowser)
#include "tst_reportbrowser.moc"
