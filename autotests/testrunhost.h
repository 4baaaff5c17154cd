/*
 * Gives tests of the test engine a host window and a rig around it. TestRig::make writes a script
 * and a project file into a temporary directory, builds a ConfigItemTestObject and a
 * TestHostWindow from the same project, links each to the other, and wires the script's signals to
 * the object's send slots while recording the object's host commands. TestHostWindow passes
 * device, simulation and message calls to its Script and records every status, report and run
 * text, callback name and event index the engine hands it. close deletes the object before the
 * window, and both make and the destructor call it.
 */
#pragma once

// A test window for the test engine: a ChildWindow that implements the engine's host with a real tree, a real
// script host (opened with "to" at device start) and every text it is given recorded; and a rig that puts a
// test object on a real project file in a temporary directory with that window as its child window.
// Header-only, so it needs no moc run.

#include "app/globals.h"
#include "app/message.h"
#include "app/settings.h"
#include "scene/childwindow.h"
#include "scripting/script.h"
#include "tests/configitemtestobject.h"
#include "tests/detailedevent.h"
#include "tests/test.h"
#include "tests/testcondition.h"
#include "tests/testreport.h"
#include "tests/testrunhost.h"
#include "tests/treewidgetitemcondition.h"
#include "tests/treewidgetitemtest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <array>
#include <memory>

class TestHostWindow : public ChildWindow, public TestRunHost
{
public:
    // The script takes its settings from the strGroup group of the project file, with the
    // project's directory as the base path.
    TestHostWindow(const QString& strProjectFile, const QString& strGroup)
        : ChildWindow(nullptr, nullptr, strGroup)
        , m_script(nullptr, nullptr)
    {
        m_script.readSettings(strProjectFile, strGroup, QFileInfo(strProjectFile).absolutePath());
    }

    // ChildWindow
    void startDevice() override
    {
        // Each device start begins with an empty tree, so rows from an earlier connection are gone
        // before the script opens; m_pObject must already be set, as TestRig::make does.
        m_tree.clear();
        m_bOpened = m_script.open(m_pObject, QStringLiteral("to"));
        m_script.startDevice();
    }
    void stopDevice() override { m_script.stopDevice(); }
    void startSimulation() override { m_script.startSimulation(); }
    void stopSimulation() override { m_script.stopSimulation(); }
    void processCommand(Message mMsg) override { m_script.processCommand(mMsg); }
    void processMessage(Message mMsg) override
    {
        m_lScriptMessages.append(mMsg);
        m_script.processMessage(mMsg);
    }
    void processResponse(Message) override {}

    // TestRunHost
    bool isCallbackReady() const override { return m_script.m_pEngine != nullptr; }
    // Each callback name is recorded in call order before the script runs it.
    void callCallback(const QString& strCaller, const QString& strCallback, const QJSValueList& args,
                      const QStringList& argNames, bool bTrace) override
    {
        m_lCallbacks.append(strCallback);
        m_script.callCallback(strCaller, strCallback, args, argNames, bTrace);
    }
    void setStatusText(const QString& strText) override { m_lStatus.append(strText); }
    // Texts are kept per ReportText index, so a later text for the same index replaces the earlier
    // one.
    void setReportText(ReportText eText, const QString& strText) override { m_aReport[eText] = strText; }
    void setRunTexts(const QString& strStart, const QString& strStop, const QString& strDuration,
                     const QString& strRuns) override
    {
        // Replaced whole on each call, so only the last series' four texts remain; reportTexts
        // reads them in this order.
        m_lRunTexts = {strStart, strStop, strDuration, strRuns};
    }
    QTreeWidget* testTree() override { return &m_tree; }
    void eventAppended(int iIndex) override { m_lEventIndices.append(iIndex); }
    // The prompt is a bare QObject named after its header, so a test can tell which prompt was
    // asked for by its object name.
    QObject* createPromptDialog(Test*, const QString& strHeader, const QString&) override
    {
        auto* pDialog = new QObject;
        pDialog->setObjectName(strHeader);
        return pDialog;
    }
    void generateHtmlReport() override { ++m_iReports; }

    // The texts a report of the last series fills in, as the test window keeps them.
    TestReport::Texts reportTexts() const
    {
        TestReport::Texts texts;
        for (int i = 0; i < ReportTextCount; ++i)
            texts.aReportTexts[i] = m_aReport[i];
        // The run texts are copied only when all four were given; otherwise the date, duration and
        // count fields keep their defaults.
        if (m_lRunTexts.size() == 4) {
            texts.strTestStartDate = m_lRunTexts.at(0);
            texts.strTestStopDate = m_lRunTexts.at(1);
            texts.strTestDuration = m_lRunTexts.at(2);
            texts.strTestCount = m_lRunTexts.at(3);
        }
        return texts;
    }
    // A series counts as finished only while "Tests finished" is the latest status text; any
    // status text after it makes this false again.
    bool seriesFinished() const { return !m_lStatus.isEmpty() && m_lStatus.last() == QLatin1String("Tests finished"); }

