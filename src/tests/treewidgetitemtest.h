// The row of a test in the test window's tree, pointing back at its test object and test.
#pragma once

#include <QStringList>
#include <QTreeWidgetItem>

class ConfigItemTestObject;
class Test;

// The row of a test in the test window's tree. The test owns the row; the pointers are not owned.
class TreeWidgetItemTest : public QTreeWidgetItem
{
public:
    TreeWidgetItemTest(const QStringList& lTexts, ConfigItemTestObject* pTestObject, Test* pTest,
                       const QString& strIcon);

    ConfigItemTestObject* m_pTestObject = nullptr;
    Test* m_pTest = nullptr;
};
