// Fills the test's detail dialog and appends its event rows in batches, coloured by their state.
#include "tests/dialogtest.h"

#include "ui_dialogtest.h"

#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testreport.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QIcon>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

const QString g_strStyleSheet = QStringLiteral(
    ".testStandard { background-color: white; font-family: monospace; }\n"
    ".testFailed   { background-color: salmon; font-family: monospace; }\n"
    ".testPassed   { background-color: lightgreen; font-family: monospace; }\n"
    ".testMarker   { background-color: lightblue; font-family: monospace; }\n");

} // namespace

// Builds the form and, when both the window and the test are given, fills it and queues the table
// head and every matching event row. With either one null, only the title, icon and buttons are
// set.
DialogTest::DialogTest(const QString& strTitle, ChildWindowTestObject* pWindow, Test* pTest)
    : QDialog(pWindow)
    , ui(new Ui::DialogTest)
    , m_pWindow(pWindow)
    , m_pTest(pTest)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/testobject.png")));
    setWindowTitle(strTitle);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogTest::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogTest::slotButtonCancel);
    if (!pWindow || !pTest)
        return;
    // Registers this dialog with the test so that later events can reach appendEvent; the
    // destructor undoes it.
    pTest->m_pDialogTest = this;
    ui->lineEditAliasName->setText(pWindow->m_strTitle);
    ui->lineEditScriptFile->setText(pWindow->m_dirProjectPath.relativeFilePath(pWindow->script().m_strScriptFileName));
    ui->lineEditParentName->setText(pTest->m_pParent ? pTest->m_pParent->m_strTestName : QStringLiteral("-"));
    ui->lineEditTestName->setText(pTest->m_strTestName);
    ui->lineEditTestInfo->setText(pTest->m_strTestInfo);
    ui->lineEditTestFunction->setText(pTest->m_strTestFunction);
    ui->lineEditTimeout->setText(QString::number(pTest->m_uTimeout));
    // With retry on, the repeat count includes the first run, so a count of 3 shows as RetryCount
    // 2. A count of 0 shows 0 instead of wrapping below zero.
    if (pTest->m_bRetry) {
        ui->labelRetryCount->setText(QStringLiteral("RetryCount"));
        ui->lineEditRetryCount->setText(QString::number(pTest->m_uRepeatCount > 0 ? pTest->m_uRepeatCount - 1 : 0));
    } else {
        ui->labelRetryCount->setText(QStringLiteral("RepeatCount"));
        ui->lineEditRetryCount->setText(QString::number(pTest->m_uRepeatCount));
    }

    // Set before any row is inserted, so the class names used in the rows pick up the colours and
    // the monospace font.
    ui->textEditTestEvents->document()->setDefaultStyleSheet(g_strStyleSheet);
    // Six titles: one for each of the five event cells, plus one for the attachment cell that
    // every event row carries empty.
    const QStringList lHead{QStringLiteral("TimeStamp [s]"), QStringLiteral("RealTime"), QStringLiteral("TestName"),
                            QStringLiteral("TestEvent"), QStringLiteral("EventMessage"), QString()};
    // Queued first, so the head is the first fragment of the document and the event rows follow it
    // in order.
    queueRow(TestReport::createTableHead(5)
             + TestReport::createTableRow(lHead, QColor(Qt::transparent), true, QString(), QString(), QString(),
                                          QString())
             + QLatin1Char('\n'));
    // One pass over the whole list; the counters are shown once at the end.
    const ConfigItemTestObject* pTo = pTest->m_pTestObject;
    const int iEvents = pTo ? static_cast<int>(pTo->m_lDetailedEvents.size()) : 0;
    for (int i = 0; i < iEvents; ++i)
        appendRow(i);
    // Flushed here instead of waiting for the timer, so the dialog opens with all its rows. The
    // timer queued by queueRow then finds nothing pending and returns.
    flushRows();
    showCounters();
}

