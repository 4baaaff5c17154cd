#include "tests/testreport.h"

TestReport::TestReport(const ConfigItemTestObject* pTo, const QString& strTitle, const QString& strProjectFile,
                       const Texts& texts)
    : m_pTo(pTo), m_strTitle(strTitle), m_strProjectFile(strProjectFile), m_texts(texts)
{
}

QString TestReport::generateHtmlReport(int /*iRunState*/, QWidget* /*pParent*/, bool /*bOpenBrowser*/)
{
    return {};
}

QString TestReport::generateHeader(const QString& strTemplate) const
{
    return strTemplate;
}

QString TestReport::generatePageSummary(const QString& /*strFileBaseName*/, const QString& strTemplate)
{
    return strTemplate;
}

QString TestReport::generatePageTests(const QString& /*strFileBaseName*/, const QString& strTemplate)
{
    return strTemplate;
}

QString TestReport::generatePageDetails(const QString& /*strFileBaseName*/, const QString& strTemplate)
{
    return strTemplate;
}

QString TestReport::createTableHead(int /*iColumns*/)
{
    return {};
}

QString TestReport::createTableFoot()
{
    return {};
}

QString TestReport::createTableRow(const QStringList& /*lCells*/, const QColor& /*colour*/, bool /*bBold*/,
                                   const QString& /*strAnchor*/, const QString& /*strTestLink*/,
                                   const QString& /*strEventLink*/, const QString& /*strReportFolder*/)
{
    return {};
}
