// The CAN interface picker lists every plugin's interfaces and, for "socketcan", the interfaces that the system
// reports as down; a listing that hangs is ended after its time-out with every program of its pipeline.

#include "devicetestsupport.h"
#include "modaldialogs.h"
#include "testfiles.h"

#include "app/settings.h"
#include "devicedialogs/configurecomdevicecan.h"
#include "devicedialogs/dialogchoosecandevice.h"

#include <QCanBus>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Tests DialogChooseCanDevice by putting a script named ip first on PATH, so the dialog reads
// prepared text instead of the system's listing. The tests check the parse of that text into name
// and channel pairs, the rows and details the constructor builds, preselection by a "/plugin/name"
// path, the OK and selection slots, the end of a hanging listing, and how ConfigureComDeviceCan
// takes an accepted row. init saves PATH and the static shell time-out, and cleanup restores both,
// so any test may change them. init skips the test when the CAN bus framework has no socketcan
// plugin.
QStringList rows(const QListWidget* pList)
{
    QStringList lRows;
    for (int i = 0; i < pList->count(); ++i)
        lRows.append(pList->item(i)->text());
    return lRows;
}

QListWidget* devices(const QDialog& dialog)
{
    // Found by object name, so renaming the widget in the form makes this return null.
    return dialog.findChild<QListWidget*>(QStringLiteral("listWidgetCanDevices"));
}

QListWidget* details(const QDialog& dialog)
{
    return dialog.findChild<QListWidget*>(QStringLiteral("listWidgetDetails"));
}

// What "ip address" prints for an interface, shortened to what the listing looks at.
const QByteArray g_baIpOutput = "1: lo: <LOOPBACK,UP,LOWER_UP> mtu 65536 qdisc noqueue state UNKNOWN\n"
                                "    link/loopback 00:00:00:00:00:00 brd 00:00:00:00:00:00\n"
                                "3: can0: <NOARP,ECHO> mtu 16 qdisc noop state DOWN group default qlen 10\n"
                                "    link/can\n"
                                "4: can1: <NOARP,UP,LOWER_UP,ECHO> mtu 16 qdisc pfifo_fast state UP qlen 10\n"
                                "5: vcan0: <NOARP,ECHO> mtu 72 qdisc noop state DOWN qlen 1000\n"
                                "6: can12: <NOARP,ECHO> mtu 16 qdisc noop state DOWN qlen 10\n"
                                "7: can7: <NOARP,ECHO> mtu 16 qdisc noop state DOWN qlen 10\n";

// Gone, or ended and waiting to be reaped by whoever adopted it.
bool processEnded(qint64 iPid)
{
    if (!processExists(iPid))
        return true;
    // The state letter follows the command name, which is in parentheses and may itself hold ')'
    // or spaces, so the search starts from the last ')'.
    const QByteArray baStat = readAll(QStringLiteral("/proc/%1/stat").arg(iPid));
    const qsizetype iEnd = baStat.lastIndexOf(')');
    // The letter is two bytes past the last ')', after one space, and 'Z' marks a zombie. A read
    // with no ')' at all also counts as ended.
    return iEnd < 0 || baStat.mid(iEnd + 2, 1) == "Z";
}

} // namespace

class TestDialogChooseCanDevice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void parseDownInterfaces_data();
    void parseDownInterfaces();
    void listsDownSocketCanInterfaces();
    void preselectsTheRowOfTheDeviceName();
    void pathDifferingInCaseSelectsNothing();
    void okWithoutRowRejects();
    void selectionWithoutRowDoesNothing();
    void hangingListingIsEnded();
    void pageTakesThePickedInterface();

private:
    // Puts a program "ip" with this body first on the search path of the listing's shell.
    void fakeIp(const QByteArray& baBody);

    // A new directory for each test that holds the script ip and any file a test writes, removed
    // in cleanup.
    std::unique_ptr<QTemporaryDir> m_pDir;
    // PATH as init found it. fakeIp prepends to this saved value, not to the current PATH, so a
    // second call in one test does not stack directories.
    QByteArray m_baOldPath;
    // The dialog's static shell time-out as init found it, restored in cleanup because
    // hangingListingIsEnded lowers it.
    int m_iOldTimeout = 0;
};

