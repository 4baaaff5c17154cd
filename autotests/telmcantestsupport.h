/*
 * Builds a telmCan adapter object from a fresh project file and captures everything it emits, so
 * tests can compare against exact telegrams and script calls. init must run before create: it
 * makes the temporary directory, switches the working directory to the program binary's directory
 * and creates the scene. create writes the project groups, builds the object, and wires its
 * response, message and command signals into three lists. It also attaches a log-viewer test item
 * whose child window is TelmCanCallbackWindow, so callbacks run through a real script engine.
 * cleanup empties the recordings and the script's calls, then destroys the object, target and
 * scene, restores the old directory and removes the temporary one.
 */
#pragma once

// An adapter object built from a project file in a temporary directory, with the telegrams it sends, the
// messages and commands it passes to the scene and the callbacks it raises recorded.

#include "devicetestsupport.h"
#include "testchildwindow.h"
#include "testconfigitem.h"

#include "adapter/configitemtelmcan.h"
#include "app/globals.h"
#include "scene/callbackhost.h"
#include "scene/configscene.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <memory>

// A test window that runs callbacks in a real script engine: the script records each call as
// "name(arg:type,...)" in the global array "calls".
class TelmCanCallbackWindow : public TestChildWindow, public CallbackHost
{
public:
    TelmCanCallbackWindow() : TestChildWindow(nullptr, QStringLiteral("Panel"))
    {
        // The script state lives as long as the window, which the fixture keeps across tests, so
        // cleanup must reset "calls" explicitly.
        m_engine.evaluate(QStringLiteral("var calls = [];"
                                         "function record(name, args, names) {"
                                         "  var parts = [];"
                                         "  for (var i = 0; i < args.length; ++i)"
                                         "    parts.push(names[i] + '=' + args[i] + ':' + typeof args[i]);"
                                         "  calls.push(name + '(' + parts.join(',') + ')');"
                                         "}"));
    }

    bool isCallbackReady() const override { return true; }
    // The first and last parameters are ignored. Argument i is paired with argNames[i]; a missing
    // name shows as "undefined". For example, callback "onFrame" with 496 and "AB" under names
    // id,data records "onFrame(id=496:number,data=AB:string)".
    void callCallback(const QString&, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool) override
    {
        QJSValue jsArgs = m_engine.newArray(uint(args.size()));
        QJSValue jsNames = m_engine.newArray(uint(argNames.size()));
        for (int i = 0; i < args.size(); ++i)
            jsArgs.setProperty(quint32(i), args[i]);
        for (int i = 0; i < argNames.size(); ++i)
            jsNames.setProperty(quint32(i), argNames[i]);
        m_engine.globalObject().property(QStringLiteral("record")).call({QJSValue(strCallback), jsArgs, jsNames});
    }

    QStringList calls()
    {
        // Reading the global back through a variant yields one string per recorded call, in call
        // order.
        return m_engine.evaluate(QStringLiteral("calls")).toVariant().toStringList();
    }

    QJSEngine m_engine;
};

class TelmCanFixture
{
public:
    static constexpr const char* g_pszKey = "ConfigItem1";
    static constexpr const char* g_pszGroup = "TelmCanObject1";

    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        // The previous directory is kept so cleanup can restore it after the test.
        m_strOldCurrent = QDir::currentPath();
        g_strProgramPath = QFileInfo(QStringLiteral(VORANTIS_BINARY)).absolutePath();
        QDir::setCurrent(g_strProgramPath);
        m_pScene = std::make_unique<ConfigScene>(nullptr);
    }

    void cleanup()
    {
        m_lSent.clear();
        m_lScene.clear();
        m_lCommands.clear();
        m_window.m_engine.evaluate(QStringLiteral("calls = [];"));
        // The object's target list holds a raw pointer to m_pTarget; it is emptied before the
        // object and then the target are destroyed.
        if (m_pObject)
            m_pObject->m_lTargets.clear();
        m_pObject.reset();
        m_pTarget.reset();
        m_pScene.reset();
        QDir::setCurrent(m_strOldCurrent);
        m_pDir.reset();
    }

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }

    // The object of a fresh project whose object group holds the keys; recording starts at once.
    ConfigItemTelmCan* create(const QVariantMap& objectKeys)
    {
        // The item group names the object group through ItemName, so the object finds its own keys
        // in the second group.
        writeGroup(projectFile(), QLatin1String(g_pszKey),
                   {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                    {QStringLiteral("ItemName"), QLatin1String(g_pszGroup)},
                    {QStringLiteral("ItemType"), QStringLiteral("TelmCanObject")}});
        writeGroup(projectFile(), QLatin1String(g_pszGroup), objectKeys);
        m_pObject = std::make_unique<ConfigItemTelmCan>(m_pScene.get(), &m_lItems, projectFile(),
                                                        QLatin1String(g_pszKey));
        QObject::connect(m_pObject.get(), &ConfigItem::signalVResponse, m_pObject.get(),
                         [this](const Message& msg) { m_lSent.append(msg.m_strPayload); });
        QObject::connect(m_pObject.get(), &ConfigItem::signalHMessage, m_pObject.get(),
                         [this](const Message& msg) { m_lScene.append(msg); });
        QObject::connect(m_pObject.get(), &ConfigItem::signalHCommand, m_pObject.get(),
                         [this](const Message& msg) { m_lCommands.append(msg); });
        m_pTarget = std::make_unique<TestConfigItem<IT_LOGVIEWER>>(m_pScene.get(), &m_lItems, projectFile(),
                                                                   QStringLiteral("ConfigItem9"));
        m_pTarget->m_pChildWindow = &m_window;
        m_pObject->m_lTargets.append(m_pTarget.get());
        return m_pObject.get();
    }

    // A telegram as the device delivers it: its length in 4 digits in front.
    static Message received(const QString& strTelegram, const QDateTime& tTime = QDateTime::currentDateTime())
    {
        // The length counts bytes, that is, hex digits divided by two, as four upper-case hex
        // digits. For example, "0901010C" gives "0004", so the payload becomes "00040901010C".
        const QString strLength = QStringLiteral("%1").arg(strTelegram.size() / 2, 4, 16, QLatin1Char('0')).toUpper();
        return Message(QStringLiteral("device"), QString(), tTime, strLength + strTelegram, QString());
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    std::unique_ptr<ConfigScene> m_pScene;
    QList<ConfigItem*> m_lItems;
    std::unique_ptr<ConfigItemTelmCan> m_pObject;
    std::unique_ptr<TestConfigItem<IT_LOGVIEWER>> m_pTarget;
    TelmCanCallbackWindow m_window;
    QStringList m_lSent;
    QList<Message> m_lScene;
    QList<Message> m_lCommands;
    QString m_strOldCurrent;
};
