#pragma once

// The device configuration dialog on object ConfigItem3, whose object group is ComDevice1, in a project file of
// its own temporary directory per test, and reads of what the dialog stored. Header-only, so it needs no moc run.

#include "devicetestsupport.h"
#include "testconfigitem.h"

#include "app/globals.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdevice.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Owner = TestConfigItem<IT_COMOBJECT>;

const QString g_strItemKey = QStringLiteral("ConfigItem3");
const QString g_strGroup = QStringLiteral("ComDevice1");

// Every key of a group with its value as text, as a reader of the file sees it.
inline QMap<QString, QString> groupTexts(const QString& strFile, const QString& strGroup)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    QMap<QString, QString> texts;
    const QStringList lKeys = settings.allKeys();
    for (const QString& strKey : lKeys)
        texts.insert(strKey, settings.value(strKey).toString());
    return texts;
}

inline QString readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey).toString();
}

class ComDeviceDialogFixture
{
protected:
    // A fresh project directory, and the globals a test may change back at their defaults.
    void initProject()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        QVERIFY(QDir().mkpath(m_pDir->filePath(QStringLiteral("project"))));
        g_bDaemon = false;
        g_strEditor.clear();
    }

    void cleanupProject()
    {
        g_bDaemon = false;
        g_strEditor.clear();
        m_pDir.reset();
    }

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("project/bench.vop")); }

    // A dialog on the object ConfigItem3 whose object group is ComDevice1 with these keys.
    std::unique_ptr<ConfigureComDevice> dialogOn(const QVariantMap& keys, QObject* pReceiver = nullptr,
                                                 ConfigItem* pOwner = nullptr)
    {
        writeItemGroup({{QStringLiteral("Title"), QStringLiteral("Bench")}, {QStringLiteral("ItemName"), g_strGroup}});
        if (!keys.isEmpty())
            writeGroup(projectFile(), g_strGroup, keys);
        return std::make_unique<ConfigureComDevice>(pReceiver, projectFile(), g_strItemKey, pOwner);
    }

    void writeItemGroup(const QVariantMap& keys) { writeGroup(projectFile(), g_strItemKey, keys); }

    std::unique_ptr<QTemporaryDir> m_pDir;
};
