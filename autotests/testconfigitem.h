#pragma once

// An object kind for tests of the object base and the scene window: it takes the number of a kind of the
// item-type table, reads its settings as every kind does, and records what the base and the window hand it.
// It has no meta-object of its own, so it needs no moc run; the slots it overrides are the base's.

#include "scene/configitem.h"
#include "scene/configitemfactory.h"

#include <QStringList>

struct TestConfigItemLog
{
    static inline int s_iAlive = 0;
    static inline int s_iDestroyed = 0;
    // Picture every new test object takes as its kind's default; empty: none.
    static inline QString s_strDefaultPicture;
};

template <item_t eKind>
class TestConfigItem : public ConfigItem
{
public:
    TestConfigItem(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                   const QString& strSettingsKey)
        : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
    {
        ++TestConfigItemLog::s_iAlive;
        m_eItemType = eKind;
        setScale(0.75);
        m_strDefaultPicture = TestConfigItemLog::s_strDefaultPicture;
        if (!m_strDefaultPicture.isEmpty())
            setPixmap(m_strDefaultPicture);
        readSettings();
    }

    ~TestConfigItem() override
    {
        --TestConfigItemLog::s_iAlive;
        ++TestConfigItemLog::s_iDestroyed;
    }

    void receiveCommand(Message mMsg) override { received(QStringLiteral("command:"), mMsg); }
    void receiveMessage(Message mMsg) override { received(QStringLiteral("message:"), mMsg); }
    void receiveResponse(Message mMsg) override { received(QStringLiteral("response:"), mMsg); }
    // What the object's device or simulation hands up.
    void processCommand(Message mMsg) override { m_lProcessed.append(QStringLiteral("command:") + mMsg.m_strPayload); }
    void processMessage(Message mMsg) override { m_lProcessed.append(QStringLiteral("message:") + mMsg.m_strPayload); }
    void processResponse(Message mMsg) override { m_lProcessed.append(QStringLiteral("response:") + mMsg.m_strPayload); }
    void slotConfigure() override { ++m_iConfigured; }
    void slotHelp() override {}

    // Each records the started flag as the object sees it when it is called.
    void startDevice() override { m_lCalls.append(call("startDevice", m_bDeviceStarted)); }
    void stopDevice() override { m_lCalls.append(call("stopDevice", m_bDeviceStarted)); }
    void startSimulation() override { m_lCalls.append(call("startSimulation", m_bSimulationStarted)); }
    void stopSimulation() override { m_lCalls.append(call("stopSimulation", m_bSimulationStarted)); }

    QStringList m_lReceived;           // kind and payload of what other objects sent
    QList<Message> m_lReceivedMessages; // the same, whole
    QStringList m_lProcessed;
    QStringList m_lCalls;
    int m_iConfigured = 0; // configuration dialogs asked for

private:
    void received(const QString& strKind, const Message& mMsg)
    {
        m_lReceived.append(strKind + mMsg.m_strPayload);
        m_lReceivedMessages.append(mMsg);
    }

    static QString call(const char* pszName, bool bFlag)
    {
        return QLatin1String(pszName) + (bFlag ? QStringLiteral(":set") : QStringLiteral(":clear"));
    }
};

// Puts a test kind into the factory for the life of the object and restores the row afterwards.
class TestKindRegistration
{
public:
    TestKindRegistration(item_t eType, ConfigItemConstructor pfnConstructor)
        : m_eType(eType)
        , m_pfnPrevious(ConfigItemFactory::setConstructor(eType, pfnConstructor))
    {
    }
    ~TestKindRegistration() { ConfigItemFactory::setConstructor(m_eType, m_pfnPrevious); }
    TestKindRegistration(const TestKindRegistration&) = delete;
    TestKindRegistration& operator=(const TestKindRegistration&) = delete;

private:
    item_t m_eType;
    ConfigItemConstructor m_pfnPrevious;
};

template <item_t eKind>
TestConfigItem<eKind>* asTestItem(ConfigItem* pItem)
{
    return dynamic_cast<TestConfigItem<eKind>*>(pItem);
}
