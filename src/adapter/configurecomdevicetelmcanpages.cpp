// The adapter dialog's device pages: the variant chosen, and the connection pages (USB, serial) that variant
// gets, laid into the form.
#include "adapter/configurecomdevicetelmcan.h"

#include "ui_configurecomdevicetelmcan.h"

#include "devicedialogs/configurecomdevicers232.h"
#include "devicedialogs/configurecomdeviceusb.h"
#include "devices/devicetype.h"

#include <QDebug>
#include <QLabel>
#include <QVBoxLayout>

#include <utility>

namespace {

constexpr quint16 g_uVendorId = 0x4711;
constexpr quint16 g_uProductVarkett = 0x0815;
constexpr quint16 g_uProductTelmCanV1 = 0x0816;

// Puts a device page into its container, top-aligned; the form leaves the containers without a layout.
void placePage(QWidget* pContainer, QWidget* pPage)
{
    auto* pLayout = qobject_cast<QVBoxLayout*>(pContainer->layout());
    if (!pLayout) {
        pLayout = new QVBoxLayout(pContainer);
        pLayout->setContentsMargins(0, 0, 0, 0);
        pLayout->addStretch();
    }
    pLayout->insertWidget(pLayout->count() - 1, pPage);
}

} // namespace

// ---- device type

int ConfigureComDeviceTelmCan::deviceTypeOfSelector() const
{
    switch (ui->comboBoxDeviceType->currentIndex()) {
    case 1:
        return DT_VARKETT;
    case 2:
        return DT_TELMCAN_V1;
    case 3:
        return DT_TELMCAN_V2;
    default:
        return DT_INVALID;
    }
}

void ConfigureComDeviceTelmCan::slotChangeDeviceType(QString strDeviceType)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotChangeDeviceType:") << strDeviceType;
    QWidget* pCurrent = ui->toolBox->currentWidget();
    if (strDeviceType == QLatin1String("Varkett"))
        fitToDeviceType(DT_VARKETT);
    else if (strDeviceType == QLatin1String("telmCanV1"))
        fitToDeviceType(DT_TELMCAN_V1);
    else if (strDeviceType == QLatin1String("telmCanV2"))
        fitToDeviceType(DT_TELMCAN_V2);
    else if (strDeviceType == QLatin1String("unknown"))
        fitToDeviceType(DT_INVALID);
    if (ui->toolBox->indexOf(pCurrent) >= 0)
        ui->toolBox->setCurrentWidget(pCurrent);
}

void ConfigureComDeviceTelmCan::slotChangeDeviceType(int iDeviceType)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceTelmCan::slotChangeDeviceType:") << iDeviceType;
    QWidget* pCurrent = ui->toolBox->currentWidget();
    const int iType = (iDeviceType == DT_VARKETT || iDeviceType == DT_TELMCAN_V1 || iDeviceType == DT_TELMCAN_V2)
                          ? iDeviceType
                          : int(DT_INVALID);
    fitToDeviceType(iType);
    if (m_bFirstOpening) {
        m_bFirstOpening = false;
        ui->toolBox->setCurrentIndex(0);
    } else if (ui->toolBox->indexOf(pCurrent) >= 0) {
        ui->toolBox->setCurrentWidget(pCurrent);
    }
}

ConfigureComDeviceRs232* ConfigureComDeviceTelmCan::makeSerialPage(const QString& strSuffix, QWidget* pContainer,
                                                                   int iMode)
{
    auto* pPage = new ConfigureComDeviceRs232(m_strSettingsFile, m_strSettingsKey, strSuffix, pContainer);
    pPage->setMode(iMode);
    // The mode decides whether the rate is typed or chosen from the list: read again in the final layout.
    pPage->readSettings();
    placePage(pContainer, pPage);
    return pPage;
}

