// Gathers the plugins' interfaces and the down CAN interfaces "ip address" lists, with a time limit, and
// hands back the chosen plugin and interface.
#include "devicedialogs/dialogchoosecandevice.h"

#include "ui_dialogchoosecandevice.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QDebug>
#include <QIcon>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <unistd.h>

namespace {

// Descriptions of interfaces that no plugin reported can only be made through the bus device's factory.
class CanDeviceInfoFactory : public QCanBusDevice
{
public:
    using QCanBusDevice::createDeviceInfo;
};

// The plugin comes first, then each non-empty name, alias and description, then "CanFD" and the
// serial number when present. A down interface gives "socketcan, can0".
QString rowText(const QCanBusDeviceInfo& info)
{
    QString strRow = info.plugin();
    for (const QString& strPart : {info.name(), info.alias(), info.description()}) {
        if (!strPart.isEmpty())
            strRow += QStringLiteral(", ") + strPart;
    }
    if (info.hasFlexibleDataRate())
        strRow += QStringLiteral(", CanFD");
    if (!info.serialNumber().isEmpty())
        strRow += QStringLiteral(", ") + info.serialNumber();
    return strRow;
}

} // namespace

// The list is connected before any row is preselected, so the preselection below already fills the
// details through slotDeviceSelected.
DialogChooseCanDevice::DialogChooseCanDevice(const QString& strDevice, QWidget* pParent)
    : QDialog(pParent)
    , ui(new Ui::DialogChooseCanDeviceClass)
{
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    connect(ui->listWidgetCanDevices, &QListWidget::currentRowChanged, this,
            &DialogChooseCanDevice::slotDeviceSelected);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &DialogChooseCanDevice::slotButtonOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &DialogChooseCanDevice::slotButtonCancel);

    // Each plugin is asked for its interfaces. A plugin that reports none adds no rows.
    const QStringList lPlugins = QCanBus::instance()->plugins();
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice: lPlugins =") << lPlugins;
    for (const QString& strPlugin : lPlugins) {
        QList<QCanBusDeviceInfo> lInfos = QCanBus::instance()->availableDevices(strPlugin);
        // Only "socketcan" is extended with down interfaces. Those entries are appended after the
        // interfaces that the plugin reports.
        if (strPlugin == QLatin1String("socketcan"))
            lInfos += downInterfaces(strPlugin);
        for (const QCanBusDeviceInfo& info : std::as_const(lInfos)) {
            qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice: Plugin =") << strPlugin
                               << QStringLiteral("device:") << info.name();
            // Each entry is keyed by its path, such as "/socketcan/can0", which is the form the
            // page passes in as strDevice.
            m_lDevices.append(qMakePair(QStringLiteral("/%1/%2").arg(strPlugin, info.name()), info));
        }
    }
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice: m_lDevices.size() =")
                       << m_lDevices.size();

    // Rows are added in the order of m_lDevices, so row i and entry i always match.
    for (int i = 0; i < m_lDevices.size(); ++i) {
        ui->listWidgetCanDevices->addItem(rowText(m_lDevices.at(i).second));
        // The match is exact. If several entries have the same path, the last one is preselected.
        if (strDevice == m_lDevices.at(i).first)
            m_iCurrentRow = i;
    }
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice: m_iCurrentRow =")
                       << m_iCurrentRow;
    // With no match, no row is current and the details list stays empty.
    if (m_iCurrentRow != -1) {
        ui->listWidgetCanDevices->setCurrentRow(m_iCurrentRow);
        ui->listWidgetCanDevices->item(m_iCurrentRow)->setSelected(true);
    }
}

DialogChooseCanDevice::~DialogChooseCanDevice()
{
    delete ui;
}

// Each down interface becomes a description carrying only its name and channel number. Alias,
// description and serial number are empty, and both flags are false.
QList<QCanBusDeviceInfo> DialogChooseCanDevice::downInterfaces(const QString& strPlugin)
{
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice: found socketcan plugin");
    QList<QCanBusDeviceInfo> lInfos;
    const QList<QPair<QString, int>> lDown = parseDownInterfaces(listDownInterfaces());
    for (const QPair<QString, int>& down : lDown) {
        lInfos.append(CanDeviceInfoFactory::createDeviceInfo(strPlugin, down.first, QString(), QString(), QString(),
                                                             down.second, false, false));
    }
    return lInfos;
}

