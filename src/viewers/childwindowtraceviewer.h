// The trace viewer's window: shows trace commands as highlighted lines of time, source and text.
#pragma once

#include "scene/childwindow.h"

#include <QStringList>

class PlainTextEdit;
class QTimer;
class SyntaxHighlighter;
class ViewerInsertion;

// The window of a trace viewer object: one line per trace command (time, source, text), shown in batches
// every 333 ms in a highlighted read-only view. Continue, pause and stop switch what reaches the view.
class ChildWindowTraceViewer : public ChildWindow
{
    Q_OBJECT

public:
    static ChildWindowTraceViewer* create(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ChildWindowTraceViewer(Project* pProject, ConfigItem* pConfigItem, const QString& strSettingsKey);
    ~ChildWindowTraceViewer() override;

    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void startDevice() override;
    void stopDevice() override;
    void createToolBar();

    QStringList m_lPendingLines;
    PlainTextEdit* m_pPlainTextEdit = nullptr;
    SyntaxHighlighter* m_pSyntaxHighlighter = nullptr;
    bool m_bAbsoluteDateAndTime = true;
    const int m_iMaxWidgetSize = 10000;
    QString m_strConfigItemKey;
    qint64 m_iStartTime = 0;
    int m_iState = 1;

public Q_SLOTS:
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void showToolBar(bool bShow) override;
    void slotActualize();
    void slotDelete();
    void slotPause();
    void slotPlay();
    void slotStop();

private:
    QTimer* m_pTimer = nullptr;
    ViewerInsertion* m_pInsertion = nullptr; // owned through the window
};
