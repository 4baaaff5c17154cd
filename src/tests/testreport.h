// The three linked HTML pages (Summary, Tests, Details) of a test object's last series.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <array>

class ConfigItemTestObject;
class ReportPlaceholders;
class Test;
class QWidget;

// The three linked HTML pages (Summary, Tests, Details) of the last series of a test object, filled into the
// project's copy of the report template. The window hands over its title, the project file and its copies of
// the texts; the report reads the test object and writes nothing back into it.
class TestReport
{
public:
    struct Texts
    {
        // In the order of TestRunHost::ReportText.
        std::array<QString, 9> aReportTexts;
        QString strTestStartDate;
        QString strTestStopDate;
        QString strTestDuration;
        QString strTestCount;
    };

    TestReport(const ConfigItemTestObject* pTo, const QString& strTitle, const QString& strProjectFile,
               const Texts& texts);

    // Makes the report when iRunState is 2; warnings go to pParent (the log in daemon mode). With bOpenBrowser the
    // Summary page is handed to the desktop. Returns the Summary page's path, empty when no page was written.
    QString generateHtmlReport(int iRunState, QWidget* pParent, bool bOpenBrowser);
    // The folder of the last report, empty before one was made.
    QString reportFolder() const { return m_strReportFolder; }
    // The folder that the page slots copy files of file markers into (a window's kept folder); empty: no copies.
    void setReportFolder(const QString& strFolder) { m_strReportFolder = strFolder; }

    QString generateHeader(const QString& strTemplate) const;
    QString generatePageSummary(const QString& strFileBaseName, const QString& strTemplate);
    QString generatePageTests(const QString& strFileBaseName, const QString& strTemplate);
    QString generatePageDetails(const QString& strFileBaseName, const QString& strTemplate);

    static QString createTableHead(int iColumns);
    static QString createTableFoot();
    // lCells ends with the attachment path, never shown; every shown text is escaped for HTML. A file marker's
    // file is copied into strReportFolder (empty: not copied, the cell shows only its text).
    static QString createTableRow(const QStringList& lCells, const QColor& colour, bool bBold,
                                  const QString& strAnchor, const QString& strTestLink,
                                  const QString& strEventLink, const QString& strReportFolder);

private:
    // The fourteen header placeholders with their values escaped.
    ReportPlaceholders headerPlaceholders() const;
    // iPage 0 Summary, 1 Tests, 2 Details.
    QString generatePage(const QString& strFileBaseName, const QString& strTemplate, int iPage);

    const ConfigItemTestObject* m_pTo;
    QString m_strTitle;
    QString m_strProjectFile;
    Texts m_texts;
    QString m_strReportFolder;
};
