// The log viewer's window: shows the messages it is given as lines, graphs their rate and can write
// them to a log file.
#pragma once

#include "scene/childwindow.h"

#include <QList>
#include <QPointer>
#include <QStringList>

class PlainTextEdit;
class QCustomPlot;
class QFile;
class QTimer;
class SyntaxHighlighter;
class ViewerInsertion;

// The window of a log viewer object: one line per message in a read-only view, refreshed in batches every
// 333 ms, the message rate in the status bar and as a graph, and an optional log file written and flushed
// per message. Continue, pause and stop switch what reaches the view; the rate counts every message.
class ChildWindowLogViewer : public ChildWindow
{
    Q_OBJECT

public:
    static ChildWindowLogViewer* create(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ChildWindowLogViewer(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ~ChildWindowLogViewer() override;

    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void createToolBar();

    // Prepares the log file and, with file logging on, opens it; false when it gave up (no file then).
    bool openLogFile(bool bRemoveExisting);

    int m_iState = 1;
    QStringList m_lPendingLines;
    PlainTextEdit* m_pPlainTextEdit = nullptr;
    SyntaxHighlighter* m_pSyntaxHighlighter = nullptr;
    QCustomPlot* m_pCustomPlot = nullptr;
    QFile* m_pLogFile = nullptr;
    bool m_bShowMetadata = false;
    bool m_bAbsoluteDateAndTime = true;
    bool m_bShowGraph = false;
    bool m_bWriteSynchronousToFile = false;
    bool m_bIsVorantisFile = false;
    bool m_bAppendToExistingFile = false;
    bool m_bGenerateFileName = false;
    bool m_bIncludeDateInFileName = false;
    QString m_strFileName;
    int m_iMaxFileSize = 0; // MB; 0 or less: no limit
    int m_iMaxWidgetSize = 10000;
    QString m_strConfigItemKey;
    int m_iMessageCount = 0;
    QList<int> m_lRates;
    qint64 m_iLastActualize = 0;
    qint64 m_iStartTime = 0;

public Q_SLOTS:
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void showToolBar(bool bShow) override;
    void slotActualize();
    void slotPlay();
    void slotPause();
    void slotStop();
    void slotDelete();

private:
    void resetGraph();
    void updateGraph();
    // Writes the records of a message: its message line is head ("T:  S:  ") and payload.
    void writeToLogFile(const Message& mMsg, QStringView head, QStringView payload);
    // Writes the parts one after the other; false when the file took less than all.
    bool writeParts(const QStringView* pParts, size_t iParts);
    qint64 logFileSize();
    void closeLogFile();
    // Raised after the current message has been handled, so that no modal loop runs inside it.
    void reportLater(const QString& strText);
    QString logFileName() const;

    QTimer* m_pTimer = nullptr;
    ViewerInsertion* m_pInsertion = nullptr; // owned through the window
    // Buffers reused for every message.
    QString m_strHead;
    QByteArray m_baRecord;
    // Characters encoded at a time, and bytes gathered before they are written.
    static constexpr qsizetype s_iRecordSlice = 64 * 1024;
    // Bytes in the log file as counted from the writes, and when the file was last asked.
    qint64 m_iLogFileSize = 0;
    qint64 m_iLogFileSizeChecked = 0;

public:
    // How old the counted size of the log file may grow before the file is asked again.
    static constexpr qint64 s_iSizeCheckMs = 100;
};
