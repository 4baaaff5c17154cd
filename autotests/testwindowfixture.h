#pragma once

// A test object with its real window on a real project (main window, scene), for the tests of the test window,
// its dialogs and its configuration dialog. Header-only, so it needs no moc run.

#include "scenefixture.h"
#include "testfiles.h"

#include "tests/childwindowtestobject.h"
#include "tests/configitemtestobject.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "tests/treewidgetitemcondition.h"
#include "tests/treewidgetitemtest.h"
#include "tests/treewidgettestobject.h"

#include <QJSEngine>
#include <QLoggingCategory>

class TestWindowFixture : public SceneFixture
{
public:
    static inline const QString s_strItemKey = QStringLiteral("ConfigItem1");
    static inline const QString s_strGroup = QStringLiteral("TestObject1");
    static inline const QString s_strSourceKey = QStringLiteral("ConfigItem2");

    static void initTestCase()
    {
        SceneFixture::initTestCase();
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void init()
    {
        SceneFixture::init();
        // The test object is real; the object beside it is a recording stand-in.
        m_lKinds.clear();
        m_lKinds.push_back(std::make_unique<TestKindRegistration>(IT_FILTEROBJECT, &constructConfigItem<FilterItem>));
    }

    QString path(const QString& strName) const { return m_pDir->filePath(strName); }

    // A project with the test object "Bench" running baScript and a filter "Source", joined both ways.
    ConfigItemTestObject* openObject(const QByteArray& baScript, const QVariantMap& mKeys = QVariantMap())
    {
        writeAll(path(QStringLiteral("tests.js")), baScript);
        writeItem(projectFile(), s_strItemKey, QStringLiteral("Bench"), QStringLiteral("TestObject"), {s_strSourceKey},
                  QPointF(), true, s_strGroup);
        writeItem(projectFile(), s_strSourceKey, QStringLiteral("Source"), QStringLiteral("FilterObject"),
                  {s_strItemKey}, QPointF(200, 0), true, QStringLiteral("Filter1"));
        {
            Settings settings(projectFile());
            settings.setValue(s_strGroup + QStringLiteral("/ScriptFileName"), QStringLiteral("tests.js"));
            for (auto it = mKeys.cbegin(); it != mKeys.cend(); ++it)
                settings.setValue(s_strGroup + QLatin1Char('/') + it.key(), it.value());
        }
        openProject();
        auto* pObject = dynamic_cast<ConfigItemTestObject*>(item(s_strItemKey));
        if (pObject)
            pObject->connectTargets();
        if (ConfigItem* pSource = item(s_strSourceKey))
            pSource->connectTargets();
        return pObject;
    }

    static ChildWindowTestObject* window(ConfigItemTestObject* pObject)
    {
        return pObject ? dynamic_cast<ChildWindowTestObject*>(pObject->m_pChildWindow) : nullptr;
    }

    // As the project connects and disconnects.
    static void connectObject(ConfigItemTestObject* pObject)
    {
        pObject->connectSignalFromDevice();
        pObject->connectSignalToDevice();
        pObject->startDevice();
    }

    static void disconnectObject(ConfigItemTestObject* pObject)
    {
        pObject->stopDevice();
        pObject->disconnectSignalFromDevice();
        pObject->disconnectSignalToDevice();
    }

    QJSValue global(ConfigItemTestObject* pObject, const QString& strName) const
    {
        QJSEngine* pEngine = window(pObject)->script().m_pEngine;
        return pEngine ? pEngine->globalObject().property(strName) : QJSValue();
    }
};