    ConfigItemTestObject* m_pObject = nullptr;
    Script m_script;
    bool m_bOpened = false;
    QTreeWidget m_tree;
    QStringList m_lCallbacks;
    QStringList m_lStatus;
    std::array<QString, ReportTextCount> m_aReport;
    QStringList m_lRunTexts;
    QList<int> m_lEventIndices;
    QList<Message> m_lScriptMessages;
    int m_iReports = 0;
};

class TestRig
{
public:
    TestRig()
    {
        registerMessageMetaType();
        // The project file lives in the temporary directory and goes with it when the rig is
        // destroyed.
        m_strProject = m_dir.filePath(QStringLiteral("test.vop"));
    }

    ~TestRig() { close(); }

    QString path(const QString& strName) const { return m_dir.filePath(strName); }

    void writeFile(const QString& strName, const QByteArray& baContent) const
    {
        QFile file(path(strName));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(baContent);
    }

    // A test object whose window's script is baScript; not yet connected.
    ConfigItemTestObject* make(const QByteArray& baScript = QByteArray())
    {
        // Clears any previous object, window and recorded commands, so each make starts from
        // exactly one object and one window.
        close();
        writeFile(QStringLiteral("tests.js"), baScript);
        {
            Settings settings(m_strProject);
            settings.setValue(QStringLiteral("ConfigItem1/Title"), QStringLiteral("Tester"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemType"), QStringLiteral("TestObject"));
            settings.setValue(QStringLiteral("ConfigItem1/ItemName"), QStringLiteral("TestObject1"));
            settings.setValue(QStringLiteral("TestObject1/ScriptFileName"), QStringLiteral("tests.js"));
        }
        // ItemName "TestObject1" names the group that both the window and the script settings
        // read.
        m_pObject = new ConfigItemTestObject(nullptr, nullptr, m_strProject, QStringLiteral("ConfigItem1"));
        m_pHost = new TestHostWindow(m_strProject, QStringLiteral("TestObject1"));
        m_pHost->m_pObject = m_pObject;
        m_pObject->m_pChildWindow = m_pHost;
        // The object is the context, so this recording connection ends when close deletes the
        // object.
        QObject::connect(m_pObject, &ConfigItem::signalHCommand, m_pObject,
                         [this](const Message& m) { m_lCommands.append(m); });
        // What the script sends goes out through the object's own send slots, as a real object's
        // would.
        QObject::connect(&m_pHost->m_script, &Script::message, m_pObject, &ConfigItem::sendMessage);
        QObject::connect(&m_pHost->m_script, &Script::command, m_pObject, &ConfigItem::sendCommand);
        return m_pObject;
    }

    // connect is make followed by a device start on the object.
    ConfigItemTestObject* connect(const QByteArray& baScript = QByteArray())
    {
        make(baScript);
        m_pObject->startDevice();
        return m_pObject;
    }

    void close()
    {
        // The object deletes its tests, and so their rows, before the window and its tree go.
        delete m_pObject;
        m_pObject = nullptr;
        delete m_pHost;
        m_pHost = nullptr;
        m_lCommands.clear();
    }

    void send(const QString& strPayload, const QString& strMetadata = QString()) const
    {
        // Every message arrives as if from "dut", stamped with the current time.
        m_pObject->receiveMessage(
            Message(QStringLiteral("dut"), QString(), QDateTime::currentDateTime(), strPayload, strMetadata));
    }

    QStringList traces() const
    {
        QStringList lTraces;
        // Only commands whose metadata begins with "trace" count, and only their payloads are
        // kept.
        for (const Message& m : m_lCommands) {
            if (m.m_strMetadata.startsWith(QLatin1String("trace")))
                lTraces.append(m.m_strPayload);
        }
        return lTraces;
    }

    // "event|message|state" of each event, for comparing whole sequences.
    QStringList events(bool bSeriesOnly = false) const
    {
        QStringList lEvents;
        for (const DetailedEvent& e : m_pObject->m_lDetailedEvents) {
            // With bSeriesOnly, events tied to a test are skipped, so only the events of the
            // series itself remain.
            if (bSeriesOnly && e.m_pTest)
                continue;
            // With a test event "start", message "ok" and state 2, the line is "start|ok|2".
            lEvents.append(QStringLiteral("%1|%2|%3").arg(e.m_strTestEvent, e.m_strEventMessage).arg(e.m_iState));
        }
        return lEvents;
    }

    QString global(const QString& strName) const
    {
        // Reads from the script's engine, so the script must already be open, as after connect.
        return m_pHost->m_script.m_pEngine->globalObject().property(strName).toString();
    }

    QJSValue eval(const QString& strCode) const { return m_pHost->m_script.m_pEngine->evaluate(strCode); }

    QTemporaryDir m_dir;
    QString m_strProject;
    ConfigItemTestObject* m_pObject = nullptr;
    TestHostWindow* m_pHost = nullptr;
    QList<Message> m_lCommands;
};
