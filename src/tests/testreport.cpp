// Names and writes the report pages from the project's template, fills the header placeholders, and warns
// without opening a box inside a message.
#include "tests/testreport.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/settings.h"
#include "tests/configitemtestobject.h"
#include "tests/htmlbuffer.h"
#include "tests/reportoutput.h"
#include "tests/reportplaceholders.h"
#include "tests/reporttable.h"
#include "tests/reporttemplate.h"
#include "tests/testreportcontent.h"
#include "tests/testreportindex.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

const QString g_strCaller = QStringLiteral("ChildWindowTestObject::generateHtmlReport:");

enum class Page { Summary, Tests, Details };

// Maps a page to the word used in its file name, its log line and its CHAPTER placeholder; Details
// shares the final return, so any value outside the first two yields "Details".
QString pageName(Page ePage)
{
    switch (ePage) {
    case Page::Summary:
        return QStringLiteral("Summary");
    case Page::Tests:
        return QStringLiteral("Tests");
    case Page::Details:
        break;
    }
    return QStringLiteral("Details");
}

// The title as the one file-name component the report's files are named after. It passes through UTF-8 first:
// a lone surrogate (a script can make one) would otherwise name a file differently than the links to it.
QString fileBaseName(const QString& strTitle)
{
    return safePathComponent(QString::fromUtf8(strTitle.toUtf8()));
}

// "<base>-Summary.html" and so on; the base is one file-name component.
QString pageFileName(const QString& strBase, Page ePage)
{
    // For a base "Run" and Page::Tests this gives "Run-Tests.html"; the links to the pages are
    // built separately from the percent-encoded base with the same "-<page>.html" suffixes, so the
    // two must be kept alike.
    return strBase + QLatin1Char('-') + pageName(ePage) + QStringLiteral(".html");
}

// A box is never shown from inside the call: the report may be asked for by a script that runs while a
// message is processed. In daemon mode the line goes to the log at once.
void warnLater(QWidget* pParent, const QString& strTitle, const QString& strText)
{
    if (g_bDaemon) {
        MsgBox::warning(pParent, strTitle, strText);
        return;
    }
    // Outside daemon mode the text is logged now, and the box follows from the event loop once the
    // current call has returned.
    qWarning().noquote() << g_strCaller << strTitle << strText;
    // The guard becomes null if the parent widget is destroyed before the zero-length timer fires,
    // so the lambda never keeps a dangling widget pointer.
    QPointer<QWidget> pGuard(pParent);
    QTimer::singleShot(0, [pGuard, strTitle, strText]() { MsgBox::warning(pGuard.data(), strTitle, strText); });
}

// Reads the whole file as UTF-8; *pbOk tells a failed open apart from an empty file, since both
// return an empty string.
QString readTemplate(const QString& strFile, bool* pbOk)
{
    QFile file(strFile);
    *pbOk = file.open(QIODevice::ReadOnly | QIODevice::Text);
    if (!*pbOk) {
        qWarning().noquote() << g_strCaller << QStringLiteral("cannot open ") + strFile;
        return QString();
    }
    return QString::fromUtf8(file.readAll());
}

void logPage(Page ePage)
{
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::generatePage") + pageName(ePage);
}

} // namespace

TestReport::TestReport(const ConfigItemTestObject* pTo, const QString& strTitle, const QString& strProjectFile,
                       const Texts& texts)
    : m_pTo(pTo), m_strTitle(strTitle), m_strProjectFile(strProjectFile), m_texts(texts)
{
}

