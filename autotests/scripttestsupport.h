/*
 * Gives script tests a host built from a real project file and script files inside one temporary
 * directory, and records every command, message and response the host emits. Call make or open
 * first: it writes main.js and the "SimObject1" group into test.vop, builds a new Script, connects
 * its signals to the three lists, then reads the settings. The traces, logs, eval and global
 * helpers then read the current host and what it emitted. clear empties only the recorded lists.
 */
#pragma once

// A script host on a real project file and real script files in a temporary directory, with everything it
// emits collected. Header-only, so it needs no moc run.

#include "app/message.h"
#include "app/settings.h"
#include "app/globals.h"
#include "scripting/script.h"
#include "scripting/timerentry.h"

#include <QJSEngine>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class ScriptRig
{
public:
    ScriptRig()
    {
        registerMessageMetaType();
        m_strProject = m_dir.filePath(QStringLiteral("test.vop"));
    }

    QString path(const QString& strName) const { return m_dir.filePath(strName); }

    void writeFile(const QString& strName, const QByteArray& baContent) const
    {
        const QString strPath = path(strName);
        // Creating the parent directory lets a test write names with subdirectories; a failed open
        // writes nothing and reports nothing.
        QDir().mkpath(QFileInfo(strPath).absolutePath());
        QFile file(strPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(baContent);
    }

    void writeGroup(const QString& strGroup, const QVariantMap& keys) const
    {
        Settings settings(m_strProject);
        settings.beginGroup(strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
    }

    // A host reading group "SimObject1" whose script file main.js holds strSource.
    Script* make(const QByteArray& baSource, const QVariantMap& extraKeys = QVariantMap())
    {
        writeFile(QStringLiteral("main.js"), baSource);
        // Defaults go in only for keys the test did not give, so a test can point FileName
        // elsewhere or set its own Title.
        QVariantMap keys = extraKeys;
        if (!keys.contains(QStringLiteral("FileName")))
            keys.insert(QStringLiteral("FileName"), QStringLiteral("main.js"));
        if (!keys.contains(QStringLiteral("Title")))
            keys.insert(QStringLiteral("Title"), QStringLiteral("Sim"));
        writeGroup(QStringLiteral("SimObject1"), keys);
        // Replacing m_pScript destroys any earlier host. Wiring comes before readSettings so that
        // anything emitted while reading is recorded too.
        m_pScript = std::make_unique<Script>(nullptr, nullptr);
        wire(m_pScript.get());
        m_pScript->readSettings(m_strProject, QStringLiteral("SimObject1"), m_dir.path());
        return m_pScript.get();
    }

    Script* open(const QByteArray& baSource, const QVariantMap& extraKeys = QVariantMap())
    {
        Script* pScript = make(baSource, extraKeys);
        // The host is returned even when open fails; the test checks m_bOpened.
        m_bOpened = pScript->open(nullptr, QString());
        return pScript;
    }

    void wire(Script* pScript)
    {
        // The script is the context object, so these connections end with the host when it is
        // replaced.
        QObject::connect(pScript, &Script::command, pScript, [this](const Message& m) { m_lCommands.append(m); });
        QObject::connect(pScript, &Script::message, pScript, [this](const Message& m) { m_lMessages.append(m); });
        QObject::connect(pScript, &Script::response, pScript, [this](const Message& m) { m_lResponses.append(m); });
    }

    // Payloads of the commands whose metadata begins with "trace".
    QStringList traces() const
    {
        QStringList lTraces;
        for (const Message& m : m_lCommands) {
            // A prefix match, so "trace" followed by anything counts, whereas logs accepts only
            // "log" exactly.
            if (m.m_strMetadata.startsWith(QLatin1String("trace")))
                lTraces.append(m.m_strPayload);
        }
        return lTraces;
    }

    QStringList logs() const
    {
        QStringList lLogs;
        for (const Message& m : m_lCommands) {
            if (m.m_strMetadata == QLatin1String("log"))
                lLogs.append(m.m_strPayload);
        }
        return lLogs;
    }

    // Needs a host from make or open; m_pScript is empty before that.
    QJSValue eval(const QString& strCode) const { return m_pScript->m_pEngine->evaluate(strCode); }
    QString global(const QString& strName) const
    {
        return m_pScript->m_pEngine->globalObject().property(strName).toString();
    }

    void clear()
    {
        // The host and m_bOpened stay as they are.
        m_lCommands.clear();
        m_lMessages.clear();
        m_lResponses.clear();
    }

    QTemporaryDir m_dir;
    QString m_strProject;
    std::unique_ptr<Script> m_pScript;
    bool m_bOpened = false;
    QList<Message> m_lCommands;
    QList<Message> m_lMessages;
    QList<Message> m_lResponses;
};

inline Message scriptTestMessage(const QString& strPayload, const QString& strMetadata = QString(),
                                 const QString& strSource = QStringLiteral("Src"))
{
    // A fixed timestamp makes the built messages identical on every run.
    return Message(strSource, QString(), QDateTime::fromString(QStringLiteral("2026-03-04T05:06:07.089"), Qt::ISODateWithMs),
                   strPayload, strMetadata);
}
