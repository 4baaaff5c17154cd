// The windows that host a script for their object (panel, test and translator), each on a real project that is
// connected and disconnected as the user does it: the script's own functions must run at each step.

#include "scenefixture.h"
#include "testfiles.h"

#include "scripting/childwindowscripthost.h"

#include <QJSEngine>
#include <QLoggingCategory>

namespace {

const QString g_strItemKey = QStringLiteral("ConfigItem1");

// Records which of its functions ran, in the engine that stays loaded until the next connect.
const QByteArray g_baScript = "var calls = [];\n"
                              "function connect() { calls.push('connect'); }\n"
                              "function disconnect() { calls.push('disconnect'); }\n";

} // namespace

class TestScriptWindows : public QObject
{
    Q_OBJECT

private:
    SceneFixture m_fixture;

    static QStringList calls(ChildWindowScriptHost* pWindow)
    {
        QJSEngine* pEngine = pWindow->script().m_pEngine;
        return pEngine ? pEngine->globalObject().property(QStringLiteral("calls")).toVariant().toStringList()
                       : QStringList();
    }

private Q_SLOTS:
    void initTestCase()
    {
        SceneFixture::initTestCase();
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void init()
    {
        m_fixture.init();
        // The objects are the real ones.
        m_fixture.m_lKinds.clear();
    }

    void cleanup() { m_fixture.cleanup(); }

    void projectDisconnectRunsTheScriptsDisconnect_data()
    {
        QTest::addColumn<QString>("strType");
        QTest::addColumn<QString>("strGroup");
        QTest::newRow("panel") << QStringLiteral("UserInterfaceObject") << QStringLiteral("UserInterface1");
        QTest::newRow("test") << QStringLiteral("TestObject") << QStringLiteral("TestObject1");
        QTest::newRow("translator") << QStringLiteral("TranslatorObject") << QStringLiteral("TranslatorObject1");
    }

    void projectDisconnectRunsTheScriptsDisconnect()
    {
        QFETCH(QString, strType);
        QFETCH(QString, strGroup);
        writeAll(m_fixture.m_pDir->filePath(QStringLiteral("object.js")), g_baScript);
        writeItem(m_fixture.projectFile(), g_strItemKey, QStringLiteral("Scripted"), strType, {}, QPointF(), true,
                  strGroup);
        Settings(m_fixture.projectFile())
            .setValue(strGroup + QStringLiteral("/ScriptFileName"), QStringLiteral("object.js"));
        m_fixture.openProject();
        ConfigItem* pItem = m_fixture.item(g_strItemKey);
        QVERIFY(pItem);
        auto* pWindow = qobject_cast<ChildWindowScriptHost*>(pItem->m_pChildWindow);
        QVERIFY(pWindow);
        Project* pProject = m_fixture.m_pProject.get();

        pProject->connectConfigItems();
        pProject->startDevice();
        QCOMPARE(calls(pWindow), QStringList{QStringLiteral("connect")});

        pProject->stopDevice();
        pProject->disconnectConfigItems();
        QCOMPARE(calls(pWindow), (QStringList{QStringLiteral("connect"), QStringLiteral("disconnect")}));
    }
};

QTEST_MAIN(TestScriptWindows)
#include "tst_scriptwindows.moc"