// m_pTest is a QPointer, so it is null once the test has been deleted. The == this check leaves a
// link to another dialog untouched.
DialogTest::~DialogTest()
{
    // A test that outlives its dialog (its window closed first) must not reach it any more.
    if (m_pTest && m_pTest->m_pDialogTest == this)
        m_pTest->m_pDialogTest = nullptr;
    delete ui;
}

// Any state not listed yields an invalid QColor, which is passed on unchanged as the row colour.
QColor DialogTest::stateColour(int iState)
{
    switch (iState) {
    case 4:
    case 6:
        return QColor(Qt::green);
    case 5:
    case 7:
        return QColor(Qt::red);
    case 11:
    case 12:
        return QColor(Qt::blue);
    default:
        return QColor();
    }
}

QStringList DialogTest::eventCells(const DetailedEvent& event)
{
    // The time stamp is divided by 1000 and shown with three decimals, so 12345 becomes "12.345".
    return {QString::number(static_cast<float>(event.m_iTimeStamp) / 1000.0f, 'f', 3), event.m_strRealTime,
            event.m_strTestName, event.m_strTestEvent, event.m_strEventMessage};
}

// Returns false and queues nothing for a missing test object, an index outside the list, or an
// event of another test. Only the test itself and its direct children count, not grandchildren.
bool DialogTest::appendRow(int iIndex)
{
    const ConfigItemTestObject* pTo = m_pTest ? m_pTest->m_pTestObject : nullptr;
    if (!pTo || iIndex < 0 || iIndex >= pTo->m_lDetailedEvents.size())
        return false;
    const DetailedEvent& event = pTo->m_lDetailedEvents.at(iIndex);
    if (!event.m_pTest || (event.m_pTest != m_pTest && event.m_pTest->m_pParent != m_pTest))
        return false;
    // The last cell is the attachment, left empty: a file marker's file is not copied for the dialog.
    queueRow(TestReport::createTableRow(eventCells(event) << QString(), stateColour(event.m_iState), false,
                                        QString(), QString(), QString(), QString()));
    // Recorded only for rows actually queued, so shownEvents lists the indices in display order.
    m_lShownEvents.append(iIndex);
    return true;
}

// Only the first row of a batch schedules a flush. Later rows just join the list until flushRows
// runs from the event loop.
void DialogTest::queueRow(const QString& strRow)
{
    m_lPendingRows.append(strRow);
    if (m_bFlushQueued)
        return;
    m_bFlushQueued = true;
    QTimer::singleShot(0, this, &DialogTest::flushRows);
}

void DialogTest::flushRows()
{
    // Cleared first, so a row queued after this point schedules a fresh flush.
    m_bFlushQueued = false;
    if (m_lPendingRows.isEmpty())
        return;
    QTextDocument* pDocument = ui->textEditTestEvents->document();
    QTextCursor cursor(pDocument);
    cursor.movePosition(QTextCursor::End);
    // The edit block makes the whole batch a single change of the document.
    cursor.beginEditBlock();
    // Each fragment a paragraph of its own, as the box's append makes them.
    bool bFirst = pDocument->isEmpty();
    for (const QString& strRow : std::as_const(m_lPendingRows)) {
        if (!std::exchange(bFirst, false))
            cursor.insertBlock();
        cursor.insertHtml(strRow);
    }
    cursor.endEditBlock();
    m_lPendingRows.clear();
}

void DialogTest::showCounters()
{
    if (!m_pTest)
        return;
    ui->lineEditRuns->setText(QString::number(m_pTest->m_uRuns));
    ui->lineEditFailed->setText(QString::number(m_pTest->m_uFailed));
}

// Called once per event during a run. The row joins the current batch, while the counters are
// rewritten on every call.
void DialogTest::appendEvent(int iIndex)
{
    appendRow(iIndex);
    showCounters();
}

// The close event is posted, so it is handled from the event loop after the click handler has
// returned.
void DialogTest::slotButtonOk()
{
    QCoreApplication::postEvent(this, new QCloseEvent);
}

void DialogTest::slotButtonCancel()
{
    QCoreApplication::postEvent(this, new QCloseEvent);
}
