// The terminal object's window: shows received text as a terminal would and sends what the user types.
#pragma once

#include "app/turnbudget.h"
#include "scene/childwindow.h"
#include "viewers/terminalinput.h"
#include "viewers/terminaltext.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>

#include <memory>

class ComThread;
class PlainTextEdit;
class QTimer;
class TerminalViewBuffer;

// The window of a terminal object: an output view that shows what reaches the object, cleaned of line-end
// variants, bells, backspaces and terminal control sequences, and that sends every key typed into it; below it
// an optional input field that sends whole lines. What is typed leaves through the object's sendMessage.
// Received text goes into the view at most once per event-loop turn and every 50 ms, so a saturated link does
// not hold the GUI thread; it is processed and inserted within the turn's budget, a long line over several turns.
class ChildWindowTerminalObject : public ChildWindow
{
    Q_OBJECT

public:
    static ChildWindowTerminalObject* create(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);
    ChildWindowTerminalObject(Project* pProject, ConfigItem* pConfigItem, const QString& strKey);
    ~ChildWindowTerminalObject() override;

    void readSettings() override;
    void writeSettings() override;
    using ChildWindow::writeSettings;
    void connectSignalToDevice() override;
    void disconnectSignalToDevice() override;
    void connectSignalFromDevice() override;
    void disconnectSignalFromDevice() override;
    void createToolBar();
    // Received characters not yet processed for the view.
    qsizetype waitingCharacters() const { return m_input.size(); }

    PlainTextEdit* m_pPlainTextEdit = nullptr;      // the output view
    PlainTextEdit* m_pPlainTextEditInput = nullptr; // the input field
    QString m_strLineDelimiterSend;
    bool m_bEchoMode = false;
    bool m_bInputField = false;

    static constexpr int s_iMaxLines = 10000;
    static constexpr int s_iRefreshMs = 50;
    // The share of an event-loop turn that processing and inserting received text may take.
    static inline int s_iTurnBudgetMs = 10;
    // Received text is processed in slices of this many characters, the turn's budget looked at between them.
    static constexpr qsizetype s_iInputSliceChars = 65536;
    // While more characters than this wait, the device they come from is held.
    static inline qsizetype s_iMaxWaitingChars = qsizetype(32) << 20;

public Q_SLOTS:
    void startDevice() override;
    void stopDevice() override;
    void startSimulation() override;
    void stopSimulation() override;
    void processCommand(Message mMsg) override;
    void processMessage(Message mMsg) override;
    void processResponse(Message mMsg) override;
    void showToolBar(bool bShow) override;
    void sendCommand(Message mMsg);
    void sendMessage(Message mMsg);
    void sendResponse(Message mMsg);
    void keyPressed(QString strKey);
    void slotDelete();
    void slotPause();
    void slotPlay();
    void slotStop();

private:
    void scheduleRefresh();
    void refresh();
    // Processes waiting text slice by slice until the turn's budget is spent (with bFirst at least one slice).
    void processInput(bool bFirst);
    void holdSource(ComThread* pSource);
    void resumeSources();

    std::unique_ptr<TerminalViewBuffer> m_pBuffer;
    TerminalInput m_input;
    TerminalTextState m_textState;
    TurnBudget m_turn;
    QList<QPointer<ComThread>> m_lHeldSources;
    QTimer* m_pRefreshTimer = nullptr;
    QElapsedTimer m_sinceRefresh;
};
