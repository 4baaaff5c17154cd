// Sets up a condition's row with its texts and its icon.
#include "tests/treewidgetitemcondition.h"

#include <QIcon>

TreeWidgetItemCondition::TreeWidgetItemCondition(const QStringList& lTexts, ConfigItemTestObject* pTestObject,
                                                 Test* pTest, TestCondition* pCondition, const QString& strIcon)
    : QTreeWidgetItem(lTexts)
    , m_pTestObject(pTestObject)
    , m_pTest(pTest)
    , m_pCondition(pCondition)
{
    setIcon(0, QIcon(strIcon));
}
