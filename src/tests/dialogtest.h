// The detail dialog of one test: its settings, its counters and the events of its runs, growing while a
// run goes on.
#pragma once

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

namespace Ui {
class DialogTest;
}

class ChildWindowTestObject;
class Test;
struct DetailedEvent;

// The detail dialog of one test: its settings and counters, and the events of its runs and of its children's
// runs as a coloured table that grows while the run goes on. Non-modal; the test window owns it and reuses it.
class DialogTest : public QDialog
{
    Q_OBJECT

public:
    DialogTest(const QString& strTitle, ChildWindowTestObject* pWindow, Test* pTest);
    ~DialogTest() override;

    // Adds the event at iIndex of the test object's list when it belongs to the test or to a child of it, and
    // shows the counters again.
    void appendEvent(int iIndex);
    // The row colour of an event state: passed green, failed red, markers blue, else none (invalid).
    static QColor stateColour(int iState);
    // The five cells of an event's row: time stamp in seconds, real time, name, event, message.
    static QStringList eventCells(const DetailedEvent& event);

    // The event indices shown as rows, in their order.
    const QList<int>& shownEvents() const { return m_lShownEvents; }

    Ui::DialogTest* ui;

public Q_SLOTS:
    void slotButtonOk();
    void slotButtonCancel();

private:
    bool appendRow(int iIndex);
    void showCounters();
    // Rows are appended in batches, from the event loop: one layout of the events box per batch, however many
    // events a run appends in one go.
    void queueRow(const QString& strRow);
    void flushRows();

    ChildWindowTestObject* m_pWindow = nullptr; // not owned
    QPointer<Test> m_pTest;                      // not owned
    QList<int> m_lShownEvents;
    QStringList m_lPendingRows;
    bool m_bFlushQueued = false;
};