// Runs the listing in a shell of its own process group, so that a listing that hangs is ended with every
// program of its pipeline, not only the shell.
QString DialogChooseCanDevice::listDownInterfaces()
{
    // The listing runs as a script passed on the standard input of "sh".
    QProcess process;
    process.setProgram(QStringLiteral("sh"));
    // The modifier runs in the child before the shell starts, so the shell leads a new group whose
    // id is its own process id.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
    process.start(QIODevice::ReadWrite);
    process.write("ip address | grep ': can[0-9]: .*DOWN'");
    // Closing the input ends the script, so the shell exits once the pipeline is done.
    process.closeWriteChannel();
    // waitForFinished also returns false when the process is no longer running. The state check
    // keeps the kill for a listing that is still running.
    if (!process.waitForFinished(s_iShellTimeoutMs) && process.state() != QProcess::NotRunning) {
        qWarning().noquote() << QStringLiteral("DialogChooseCanDevice::listDownInterfaces: no answer within")
                             << s_iShellTimeoutMs << QStringLiteral("ms, the listing is ended");
        // A negative id sends the signal to the whole group, which covers the shell and both
        // programs of the pipeline.
        if (process.processId() > 0)
            ::kill(-pid_t(process.processId()), SIGKILL);
    }
    // Only output that arrived before the end or the kill is returned. A failed or killed listing
    // may give an empty string.
    const QString strOutput = QString::fromUtf8(process.readAllStandardOutput());
    process.close();
    return strOutput;
}

QList<QPair<QString, int>> DialogChooseCanDevice::parseDownInterfaces(const QString& strOutput)
{
    // The regex keeps a line such as "3: can0: <NOARP,ECHO> mtu 16 state DOWN" as ("can0", 0).
    // "can12" does not match, because a single digit must be followed by ":".
    static const QRegularExpression reLine(QStringLiteral("^\\s*[0-9]+: (can([0-9])): .*DOWN"));
    // Splitting also yields empty pieces, such as after the final newline. These match nothing and
    // are dropped.
    const QStringList lLines = strOutput.split(QLatin1Char('\n'));
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::DialogChooseCanDevice:") << lLines;
    QList<QPair<QString, int>> lDown;
    for (const QString& strLine : lLines) {
        const QRegularExpressionMatch match = reLine.match(strLine);
        if (match.hasMatch())
            lDown.append(qMakePair(match.captured(1), match.captured(2).toInt()));
    }
    return lDown;
}

// The default argument -1 falls back to the preselected row. A list without any current row ends
// in the range check below.
void DialogChooseCanDevice::slotDeviceSelected(int iRow)
{
    if (iRow == -1)
        iRow = m_iCurrentRow;
    // No row to show: called without one while none was preselected, or the list lost its current row.
    if (iRow < 0 || iRow >= m_lDevices.size())
        return;
    // The row is already current when the list reports it, so this call does not report it again.
    ui->listWidgetCanDevices->setCurrentRow(iRow);
    ui->listWidgetCanDevices->item(iRow)->setSelected(true);
    ui->listWidgetDetails->clear();
    qDebug().noquote() << QStringLiteral("DialogChooseCanDevice::slotDeviceSelected: iRow=") << iRow;
    // The result members follow the highlighted row even before OK. Cancel returns Rejected, but
    // the members keep the last highlighted row.
    takeResult(iRow);

    ui->listWidgetDetails->addItem(QStringLiteral("Plugin: %1").arg(m_strPlugin));
    ui->listWidgetDetails->addItem(QStringLiteral("Name: %1").arg(m_strName));
    ui->listWidgetDetails->addItem(QStringLiteral("Alias: %1").arg(m_strAlias));
    ui->listWidgetDetails->addItem(QStringLiteral("Description: %1").arg(m_strDescription));
    ui->listWidgetDetails->addItem(QStringLiteral("CanFD: %1").arg(m_bCanFd ? 1 : 0));
    ui->listWidgetDetails->addItem(QStringLiteral("SerialNumber: %1").arg(m_strSerialNumber));
}

// The members are copied from the stored description, which is why the row must be within the
// range of m_lDevices.
void DialogChooseCanDevice::takeResult(int iRow)
{
    const QCanBusDeviceInfo& info = m_lDevices.at(iRow).second;
    m_strPlugin = info.plugin();
    m_strName = info.name();
    m_strAlias = info.alias();
    m_strDescription = info.description();
    m_bCanFd = info.hasFlexibleDataRate();
    m_strSerialNumber = info.serialNumber();
}

// Without a current row the dialog is rejected, so that the page keeps its device name.
void DialogChooseCanDevice::slotButtonOk()
{
    // The row is read again at OK, so the result is the row that is current at that moment, even
    // if it was never shown in the details.
    const int iRow = ui->listWidgetCanDevices->currentRow();
    if (iRow < 0 || iRow >= m_lDevices.size()) {
        done(QDialog::Rejected);
        return;
    }
    takeResult(iRow);
    done(QDialog::Accepted);
}

void DialogChooseCanDevice::slotButtonCancel()
{
    // The result members are left as they are, so callers should use them only after Accepted.
    done(QDialog::Rejected);
}
