#pragma once

// A program directory (the current directory, where "global.voh" lands) beside a project directory with the
// project file, for the tests of highlighting rules and the viewer dialogs. Header-only, so it needs no moc run.

#include "app/globals.h"
#include "app/settings.h"

#include <QDir>
#include <QMap>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtTest>

#include <memory>

class RuleFixture
{
public:
    static inline const QString s_strItemKey = QStringLiteral("ConfigItem3");
    static inline const QString s_strGroup = QStringLiteral("LogViewer1");

    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("program"))));
        QVERIFY(QDir().mkpath(path(QStringLiteral("project"))));
        m_strOldCurrent = QDir::currentPath();
        QVERIFY(QDir::setCurrent(path(QStringLiteral("program"))));
        g_strProgramPath = path(QStringLiteral("program"));
    }

    void cleanup()
    {
        QDir::setCurrent(m_strOldCurrent);
        m_pDir.reset();
    }

    QString path(const QString& strRelative) const { return m_pDir->filePath(strRelative); }
    QString projectFile() const { return path(QStringLiteral("project/bench.vop")); }
    QString globalFile() const { return path(QStringLiteral("program/global.voh")); }

    // The item group names the object group; more keys of either group as given.
    void writeObject(const QVariantMap& objectKeys = {}, const QVariantMap& itemKeys = {}) const
    {
        QVariantMap item = {{QStringLiteral("Title"), QStringLiteral("Log")}, {QStringLiteral("ItemName"), s_strGroup}};
        item.insert(itemKeys);
        writeKeys(projectFile(), s_strItemKey, item);
        writeKeys(projectFile(), s_strGroup, objectKeys);
    }

    static void writeKeys(const QString& strFile, const QString& strGroup, const QVariantMap& keys)
    {
        Settings settings(strFile);
        settings.beginGroup(strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // The keys directly in a group (not in its subgroups) with their values.
    static QVariantMap groupKeys(const QString& strFile, const QString& strGroup)
    {
        Settings settings(strFile);
        settings.beginGroup(strGroup);
        QVariantMap keys;
        const QStringList lKeys = settings.childKeys();
        for (const QString& strKey : lKeys)
            keys.insert(strKey, settings.value(strKey));
        return keys;
    }

    // The values of the keys beginning with strPrefix, numbered from 1, in number order.
    static QVariantList family(const QString& strFile, const QString& strGroup, const QString& strPrefix)
    {
        const QVariantMap keys = groupKeys(strFile, strGroup);
        QVariantList lValues;
        for (int i = 1; keys.contains(strPrefix + QString::number(i)); ++i)
            lValues.append(keys.value(strPrefix + QString::number(i)));
        return lValues;
    }

    static int countPrefix(const QString& strFile, const QString& strGroup, const QString& strPrefix)
    {
        int n = 0;
        const QVariantMap keys = groupKeys(strFile, strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            n += it.key().startsWith(strPrefix) ? 1 : 0;
        return n;
    }

    std::unique_ptr<QTemporaryDir> m_pDir;
    QString m_strOldCurrent;
};
