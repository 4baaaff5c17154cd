// The packet-capture page offers the capture devices that are network interfaces, by the name the system shows,
// and stores the chosen device and the filter as typed. The library is loaded halfway through: the tests
// without it run first.

#include "devicetestsupport.h"

#include "app/globals.h"
#include "devicedialogs/configurecomdevice.h"
#include "devicedialogs/configurecomdevicerawsocket.h"
#include "devices/pcaplibrary.h"

#include <QComboBox>
#include <QNetworkInterface>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <memory>

namespace {

// Key of the item group. pageOn writes the item's Title there, and its ItemName entry names the
// device group below, where the page reads and writes its settings.
const QString g_strItemKey = QStringLiteral("ConfigItem3");
const QString g_strGroup = QStringLiteral("ComDevice1");

// Opens a new Settings on the file for each read, so the test sees what the page wrote to the file
// rather than any state the page holds. Tests compare a key the page left blank against an empty
// string.
QString readKey(const QString& strFile, const QString& strGroup, const QString& strKey)
{
    Settings settings(strFile);
    settings.beginGroup(strGroup);
    return settings.value(strKey).toString();
}

// Finds a named child widget at any depth, or ends the whole run with qFatal, so callers can
// dereference the result without a null check.
template <class T>
T* w(const QObject* pParent, const char* pszName)
{
    T* pWidget = pParent->findChild<T*>(QLatin1String(pszName));
    if (!pWidget)
        qFatal("no widget %s", pszName);
    return pWidget;
}

} // namespace

using Adapters = QList<ConfigureComDeviceRawSocket::NetworkAdapter>;
// Needed so QTest::addColumn and QFETCH can carry the adapter list as a data column.
Q_DECLARE_METATYPE(Adapters)

class TestConfigureComDeviceRawSocket : public QObject
{
    Q_OBJECT

private:
    // Replaced in init before each test, which drops the previous directory, so every test starts
    // without a project file.
    std::unique_ptr<QTemporaryDir> m_pDir;

