// The detail dialog of one condition, delay or watchdog: its test, its expressions and its time-out.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

namespace Ui {
class DialogTestCondition;
}

class ChildWindowTestObject;
class TestCondition;

// The detail dialog of one condition, delay or watchdog: its test, name, expressions and time-out. Non-modal;
// the test window owns it and reuses it.
class DialogTestCondition : public QDialog
{
    Q_OBJECT

public:
    DialogTestCondition(const QString& strTitle, ChildWindowTestObject* pWindow, TestCondition* pCondition);
    ~DialogTestCondition() override;

    // The window icon of a condition: clock for delays and watchdogs, else by whether it has expressions.
    static QString iconFile(const TestCondition* pCondition);

    Ui::DialogTestCondition* ui;

public Q_SLOTS:
    void slotButtonOk();
    void slotButtonCancel();

private:
    ChildWindowTestObject* m_pWindow = nullptr; // not owned
    QPointer<TestCondition> m_pCondition;        // not owned
};
