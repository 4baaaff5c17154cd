// The indicator takes its colour only when its state is set.

#include "scene/ledbutton.h"

#include <QTableWidgetItem>
#include <QtTest>

class TestLedButton : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void colourFollowsTheState();
};

// Setting the on and off colours leaves the palette as it was; only setState applies the colour of
// the current state, to the active, inactive and disabled groups alike, and switches on background
// filling. A later setState(false) then paints the off colour.
void TestLedButton::colourFollowsTheState()
{
    LedButton button;
    QVERIFY(!button.m_bState);
    QVERIFY(!button.m_pTableItem);
    const QColor colorBefore = button.palette().color(QPalette::Button);

    button.setOnColor(Qt::green);
    button.setOffColor(Qt::red);
    QCOMPARE(button.palette().color(QPalette::Button), colorBefore);

    button.setState(true);
    QVERIFY(button.m_bState);
    QVERIFY(button.autoFillBackground());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        QCOMPARE(button.palette().color(group, QPalette::Button), QColor(Qt::green));

    button.setState(false);
    QCOMPARE(button.palette().color(QPalette::Button), QColor(Qt::red));

    QTableWidgetItem item;
    // The button keeps the item's address, so the check compares pointers, not contents.
    button.setTableItem(&item);
    QCOMPARE(button.m_pTableItem, &item);
}

QTEST_MAIN(TestLedButton)
#include "tst_ledbutton.moc"
