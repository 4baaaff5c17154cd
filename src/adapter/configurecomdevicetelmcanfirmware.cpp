// The adapter dialog's firmware tab: choosing a HEX file, flashing it with progress and stop, switching between
// boot loader and application, reading the installed version.
#include "adapter/configurecomdevicetelmcan.h"

#include "ui_configurecomdevicetelmcan.h"

#include "adapter/configitemtelmcan.h"
#include "app/msgbox.h"

#include <QDebug>
#include <QFileDialog>

namespace {

const QString g_strBootloaderSerial = QStringLiteral("0000000000000");

// The firmware file last chosen in any adapter dialog of the process.
QString& rememberedFirmwareFile()
{
    static QString s_strFile;
    return s_strFile;
}

} // namespace

// ---- firmware tab

void ConfigureComDeviceTelmCan::setFlashingButtons(bool bFlashing)
{
    ui->pushButtonOk->setEnabled(!bFlashing);
    ui->pushButtonCancel->setEnabled(!bFlashing);
    ui->pushButtonFlash->setEnabled(!bFlashing);
    ui->pushButtonStopFlashing->setEnabled(bFlashing);
    // A new run, or none: nothing is awaited from the adapter yet.
    ui->labelFlashAnswer->hide();
}

void ConfigureComDeviceTelmCan::slotFlashClearFile()
{
    ui->lineEditFlashFile->clear();
}

void ConfigureComDeviceTelmCan::slotFlashShowFileVersion(QString strVersion)
{
    ui->lineEditFileVersion->setText(strVersion);
}

void ConfigureComDeviceTelmCan::slotFlashProgress(int iPercent)
{
    ui->progressBarFlashing->setValue(iPercent);
}

void ConfigureComDeviceTelmCan::slotFlashFinished()
{
    ui->progressBarFlashing->setValue(100);
    setFlashingButtons(false);
}

// The run ended unfinished (the device stopped): back to idle, the bar keeps what was confirmed.
void ConfigureComDeviceTelmCan::slotFlashStopped()
{
    setFlashingButtons(false);
}

void ConfigureComDeviceTelmCan::slotFlashNotAnswering(qint64 iMsSinceAnswer)
{
    ui->labelFlashAnswer->setText(QStringLiteral("The adapter is not answering: no answer for %1 s. The chunk is sent "
                                                 "again until it answers; press \"Stop Flashing\" to give up.")
                                      .arg((iMsSinceAnswer + 500) / 1000));
    ui->labelFlashAnswer->show();
}

void ConfigureComDeviceTelmCan::slotFlashAnswered()
{
    ui->labelFlashAnswer->hide();
}

// A cancelled chooser changes nothing: the file shown and the image held stay.
void ConfigureComDeviceTelmCan::slotFlashOpenFile()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    const QString strFile = QFileDialog::getOpenFileName(this, QStringLiteral("Open Firmware File"),
                                                         rememberedFirmwareFile(), QStringLiteral("Hex files (*.hex)"));
    if (strFile.isEmpty())
        return;
    rememberedFirmwareFile() = strFile;
    ui->progressBarFlashing->setValue(0);
    ui->lineEditFileVersion->clear();
    ui->lineEditFlashFile->setText(strFile);
    if (!pAdapter->slotLoadFile(strFile) && !pAdapter->flashRefusalShown())
        MsgBox::warning(this, QStringLiteral("Open Firmware File"), pAdapter->flashRefusal());
}

// The buttons show a run only when the object has started one; otherwise the user learns why not.
void ConfigureComDeviceTelmCan::slotFlashStart()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->progressBarFlashing->setValue(0);
    if (pAdapter->m_bSimulationStarted) {
        MsgBox::warning(this, QStringLiteral("Flash File"),
                        QStringLiteral("The project is started. Stop it before flashing the adapter."));
        return;
    }
    // The image is read from the file named now, so what is flashed is what the tab shows.
    const QString strFile = ui->lineEditFlashFile->text();
    const QString strReplacement = ui->lineEditReplace->text();
    if (!pAdapter->isFlashing() && !strFile.isEmpty() && !pAdapter->slotLoadFile(strFile)) {
        if (!pAdapter->flashRefusalShown())
            MsgBox::warning(this, QStringLiteral("Flash File"), pAdapter->flashRefusal());
        return;
    }
    if (pAdapter->slotFlashFile(strReplacement)) {
        setFlashingButtons(true);
        return;
    }
    MsgBox::warning(this, QStringLiteral("Flash File"), pAdapter->flashRefusal());
}

void ConfigureComDeviceTelmCan::slotFlashStop()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    pAdapter->slotStopFlashing();
    setFlashingButtons(false);
}

void ConfigureComDeviceTelmCan::slotToggleApp()
{
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->slotToggleApp();
}

void ConfigureComDeviceTelmCan::slotReconnect()
{
    if (ConfigItemTelmCan* pAdapter = adapter())
        pAdapter->slotReconnect(g_strBootloaderSerial);
}

void ConfigureComDeviceTelmCan::slotGetVersionClicked()
{
    ConfigItemTelmCan* pAdapter = adapter();
    if (!pAdapter)
        return;
    ui->lineEditFound->clear();
    ui->lineEditInstalledVersion->clear();
    const QString strVersion = pAdapter->getInstalledFirmwareVersion();
    if (strVersion.isEmpty())
        MsgBox::information(this, QStringLiteral("Get Version"),
                            QStringLiteral("Received an empty string.\nPlease check the hardware connection\nand the "
                                           "connection button."));
    else
        ui->lineEditInstalledVersion->setText(strVersion);
    ui->lineEditFound->setText(pAdapter->getInstalledSerialNumber());
}