// Both forms of the change end here, so a variant always gets the same pages in the same layout.
void ConfigureComDeviceTelmCan::fitToDeviceType(int iDeviceType)
{
    // The selector follows the number form too; its own change signal must not run the change again.
    const int iEntry = iDeviceType == DT_VARKETT ? 1
                       : iDeviceType == DT_TELMCAN_V1 ? 2
                       : iDeviceType == DT_TELMCAN_V2 ? 3
                                                      : 0;
    {
        const QSignalBlocker blocker(ui->comboBoxDeviceType);
        ui->comboBoxDeviceType->setCurrentIndex(iEntry);
    }
    showPrompt(iDeviceType == DT_INVALID);
    if (iDeviceType == DT_INVALID)
        return;
    refreshPanels();
    const bool bUsb = iDeviceType == DT_VARKETT || iDeviceType == DT_TELMCAN_V1;
    if (bUsb) {
        if (!m_pConfigureComDeviceUsb) {
            m_pConfigureComDeviceUsb = new ConfigureComDeviceUsb(m_strSettingsFile, m_strSettingsKey,
                                                                 ui->widgetSelectDevice);
            placePage(ui->widgetSelectDevice, m_pConfigureComDeviceUsb);
        }
        m_pConfigureComDeviceUsb->setDeviceFilter(
            g_uVendorId, iDeviceType == DT_VARKETT ? g_uProductVarkett : g_uProductTelmCanV1, 0);
    } else if (!m_pConfigureComDeviceRs232) {
        // telmCanV2 reaches the host over a plain serial port: the device-dialog page, keys without suffix.
        m_pConfigureComDeviceRs232 = makeSerialPage(QString(), ui->widgetSelectDevice, 2);
    }
    // Only the page of the variant's own host link shows; a page made for another variant stays hidden.
    if (m_pConfigureComDeviceUsb)
        m_pConfigureComDeviceUsb->setVisible(bUsb);
    if (m_pConfigureComDeviceRs232)
        m_pConfigureComDeviceRs232->setVisible(!bUsb);
    if (iDeviceType == DT_VARKETT)
        return;
    if (!m_pConfigureComDeviceRs232_1)
        m_pConfigureComDeviceRs232_1 = makeSerialPage(QStringLiteral("-RS232_1"), ui->widgetRs232_1, 1);
    if (iDeviceType == DT_TELMCAN_V1 && !m_pConfigureComDeviceRs232_2)
        m_pConfigureComDeviceRs232_2 = makeSerialPage(QStringLiteral("-RS232_2"), ui->widgetRs232_2, 1);
    // telmCanV2 has one serial channel: its tab "2" would show an empty page with a Set button.
    const int iTab2 = ui->tabWidget_3->indexOf(ui->tabRs232_2);
    ui->tabWidget_3->setTabEnabled(iTab2, iDeviceType == DT_TELMCAN_V1);
    if (iDeviceType != DT_TELMCAN_V1 && ui->tabWidget_3->currentIndex() == iTab2)
        ui->tabWidget_3->setCurrentWidget(ui->tabRs232_1);
}

// One prompt at most, shown only while the variant is unknown.
void ConfigureComDeviceTelmCan::showPrompt(bool bShow)
{
    if (bShow && !m_pPromptPage) {
        auto* pLabel = new QLabel(QStringLiteral("Please select a device type"));
        pLabel->setAlignment(Qt::AlignCenter);
        m_pPromptPage = pLabel;
        ui->toolBox->insertItem(0, m_pPromptPage, QStringLiteral("Select Device"));
    } else if (!bShow && m_pPromptPage) {
        ui->toolBox->removeItem(ui->toolBox->indexOf(m_pPromptPage));
        delete std::exchange(m_pPromptPage, nullptr);
    }
}

void ConfigureComDeviceTelmCan::refreshPanels()
{
    slotShowFBlocks();
    slotShowGpioConfiguration();
    slotShowGpioStates(true);
    slotShowLeds();
}