QString TestReport::generateHtmlReport(int iRunState, QWidget* pParent, bool bOpenBrowser)
{
    qDebug().noquote() << QStringLiteral("ChildWindowTestObject::generateHtmlReport");
    // Any run state other than 2, or no test object, gives an empty result and touches no file.
    if (iRunState != 2 || !m_pTo)
        return QString();

    // Everything sits next to the project file: the project's template is "<base>.html" there and
    // its logo is "logo.png".
    const QString strProjectDir = QFileInfo(m_strProjectFile).absolutePath();
    const QString strBase = fileBaseName(m_strTitle);
    const QString strProjectTemplate = strProjectDir + QLatin1Char('/') + strBase + QStringLiteral(".html");
    const QString strProjectLogo = strProjectDir + QStringLiteral("/logo.png");
    // The project's template and logo are first brought up to date from the program's own copies;
    // when that fails nothing is written.
    if (!ReportTemplate::refresh(g_strProgramPath + QStringLiteral("/templates/TestReport.html"),
                                 g_strProgramPath + QStringLiteral("/images/Vorantis.png"), strProjectTemplate,
                                 strProjectLogo))
        return QString();
    bool bRead = false;
    const QString strTemplate = readTemplate(strProjectTemplate, &bRead);
    if (!bRead)
        return QString();

    // Each series gets its own folder, "<project dir>/<base>/" followed by the series start time
    // as fourteen digits from year down to seconds, so series with different start times never
    // share a folder.
    const QString strFolder = strProjectDir + QLatin1Char('/') + strBase + QLatin1Char('/')
        + m_pTo->m_tTestStart.toString(QStringLiteral("yyyyMMddhhmmss"));
    if (!QDir().mkpath(strFolder)) {
        warnLater(pParent, QStringLiteral("Error on generate HTML report"),
                  QStringLiteral("Can't create output folder: ") + strFolder);
        return QString();
    }
    // Stored only once the folder exists; the attachments of the tables copy into it, and the page
    // slots use it later.
    m_strReportFolder = strFolder;
    const QString strReportLogo = strFolder + QStringLiteral("/logo.png");
    // A logo already there (an earlier report of the series) stays.
    if (!QFileInfo::exists(strReportLogo) && !QFile::copy(strProjectLogo, strReportLogo))
        qWarning().noquote() << g_strCaller << QStringLiteral("Copy failed:") << strProjectLogo << strReportLogo;

    // All three pages are opened, and so truncated, before any is written, so a page that cannot
    // be opened stops the report before content is generated; the unique pointers close whatever
    // was opened on that early return.
    const std::array<Page, 3> aPages = {Page::Summary, Page::Tests, Page::Details};
    std::array<std::unique_ptr<QFile>, 3> aFiles;
    for (size_t i = 0; i < aPages.size(); ++i) {
        aFiles[i] = std::make_unique<QFile>(strFolder + QLatin1Char('/') + pageFileName(strBase, aPages[i]));
        if (!aFiles[i]->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text | QIODevice::Unbuffered)) {
            qWarning().noquote() << g_strCaller << QStringLiteral("cannot open ") + aFiles[i]->fileName();
            return QString();
        }
    }

    // One pass per page over every placeholder, so no inserted text is searched again.
    ReportPlaceholders placeholders = headerPlaceholders();
    // Links use the percent-encoded base while the files are named with the raw base, so a space
    // in the base stays a space in the file name but is written as %20 in the links.
    const QByteArray baLinkBase = urlComponent(strBase);
    placeholders.setMarkup(QStringLiteral("FILENAMESUMMARY"), baLinkBase + "-Summary.html");
    placeholders.setMarkup(QStringLiteral("FILENAMETESTS"), baLinkBase + "-Tests.html");
    placeholders.setMarkup(QStringLiteral("FILENAMEDETAILS"), baLinkBase + "-Details.html");
    placeholders.setMarkup(QStringLiteral("VORANTISVERSION"), "2.0.b4");
    // Index, attachments and content are shared by the three pages, so the section-table cells of
    // an event made for the Summary page are reused on the Tests page.
    const TestReportIndex index(*m_pTo);
    ReportAttachments attachments(m_strReportFolder);
    TestReportContent content(*m_pTo, index, baLinkBase, attachments);
    for (size_t i = 0; i < aPages.size(); ++i) {
        logPage(aPages[i]);
        // CHAPTER and GENERATEDCONTENT are set anew for each page, while the header placeholders
        // and file links stay the same for all three.
        placeholders.setMarkup(QStringLiteral("CHAPTER"), pageName(aPages[i]).toLatin1());
        // The writer is called by fill with the page's output; it holds content by reference, and
        // content lives until the function returns.
        placeholders.setWriter(QStringLiteral("GENERATEDCONTENT"), [&content, ePage = aPages[i]](ReportOutput& output) {
            switch (ePage) {
            case Page::Summary:
                content.createSummary(output);
                break;
            case Page::Tests:
                content.createTestSections(output);
                break;
            case Page::Details:
                content.createDetailsTable(output);
                break;
            }
        });
        ReportOutput output(aFiles[i].get());
        placeholders.fill(strTemplate, output);
        // Both the output's pending text and the file must flush; on any failure the function
        // stops with an empty result and leaves the pages already written in place.
        if (!output.flush() || !aFiles[i]->flush()) {
            qWarning().noquote() << g_strCaller << QStringLiteral("cannot write") << aFiles[i]->fileName()
                                 << aFiles[i]->errorString();
            return QString();
        }
        aFiles[i]->close();
    }

    const QString strSummary = aFiles[0]->fileName();
    // No browser is started in daemon mode even with bOpenBrowser; a failed open only warns and
    // the path is still returned.
    if (bOpenBrowser && !g_bDaemon && !QDesktopServices::openUrl(QUrl::fromLocalFile(strSummary)))
        warnLater(pParent, QStringLiteral("Error on opening the Webbowser with report file"), strSummary);
    return strSummary;
}

