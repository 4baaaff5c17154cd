// Sets up a test's row with its texts and its icon.
#include "tests/treewidgetitemtest.h"

#include <QIcon>

TreeWidgetItemTest::TreeWidgetItemTest(const QStringList& lTexts, ConfigItemTestObject* pTestObject, Test* pTest,
                                       const QString& strIcon)
    : QTreeWidgetItem(lTexts)
    , m_pTestObject(pTestObject)
    , m_pTest(pTest)
{
    setIcon(0, QIcon(strIcon));
}
