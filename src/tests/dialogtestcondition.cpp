// Fills the condition's detail dialog and picks its icon by the kind of condition.
#include "tests/dialogtestcondition.h"

#include "ui_dialogtestcondition.h"

#include "tests/childwindowtestobject.h"
#include "tests/test.h"
#include "tests/testcondition.h"

#include <QCoreApplication>
#include <QCloseEvent>
#include <QIcon>

// The icon is set only when both the window and the condition are given, since iconFile reads the
// condition. With either one null, the fields stay empty and no back-link is made.
DialogTestCondition::DialogTestCondition(const QString& strTitle, ChildWindowTestObject* pWindow,
                                         TestCondition* pCondition)
    : QDialog(pWindow)
    , ui(new Ui::DialogTestCondition)
    , m_pWindow(pWindow)
    , m_pCondition(pCondition)
{
    ui->setupUi(this);
    if (pWindow && pCondition)
        setWindowIcon(QIcon(iconFile(pCondition)));
    setWindowTitle(strTitle);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogTestCondition::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogTestCondition::slotButtonCancel);
    if (!pWindow || !pCondition)
        return;
    // Back-link to this dialog, cleared by the destructor while it still points here.
    pCondition->m_pDialogTestCondition = this;
    ui->lineEditAliasName->setText(pWindow->m_strTitle);
    ui->lineEditScriptFile->setText(pWindow->m_dirProjectPath.relativeFilePath(pWindow->script().m_strScriptFileName));
    // Without a test, the parent field stays empty.
    if (pCondition->m_pTest)
        ui->lineEditParentName->setText(pCondition->m_pTest->m_strTestName);
    ui->lineEditConditionName->setText(pCondition->m_strConditionName);
    // Delays and watchdogs have one expression, the watchdog pattern, which is shown as the passed
    // expression; the failed field is disabled.
    if (pCondition->m_bDelay || pCondition->m_bWatchDog) {
        ui->lineEditPassedExpression->setText(pCondition->m_reWatchDog.pattern());
        ui->lineEditFailedExpression->setEnabled(false);
    } else {
        ui->lineEditPassedExpression->setText(pCondition->m_strPassed);
        ui->lineEditFailedExpression->setText(pCondition->m_strFailed);
    }
    ui->lineEditTimeout->setText(QString::number(pCondition->m_uTimeout));
}

DialogTestCondition::~DialogTestCondition()
{
    // A condition that outlives its dialog (its window closed first) must not reach it any more.
    if (m_pCondition && m_pCondition->m_pDialogTestCondition == this)
        m_pCondition->m_pDialogTestCondition = nullptr;
    delete ui;
}

// The condition must not be null. Delay or watchdog is tested first, so a watchdog that also has a
// passed expression still gets the clock icon.
QString DialogTestCondition::iconFile(const TestCondition* pCondition)
{
    if (pCondition->m_bDelay || pCondition->m_bWatchDog)
        return QStringLiteral("images/clock.png");
    if (!pCondition->m_strPassed.isEmpty() || !pCondition->m_strFailed.isEmpty())
        return QStringLiteral("images/recondition.png");
    return QStringLiteral("images/condition.png");
}

void DialogTestCondition::slotButtonOk()
{
    QCoreApplication::postEvent(this, new QCloseEvent);
}

// Same as Ok: a posted close event, handled later from the event loop.
void DialogTestCondition::slotButtonCancel()
{
    QCoreApplication::postEvent(this, new QCloseEvent);
}