ReportPlaceholders TestReport::headerPlaceholders() const
{
    // These nine names take aReportTexts by position, so their order must match the order of that
    // array.
    static const std::array<QString, 9> aNames = {
        QStringLiteral("PROJECTNAME"), QStringLiteral("PROJECTINFO"), QStringLiteral("TESTNAME"),
        QStringLiteral("TESTINFO"),    QStringLiteral("TESTVERSION"), QStringLiteral("DUT"),
        QStringLiteral("DUTINFO"),     QStringLiteral("DUTSN"),       QStringLiteral("TESTERNAME")};
    ReportPlaceholders placeholders;
    // The logo is set as markup, not text, so it is not escaped; its relative src finds the
    // logo.png copied into the report folder beside the pages.
    placeholders.setMarkup(QStringLiteral("LOGO"),
                           "<img src=\"logo.png\" width=\"100\" height=\"125\" border=\"0\" />");
    for (size_t i = 0; i < aNames.size(); ++i)
        placeholders.setText(aNames[i], m_texts.aReportTexts[i]);
    placeholders.setText(QStringLiteral("TESTSTARTDATE"), m_texts.strTestStartDate);
    placeholders.setText(QStringLiteral("TESTSTOPDATE"), m_texts.strTestStopDate);
    placeholders.setText(QStringLiteral("TESTDURATION"), m_texts.strTestDuration);
    placeholders.setText(QStringLiteral("TESTCOUNT"), m_texts.strTestCount);
    return placeholders;
}

// Fills only the header placeholders, not the file links, CHAPTER or GENERATEDCONTENT.
QString TestReport::generateHeader(const QString& strTemplate) const
{
    return headerPlaceholders().fill(strTemplate);
}

QString TestReport::generatePageSummary(const QString& strFileBaseName, const QString& strTemplate)
{
    return generatePage(strFileBaseName, strTemplate, 0);
}

QString TestReport::generatePageTests(const QString& strFileBaseName, const QString& strTemplate)
{
    return generatePage(strFileBaseName, strTemplate, 1);
}

QString TestReport::generatePageDetails(const QString& strFileBaseName, const QString& strTemplate)
{
    return generatePage(strFileBaseName, strTemplate, 2);
}

QString TestReport::generatePage(const QString& strFileBaseName, const QString& strTemplate, int iPage)
{
    // Any iPage other than 0 or 1 is treated as Details, both in the log line and in the writer
    // below.
    const Page ePage = static_cast<Page>(iPage);
    logPage(ePage);
    // Without a test object the template comes back unchanged, after the log line.
    if (!m_pTo)
        return strTemplate;
    const TestReportIndex index(*m_pTo);
    ReportAttachments attachments(m_strReportFolder);
    // The base goes through the same naming and encoding as in generateHtmlReport, so the links
    // match the files that method writes for the same title; attachments go to the folder set by
    // setReportFolder or by the last report.
    TestReportContent content(*m_pTo, index, urlComponent(fileBaseName(strFileBaseName)), attachments);
    ReportPlaceholders placeholders;
    // Only GENERATEDCONTENT is filled here; every other placeholder is left to the caller.
    placeholders.setWriter(QStringLiteral("GENERATEDCONTENT"), [&content, ePage](ReportOutput& output) {
        if (ePage == Page::Summary)
            content.createSummary(output);
        else if (ePage == Page::Tests)
            content.createTestSections(output);
        else
            content.createDetailsTable(output);
    });
    return placeholders.fill(strTemplate);
}

QString TestReport::createTableHead(int iColumns)
{
    HtmlBuffer html;
    appendTableHead(html, iColumns);
    return html.takeText();
}

QString TestReport::createTableFoot()
{
    HtmlBuffer html;
    appendTableFoot(html);
    return html.takeText();
}

QString TestReport::createTableRow(const QStringList& lCells, const QColor& colour, bool bBold,
                                   const QString& strAnchor, const QString& strTestLink,
                                   const QString& strEventLink, const QString& strReportFolder)
{
    ReportRow row;
    // The last cell is the attachment, so at most five of the others are shown: six cells show
    // five, one cell shows none, and an empty list shows none and has no attachment.
    row.iShown = qBound(0, static_cast<int>(lCells.size()) - 1, 5);
    for (int i = 0; i < row.iShown; ++i)
        row.aCells[i] = lCells.at(i);
    if (!lCells.isEmpty())
        row.strAttachment = lCells.last();
    // The file marker is recognised by the cell at index 3, the column where the content tables
    // put the event name.
    row.bFileMarker = lCells.size() > 3 && lCells.at(3) == QLatin1String("FileMarker");
    row.eClass = reportRowClass(colour);
    row.bBold = bBold;
    // The three texts are escaped into local buffers and the row holds only views of them, so
    // these buffers must live until appendTableRow has run.
    HtmlBuffer anchor;
    HtmlBuffer testLink;
    HtmlBuffer eventLink;
    anchor.appendEscaped(strAnchor);
    testLink.appendEscaped(strTestLink);
    eventLink.appendEscaped(strEventLink);
    row.anchor = anchor.view();
    row.testLink = testLink.view();
    row.eventLink = eventLink.view();
    ReportAttachments attachments(strReportFolder);
    HtmlBuffer html;
    appendTableRow(html, row, &attachments);
    return html.takeText();
}
