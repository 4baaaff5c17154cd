#pragma once

// A real project with one object of a kind under test on the path Source -> object -> Sink and Other: the
// source and the two receivers are test kinds that record what reaches them, the object in the middle is the
// real class. Header-only, so it needs no moc run.

#include "scenefixture.h"

#include <QPixmap>

#include <memory>

// The keys of a group of the file, sorted.
inline QStringList groupKeys(const QString& strFile, const QString& strGroup)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.childKeys();
}

template <class Kind, item_t eKind>
class MessagePathFixture
{
public:
    static constexpr const char* s_pszItemKey = "ConfigItem2";

    // strTypeName and strItemName as the object group is to be named; lKeys go into that group.
    void init(const QString& strTypeName, const QString& strItemName, const QVariantMap& keys = QVariantMap())
    {
        m_scene.init();
        // Over the stand-in the scene fixture puts in for some kinds; undone first in cleanup.
        m_pRealKind = std::make_unique<TestKindRegistration>(eKind, &constructConfigItem<Kind>);
        const QString strFile = file();
        writeItem(strFile, QStringLiteral("ConfigItem1"), QStringLiteral("Source"), QStringLiteral("ComObject"),
                  {QLatin1String(s_pszItemKey)});
        writeItem(strFile, QLatin1String(s_pszItemKey), QStringLiteral("Middle"), strTypeName,
                  {QStringLiteral("ConfigItem3"), QStringLiteral("ConfigItem4")}, QPointF(), true, strItemName);
        writeItem(strFile, QStringLiteral("ConfigItem3"), QStringLiteral("Sink"), QStringLiteral("LogViewerObject"));
        writeItem(strFile, QStringLiteral("ConfigItem4"), QStringLiteral("Other"), QStringLiteral("LogViewerObject"));
        writeGroup(strItemName, keys);
    }

    void cleanup()
    {
        m_scene.m_pProject.reset();
        m_pRealKind.reset();
        m_scene.cleanup();
    }

    void writeGroup(const QString& strGroup, const QVariantMap& keys) const
    {
        Settings settings(file());
        settings.beginGroup(strGroup);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(it.key(), it.value());
    }

    // Opens the project and wires it as connecting does.
    void openAndConnect()
    {
        m_scene.openProject();
        m_scene.m_pProject->connectConfigItems();
        m_scene.m_pProject->m_bConnected = true;
    }

    QString file() const { return m_scene.projectFile(); }
    Kind* object() const { return dynamic_cast<Kind*>(m_scene.item(QLatin1String(s_pszItemKey))); }
    TestConfigItem<IT_COMOBJECT>* source() const { return m_scene.testItem<IT_COMOBJECT>(QStringLiteral("ConfigItem1")); }

    // What the receivers got, as "receiver=kind:payload>target", Sink first, then Other.
    QStringList deliveries() const
    {
        QStringList lAll;
        for (const char* pszKey : {"ConfigItem3", "ConfigItem4"}) {
            auto* pReceiver = m_scene.testItem<IT_LOGVIEWER>(QLatin1String(pszKey));
            for (int i = 0; i < pReceiver->m_lReceived.size(); ++i)
                lAll.append(QStringLiteral("%1=%2>%3").arg(pReceiver->m_strTitle, pReceiver->m_lReceived.at(i),
                                                            pReceiver->m_lReceivedMessages.at(i).m_strTarget));
        }
        return lAll;
    }

    // A picture set on the scene is stored, read again and kept when the project is opened again.
    void checkPictureSurvives()
    {
        const QString strPicture = m_scene.m_pDir->filePath(QStringLiteral("own.png"));
        QPixmap pixmap(8, 8);
        pixmap.fill(Qt::red);
        QVERIFY(pixmap.save(strPicture));
        object()->setPixmap(strPicture);
        object()->writeSettings();
        object()->readSettings();
        QCOMPARE(object()->m_strPicture, strPicture);
        m_scene.m_pProject.reset();
        openAndConnect();
        QCOMPARE(object()->m_strPicture, strPicture);
        object()->writeSettings();
        QCOMPARE(Settings(file()).value(QLatin1String(s_pszItemKey) + QStringLiteral("/Picture")).toString(),
                 strPicture);
    }

    // The messages Sink got, whole.
    QList<Message> sinkMessages() const
    {
        return m_scene.testItem<IT_LOGVIEWER>(QStringLiteral("ConfigItem3"))->m_lReceivedMessages;
    }

    SceneFixture m_scene;
    std::unique_ptr<TestKindRegistration> m_pRealKind;
};
