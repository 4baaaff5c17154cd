// The row of a condition in the test window's tree, pointing back at its test object, test and
// condition.
#pragma once

#include <QStringList>
#include <QTreeWidgetItem>

class ConfigItemTestObject;
class Test;
class TestCondition;

// The row of a condition under its test's row. The condition owns the row; the pointers are not owned.
class TreeWidgetItemCondition : public QTreeWidgetItem
{
public:
    TreeWidgetItemCondition(const QStringList& lTexts, ConfigItemTestObject* pTestObject, Test* pTest,
                            TestCondition* pCondition, const QString& strIcon);

    ConfigItemTestObject* m_pTestObject = nullptr;
    Test* m_pTest = nullptr;
    TestCondition* m_pCondition = nullptr;
};