void TestDialogChooseCanDevice::init()
{
    m_pDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_pDir->isValid());
    m_baOldPath = qgetenv("PATH");
    m_iOldTimeout = DialogChooseCanDevice::s_iShellTimeoutMs;
    // Without this plugin the socketcan rows the tests expect cannot appear.
    if (!QCanBus::instance()->plugins().contains(QStringLiteral("socketcan")))
        QSKIP("the CAN bus framework has no socketcan plugin here");
}

void TestDialogChooseCanDevice::cleanup()
{
    // PATH is restored before the directory is deleted on the next line, so the search path never
    // names a removed directory.
    qputenv("PATH", m_baOldPath);
    DialogChooseCanDevice::s_iShellTimeoutMs = m_iOldTimeout;
    m_pDir.reset();
}

void TestDialogChooseCanDevice::fakeIp(const QByteArray& baBody)
{
    // An empty path from writeScript records a failure and returns before PATH is changed.
    QVERIFY(!writeScript(m_pDir->path(), QStringLiteral("ip"), baBody).isEmpty());
    // The directory goes first, so the shell finds this ip before any other. For example, /tmp/x
    // with a saved PATH of /usr/bin gives /tmp/x:/usr/bin.
    qputenv("PATH", m_pDir->path().toUtf8() + ':' + m_baOldPath);
}

void TestDialogChooseCanDevice::parseDownInterfaces_data()
{
    QTest::addColumn<QString>("strOutput");
    QTest::addColumn<QStringList>("lNames");
    QTest::addColumn<QList<int>>("lChannels");

    // Each row gives the text for parseDownInterfaces and the names and channels it must return,
    // in order.
    QTest::newRow("one down") << "3: can0: <NOARP,ECHO> mtu 16 qdisc noop state DOWN group default qlen 10"
                              << QStringList{"can0"} << QList<int>{0};
    // The channel is the single digit after "can", so can7 gives 7.
    QTest::newRow("channel from the digit") << "12: can7: <NOARP> mtu 16 state DOWN\n"
                                            << QStringList{"can7"} << QList<int>{7};
    // Each down line adds one pair, in text order: can0 then can3 gives channels 0 and 3.
    QTest::newRow("several") << "3: can0: x DOWN\n9: can3: y DOWN" << QStringList{"can0", "can3"} << QList<int>{0, 3};
    // Only a single digit after "can" is taken, so can10 is left out, like can12 in the listing.
    QTest::newRow("two digits are not counted") << "4: can10: <NOARP> state DOWN" << QStringList() << QList<int>();
    QTest::newRow("other names are not counted") << "5: vcan0: <NOARP> state DOWN" << QStringList() << QList<int>();
    QTest::newRow("up") << "6: can1: <UP> state UP" << QStringList() << QList<int>();
    // A line must begin with an index and a colon before the name.
    QTest::newRow("no index") << "can1: state DOWN" << QStringList() << QList<int>();
    // Indented lines are not taken, even when they name can0 and say DOWN.
    QTest::newRow("detail lines") << "    link/can\n    can0: DOWN" << QStringList() << QList<int>();
    QTest::newRow("empty") << QString() << QStringList() << QList<int>();
    // Control bytes and stray colons yield no pair.
    QTest::newRow("binary junk") << QString::fromLatin1("\x01\xff: can0\n::: DOWN") << QStringList() << QList<int>();
}

void TestDialogChooseCanDevice::parseDownInterfaces()
{
    QFETCH(QString, strOutput);
    QFETCH(QStringList, lNames);
    QFETCH(QList<int>, lChannels);

    // Names and channels are compared as two lists, which checks both their order and their
    // pairing.
    const QList<QPair<QString, int>> lDown = DialogChooseCanDevice::parseDownInterfaces(strOutput);
    QStringList lGotNames;
    QList<int> lGotChannels;
    for (const QPair<QString, int>& down : lDown) {
        lGotNames.append(down.first);
        lGotChannels.append(down.second);
    }
    QCOMPARE(lGotNames, lNames);
    QCOMPARE(lGotChannels, lChannels);
}