    QString projectFile() const { return m_pDir->filePath(QStringLiteral("bench.vop")); }
    // Rewrites the item group on every call. An empty map skips the device group, so values an
    // earlier page stored with writeSettings stay and the new page loads them, as
    // filterIsStoredAsTyped relies on. The page has no parent and is owned by the returned
    // pointer.
    std::unique_ptr<ConfigureComDeviceRawSocket> pageOn(const QVariantMap& keys)
    {
        writeGroup(projectFile(), g_strItemKey,
                   {{QStringLiteral("Title"), QStringLiteral("Capture")}, {QStringLiteral("ItemName"), g_strGroup}});
        if (!keys.isEmpty())
            writeGroup(projectFile(), g_strGroup, keys);
        return std::make_unique<ConfigureComDeviceRawSocket>(projectFile(), g_strItemKey, nullptr);
    }

private Q_SLOTS:
    void init()
    {
        m_pDir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_pDir->isValid());
        g_bDaemon = false;
    }

    // Each row gives the device names in the library's order, the adapters as (name, friendly
    // name) pairs, and the texts and device names the combo box should get.
    void join_data()
    {
        QTest::addColumn<QStringList>("lDevices");
        QTest::addColumn<Adapters>("lAdapters");
        QTest::addColumn<QStringList>("lTexts");
        QTest::addColumn<QStringList>("lData");
        const Adapters lLoEth = {{QStringLiteral("lo"), QStringLiteral("lo")}, {QStringLiteral("eth0"), QStringLiteral("eth0")}};
        // Only devices whose name equals an adapter name are kept: of lo, nflog, any and eth0,
        // just lo and eth0 have adapters.
        QTest::newRow("pseudo-devices left out")
            << QStringList{QStringLiteral("lo"), QStringLiteral("nflog"), QStringLiteral("any"), QStringLiteral("eth0")}
            << lLoEth << QStringList{QStringLiteral("lo"), QStringLiteral("eth0")}
            << QStringList{QStringLiteral("lo"), QStringLiteral("eth0")};
        // The output follows the device list, eth0 then lo, not the adapter order.
        QTest::newRow("library order") << QStringList{QStringLiteral("eth0"), QStringLiteral("lo")} << lLoEth
                                       << QStringList{QStringLiteral("eth0"), QStringLiteral("lo")}
                                       << QStringList{QStringLiteral("eth0"), QStringLiteral("lo")};
        // eth0.5 and xeth0 contain eth0 but do not equal it, so matching is on the whole name and
        // nothing is kept.
        QTest::newRow("name contained, not equal")
            << QStringList{QStringLiteral("nflog"), QStringLiteral("eth0.5"), QStringLiteral("xeth0")} << lLoEth
            << QStringList{} << QStringList{};
        // The entry text is the friendly name and the data is the device name. Two entries both
        // shown as Bench are both kept, told apart only by their data.
        QTest::newRow("friendly names shown")
            << QStringList{QStringLiteral("eth0"), QStringLiteral("eth1")}
            << Adapters{{QStringLiteral("eth0"), QStringLiteral("Bench")}, {QStringLiteral("eth1"), QStringLiteral("Bench")}}
            << QStringList{QStringLiteral("Bench"), QStringLiteral("Bench")}
            << QStringList{QStringLiteral("eth0"), QStringLiteral("eth1")};
        QTest::newRow("no adapters") << QStringList{QStringLiteral("lo")} << Adapters{} << QStringList{} << QStringList{};
        QTest::newRow("no devices") << QStringList{} << lLoEth << QStringList{} << QStringList{};
    }

    // Splits each joined entry into its text and device name, so the two columns can be checked
    // separately.
    void join()
    {
        QFETCH(QStringList, lDevices);
        QFETCH(Adapters, lAdapters);
        QStringList lTexts;
        QStringList lData;
        for (const auto& entry : ConfigureComDeviceRawSocket::joinDevices(lDevices, lAdapters)) {
            lTexts.append(entry.strText);
            lData.append(entry.strDevice);
        }
        QTEST(lTexts, "lTexts");
        QTEST(lData, "lData");
    }

    // One record per interface, in the system's order, named as Qt names them for users.
    void adaptersAreTheSystemsInterfaces()
    {
        const Adapters lAdapters = ConfigureComDeviceRawSocket::getNetworkAdapters();
        QStringList lNames;
        for (const auto& adapter : lAdapters) {
            // The adapter list puts the same name in both fields, so the box text equals the
            // device name.
            QCOMPARE(adapter.strFriendlyName, adapter.strAdapterName);
            lNames.append(adapter.strAdapterName);
        }
        QStringList lExpected;
        const auto lInterfaces = QNetworkInterface::allInterfaces();
        for (const QNetworkInterface& interface : lInterfaces)
            lExpected.append(interface.humanReadableName());
        QCOMPARE(lNames, lExpected);
        // Expects the host to have an interface named lo, as on Linux.
        QVERIFY(lNames.contains(QStringLiteral("lo")));
    }

    // Before the library is loaded (it stays loaded once it is).
    void withoutLibraryTheBoxIsEmpty()
    {
        // Qt Test runs these slots in the order they are declared, so this test only passes when
        // it runs before loadLibrary.
        QVERIFY(!isLibPcapLoaded());
        auto pPage = pageOn({{QStringLiteral("DeviceName"), QStringLiteral("lo")}});
        QCOMPARE(w<QComboBox>(pPage.get(), "comboBoxDevice")->count(), 0);
        pPage->writeSettings();
        // With an empty box the page stores an empty device name, replacing the lo it loaded. The
        // test also expects the item's Title, written to the item group, to be present in the
        // device group.
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceName")), QString());
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("Title")), QStringLiteral("Capture"));
    }

    void loadLibrary()
    {
        // The tests after this one depend on the library being found under this name and loaded.
        setLibPcapFileName(QStringLiteral("pcap"));
        loadOptionalLibraries();
        QVERIFY(isLibPcapLoaded());
    }

    void loopbackIsOffered()
    {
        auto pPage = pageOn({});
        auto* pBox = w<QComboBox>(pPage.get(), "comboBoxDevice");
        // findData searches the device names. The text is also lo, because adapters are named as
        // Qt names interfaces.
        const int iLo = pBox->findData(QStringLiteral("lo"));
        QVERIFY(iLo >= 0);
        QCOMPARE(pBox->itemText(iLo), QStringLiteral("lo"));
        for (int i = 0; i < pBox->count(); ++i) {
            QVERIFY(pBox->itemData(i).toString() != QLatin1String("any"));
            QVERIFY(pBox->itemData(i).toString() != QLatin1String("nflog"));
        }
    }

    void storedDeviceIsSelected()
    {
        auto pPage = pageOn({});
        auto* pBox = w<QComboBox>(pPage.get(), "comboBoxDevice");
        QVERIFY(pBox->count() > 0);
        // The last entry, so that a page that kept the first would be caught.
        const QString strLast = pBox->itemData(pBox->count() - 1).toString();
        // A second page over the same file, now holding the last device's name.
        auto pAgain = pageOn({{QStringLiteral("DeviceName"), strLast}});
        QCOMPARE(w<QComboBox>(pAgain.get(), "comboBoxDevice")->currentData().toString(), strLast);
        pAgain->writeSettings();
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceName")), strLast);
    }

    // A stored name that is not in the box leaves the first entry selected, and writeSettings then
    // stores that entry's device name in place of gone0.
    void vanishedDeviceSelectsTheFirst()
    {
        auto pPage = pageOn({{QStringLiteral("DeviceName"), QStringLiteral("gone0")}});
        auto* pBox = w<QComboBox>(pPage.get(), "comboBoxDevice");
        QVERIFY(pBox->count() > 0);
        QCOMPARE(pBox->currentIndex(), 0);
        pPage->writeSettings();
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceName")), pBox->itemData(0).toString());
    }

    void filterIsStoredAsTyped()
    {
        auto pPage = pageOn({{QStringLiteral("FilterExpression"), QStringLiteral("udp")}});
        auto* pFilter = w<QTextEdit>(pPage.get(), "textEditFilterExpression");
        QCOMPARE(pFilter->toPlainText(), QStringLiteral("udp"));
        // Line breaks and leading and trailing spaces check that the filter is neither trimmed nor
        // joined into one line.
        const QString strTyped = QStringLiteral("udp port 5000\nor\n  tcp port 80 ");
        pFilter->setPlainText(strTyped);
        pPage->writeSettings();
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("FilterExpression")), strTyped);
        // The new page loads the filter from the file that the first page wrote.
        auto pAgain = pageOn({});
        QCOMPARE(w<QTextEdit>(pAgain.get(), "textEditFilterExpression")->toPlainText(), strTyped);
    }

    void deviceDialogShowsThePage()
    {
        writeGroup(projectFile(), g_strItemKey,
                   {{QStringLiteral("Title"), QStringLiteral("Capture")}, {QStringLiteral("ItemName"), g_strGroup}});
        writeGroup(projectFile(), g_strGroup, {{QStringLiteral("DeviceType"), QStringLiteral("RawSocket")},
                                               {QStringLiteral("DeviceName"), QStringLiteral("lo")},
                                               {QStringLiteral("FilterExpression"), QStringLiteral("udp port 7")},
                                               {QStringLiteral("LineMode"), true},
                                               {QStringLiteral("BinaryMode"), false}});
        // The full dialog reads DeviceType and builds the raw-socket page itself.
        ConfigureComDevice dialog(nullptr, projectFile(), g_strItemKey, nullptr);
        auto* pPage = qobject_cast<ConfigureComDeviceRawSocket*>(dialog.getDevicePage());
        QVERIFY(pPage);
        // Binary mode is expected to be selected for this device, even though the stored keys ask
        // for line mode.
        QVERIFY(w<QRadioButton>(&dialog, "radioButtonBinaryMode")->isChecked());
        QCOMPARE(w<QComboBox>(pPage, "comboBoxDevice")->currentData().toString(), QStringLiteral("lo"));
        QCOMPARE(w<QTextEdit>(pPage, "textEditFilterExpression")->toPlainText(), QStringLiteral("udp port 7"));
        // slotOk saves both the dialog's keys and the page's keys. BinaryMode then reads back as
        // true.
        dialog.slotOk();
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceType")), QStringLiteral("RawSocket"));
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("BinaryMode")), QStringLiteral("true"));
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("DeviceName")), QStringLiteral("lo"));
        QCOMPARE(readKey(projectFile(), g_strGroup, QStringLiteral("FilterExpression")), QStringLiteral("udp port 7"));
    }
};

// QTEST_MAIN creates the application object the widgets need. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestConfigureComDeviceRawSocket)
#include "tst_configurecomdevicerawsocket.moc"
