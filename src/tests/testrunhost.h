// What the test engine needs of the test window, so that the engine includes no window code.
#pragma once

#include "scene/callbackhost.h"

#include <QString>

class QObject;
class QTreeWidget;
class Test;

// What a test object needs of its window: the script host (callbacks), the status line, the copies of the
// report and run texts, the tree for the rows of top-level tests, prompts and the report. The window is the
// object's child window and implements this besides ChildWindow; the engine includes no window code.
class TestRunHost : public CallbackHost
{
public:
    // The nine report texts, in the order of the test object's setters.
    enum ReportText {
        ProjectName,
        ProjectInfo,
        TestName,
        TestInfo,
        TestVersion,
        DutName,
        DutInfo,
        DutVersion,
        TesterName,
        ReportTextCount
    };

    virtual void setStatusText(const QString& strText) = 0;
    virtual void setReportText(ReportText eText, const QString& strText) = 0;
    // Start and stop of the series, its duration in seconds and the number of runs, after a series ended.
    virtual void setRunTexts(const QString& strStart, const QString& strStop, const QString& strDuration,
                             const QString& strRuns) = 0;
    // Where top-level rows go; null places them nowhere. The tree must outlive the rows: the object deletes its
    // tests (and so their rows) before its window.
    virtual QTreeWidget* testTree() = 0;
    // A test event was appended at iIndex of the object's event list (for an open detail dialog).
    virtual void eventAppended(int iIndex) = 0;
    // A prompt for the script, shown at once and owned by the object until its next run; null: no prompt.
    virtual QObject* createPromptDialog(Test* pTest, const QString& strHeader, const QString& strText) = 0;
    virtual void generateHtmlReport() = 0;
};