void TestDialogChooseCanDevice::listsDownSocketCanInterfaces()
{
    // The quoted heredoc marker stops the shell from expanding anything, so the script prints the
    // listing byte for byte.
    fakeIp("cat <<'EOF'\n" + g_baIpOutput + "EOF\n");
    // The listing runs inside the constructor. With an empty device name, no row is preselected.
    DialogChooseCanDevice dialog(QString(), nullptr);
    const QStringList lRows = rows(devices(dialog));
    // On failure, the message shows all rows joined by '|'.
    QVERIFY2(lRows.contains(QStringLiteral("socketcan, can0")), qPrintable(lRows.join(QLatin1Char('|'))));
    QVERIFY(lRows.contains(QStringLiteral("socketcan, can7")));
    // can1 is UP, can12 has two digits and vcan0 has another prefix, so none of them becomes a
    // socketcan row, though all three are in the listing.
    QVERIFY(!lRows.contains(QStringLiteral("socketcan, can1")));
    QVERIFY(!lRows.contains(QStringLiteral("socketcan, can12")));
    QVERIFY(!lRows.contains(QStringLiteral("socketcan, vcan0")));
    // Every plugin's own interfaces are listed too; their paths are "/plugin/name".
    QCOMPARE(dialog.m_lDevices.size(), lRows.size());
    // Each entry pairs a path with the device info whose plugin and name build it, e.g. socketcan
    // and can0 give "/socketcan/can0".
    for (const auto& entry : std::as_const(dialog.m_lDevices))
        QCOMPARE(entry.first, QStringLiteral("/%1/%2").arg(entry.second.plugin(), entry.second.name()));
    // With no current row, the details list stays empty.
    QCOMPARE(dialog.m_iCurrentRow, -1);
    QCOMPARE(details(dialog)->count(), 0);
}

void TestDialogChooseCanDevice::preselectsTheRowOfTheDeviceName()
{
    fakeIp("cat <<'EOF'\n" + g_baIpOutput + "EOF\n");
    // A device name equal to a row's path makes that row current in the constructor and fills the
    // details.
    DialogChooseCanDevice dialog(QStringLiteral("/socketcan/can7"), nullptr);
    QVERIFY(dialog.m_iCurrentRow >= 0);
    QCOMPARE(devices(dialog)->currentRow(), dialog.m_iCurrentRow);
    QVERIFY(devices(dialog)->item(dialog.m_iCurrentRow)->isSelected());
    // The details come from the device info. can7, taken from the listing, has no alias,
    // description or serial number, and CanFD is 0.
    QCOMPARE(rows(details(dialog)),
             QStringList({"Plugin: socketcan", "Name: can7", "Alias: ", "Description: ", "CanFD: 0", "SerialNumber: "}));
    QCOMPARE(dialog.m_strPlugin, QStringLiteral("socketcan"));
    QCOMPARE(dialog.m_strName, QStringLiteral("can7"));
    // The channel 7 comes from the digit parsed out of "can7".
    QCOMPARE(dialog.m_lDevices.at(dialog.m_iCurrentRow).second.channel(), 7);

    // OK with a current row accepts, where okWithoutRowRejects shows the reverse.
    dialog.slotButtonOk();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestDialogChooseCanDevice::pathDifferingInCaseSelectsNothing()
{
    fakeIp("cat <<'EOF'\n" + g_baIpOutput + "EOF\n");
    // Paths are compared case-sensitively, so "/SocketCan/can7" matches no "/socketcan/..." path.
    DialogChooseCanDevice dialog(QStringLiteral("/SocketCan/can7"), nullptr);
    QCOMPARE(dialog.m_iCurrentRow, -1);
    QCOMPARE(devices(dialog)->currentRow(), -1);
}

void TestDialogChooseCanDevice::okWithoutRowRejects()
{
    // The script prints nothing, so the listing adds no down interfaces.
    fakeIp("exit 0\n");
    DialogChooseCanDevice dialog(QStringLiteral("/socketcan/can0"), nullptr);
    // Unlike the serial-port picker, this dialog rejects OK when there is no current row.
    dialog.slotButtonOk();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.m_strPlugin.isEmpty());
}

void TestDialogChooseCanDevice::selectionWithoutRowDoesNothing()
{
    fakeIp("exit 0\n");
    DialogChooseCanDevice dialog(QString(), nullptr);
    // The call with no argument, -1 and m_lDevices.size() all name no row, and none of them fills
    // the details or the chosen name.
    dialog.slotDeviceSelected();
    dialog.slotDeviceSelected(-1);
    dialog.slotDeviceSelected(dialog.m_lDevices.size());
    QCOMPARE(details(dialog)->count(), 0);
    QVERIFY(dialog.m_strName.isEmpty());
}

void TestDialogChooseCanDevice::hangingListingIsEnded()
{
    const QString strPidFile = m_pDir->filePath(QStringLiteral("ip.pid"));
    // The script writes the shell's pid and then execs sleep, which keeps that pid. The pid in the
    // file is therefore the sleeping process the dialog must end.
    fakeIp("echo $$ > '" + strPidFile.toUtf8() + "'\nexec sleep 120\n");
    // Half a second, restored in cleanup.
    DialogChooseCanDevice::s_iShellTimeoutMs = 500;
    QElapsedTimer timer;
    timer.start();
    DialogChooseCanDevice dialog(QStringLiteral("/socketcan/can0"), nullptr);
    // The sleep lasts 120 s, so returning well within that shows the constructor gave up after its
    // time-out instead of waiting.
    QVERIFY2(timer.elapsed() < 60000, "the picker waited for the hanging listing");
    // The listing was cut off, so no down interface from it becomes a row.
    QVERIFY(!rows(devices(dialog)).contains(QStringLiteral("socketcan, can0")));

    bool bOk = false;
    // The script writes the pid file before the exec, so the file exists once the dialog is built.
    // A pid that does not parse fails the test.
    const qint64 iPid = readAll(strPidFile).trimmed().toLongLong(&bOk);
    QVERIFY(bOk);
    // The ended process may wait for its adopting parent to reap it, so a zombie counts as ended;
    // up to 20 s is allowed.
    QTRY_VERIFY_WITH_TIMEOUT(processEnded(iPid), 20000);
}

void TestDialogChooseCanDevice::pageTakesThePickedInterface()
{
    fakeIp("cat <<'EOF'\n" + g_baIpOutput + "EOF\n");
    const QString strFile = m_pDir->filePath(QStringLiteral("bench.vop"));
    // The page is built on group ConfigItem1 of this file, which holds only ItemName.
    writeGroup(strFile, QStringLiteral("ConfigItem1"), {{QStringLiteral("ItemName"), QStringLiteral("ComDevice1")}});
    ConfigureComDeviceCan page(nullptr, strFile, QStringLiteral("ConfigItem1"), QString(), nullptr);
    auto* pName = page.findChild<QLineEdit*>(QStringLiteral("lineEditDeviceName"));
    auto* pButton = page.findChild<QPushButton*>(QStringLiteral("pushButtonDeviceName"));
    QVERIFY(pName && pButton);
    // A different starting value shows that the page overwrites the field when the picker accepts.
    pName->setText(QStringLiteral("/virtualcan/old"));

    // answerNextModal acts on the next DialogChooseCanDevice shown modally, so it is set before
    // the click that opens the picker.
    answerNextModal<DialogChooseCanDevice>([](DialogChooseCanDevice* pDialog) {
        const QList<QListWidgetItem*> lFound =
            devices(*pDialog)->findItems(QStringLiteral("socketcan, can0"), Qt::MatchExactly);
        // The scripted listing gives exactly one row for can0.
        QCOMPARE(lFound.size(), 1);
        devices(*pDialog)->setCurrentItem(lFound.first());
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"))->click();
    });
    // Opens the picker. The field takes the accepted row's "/plugin/name" path.
    pButton->click();
    QCOMPARE(pName->text(), QStringLiteral("/socketcan/can0"));

    // Cancel after choosing another row must leave the field as it was.
    answerNextModal<DialogChooseCanDevice>([](DialogChooseCanDevice* pDialog) {
        devices(*pDialog)->setCurrentRow(0);
        pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonCancel"))->click();
    });
    pButton->click();
    QCOMPARE(pName->text(), QStringLiteral("/socketcan/can0"));
}

QTEST_MAIN(TestDialogChooseCanDevice)
#include "tst_dialogchoosecandevice.moc"
