// Lists and tests the audio inputs, writes the values to the project file on Apply or OK only, and draws the
// plots with their newest data at a bounded rate.
#include "devicedialogs/configurecomdeviceaudio.h"
#include "ui_configurecomdeviceaudio.h"

#include "app/msgbox.h"
#include "app/settings.h"
#include "scene/configitem.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QDebug>
#include <QFileInfo>
#include <QMediaDevices>
#include <QScrollArea>
#include <QScrollBar>
#include <qcustomplot.h>

#include <algorithm>

// Fills the format combos and the device list before readSettings, because readSettings selects
// entries in them by value and by text. The redraw timer is also set up first, since readSettings
// rebuilds the plots and stops that timer.
ConfigureComDeviceAudio::ConfigureComDeviceAudio(const QString& strSettingsFile, const QString& strSettingsKey,
                                                 ConfigItem* pOwner)
    : ConfigureDialog(strSettingsFile, strSettingsKey, pOwner)
    , ui(new Ui::ConfigureComDeviceAudioClass)
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::ConfigureComDeviceAudio: m_strSettingsFile= ")
                              + m_strSettingsFile + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    m_dirProjectPath = QDir(QFileInfo(m_strSettingsFile).absolutePath());
    ui->setupUi(this);
    setWindowIcon(QIcon(QStringLiteral("images/Vorantis-64x64.png")));
    // Each entry shows its number as text and carries it as item data, which selectValue finds
    // with findData. writeSettings stores the text, and readSettings reads it back with toInt.
    for (const int iFrequency : {48000, 44100, 32000, 22050, 16000, 11025, 8000})
        ui->comboBoxFrequency->addItem(QString::number(iFrequency), iFrequency);
    for (const int iChannels : {1, 2, 4, 8, 16})
        ui->comboBoxChannels->addItem(QString::number(iChannels), iChannels);
    ui->comboBoxSampleSize->addItem(QStringLiteral("UInt8"), 8);
    ui->comboBoxSampleSize->addItem(QStringLiteral("Int16"), 16);
    ui->comboBoxSampleSize->addItem(QStringLiteral("Int32"), 32);
    fillAudioDevices();

    // Single shot: scheduleRedraw starts it at most once per wait, and flushPlots runs once when
    // it fires.
    m_redrawTimer.setSingleShot(true);
    connect(&m_redrawTimer, &QTimer::timeout, this, &ConfigureComDeviceAudio::flushPlots);
    readSettings();

    // Made last, so that the selections above do not run setAudioDevice.
    connect(ui->pushButtonApply, &QPushButton::clicked, this, &ConfigureComDeviceAudio::slotApply);
    connect(ui->pushButtonOk, &QPushButton::clicked, this, &ConfigureComDeviceAudio::slotOk);
    connect(ui->pushButtonCancel, &QPushButton::clicked, this, &ConfigureComDeviceAudio::slotCancel);
    connect(ui->pushButtonRescan, &QPushButton::clicked, this, &ConfigureComDeviceAudio::slotRescan);
    connect(ui->pushButtonTest, &QPushButton::clicked, this, &ConfigureComDeviceAudio::slotTest);
    connect(ui->comboBoxAudioDevice, &QComboBox::currentIndexChanged, this, &ConfigureComDeviceAudio::setAudioDevice);
    connect(ui->comboBoxChannels, &QComboBox::currentIndexChanged, this, &ConfigureComDeviceAudio::setChannels);
    // Plots that come into view are drawn with their newest data.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &ConfigureComDeviceAudio::scheduleRedraw);
    // Scrolling either plot area can bring plots into view that flushPlots skipped while they were
    // hidden; the redraw then draws those still marked stale.
    for (QScrollArea* pArea : {ui->scrollArea, ui->scrollArea_2})
        connect(pArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &ConfigureComDeviceAudio::scheduleRedraw);
}

ConfigureComDeviceAudio::~ConfigureComDeviceAudio()
{
    m_redrawTimer.stop();
    deletePlots();
    delete ui;
}

void ConfigureComDeviceAudio::fillAudioDevices()
{
    const QList<QAudioDevice> lInputs = QMediaDevices::audioInputs();
    for (int i = 0; i < lInputs.size(); ++i) {
        const QAudioDevice& input = lInputs.at(i);
        const QAudioFormat format = input.preferredFormat();
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio: audio input") << input.description()
                           << format.sampleRate() << format.channelCount() << format.sampleFormat();
        // The item data is the input's position in this scan's list, which writeSettings stores as
        // DeviceIndex. readSettings and setAudioDevice find the input by its description text
        // instead.
        ui->comboBoxAudioDevice->addItem(input.description(), i);
    }
}

void ConfigureComDeviceAudio::setName(const QString& strName)
{
    m_strName = strName;
    ui->lineEditAliasName->setText(strName);
}

// findData gives -1 when no entry carries the value, and index -1 leaves the combo with no
// selection. For example, a stored Frequency of 96000, which is not offered, shows an empty combo.
void ConfigureComDeviceAudio::selectValue(QComboBox* pComboBox, int iValue)
{
    pComboBox->setCurrentIndex(pComboBox->findData(iValue));
}

void ConfigureComDeviceAudio::selectText(QComboBox* pComboBox, const QString& strText)
{
    pComboBox->setCurrentIndex(pComboBox->findText(strText, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// Reads in two steps: the item key's group holds the title (the key itself by default) and the
// name of the group that holds the device values. Frequency, channel count and sample size go into
// the members as well as the combos, and the plots follow the members. So a combo change alters no
// plot until Apply writes and reads again, and a missing Channels key reads as 0 and leaves no
// plots.
void ConfigureComDeviceAudio::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::readSettings: m_strSettingsFile=") + m_strSettingsFile
                              + QStringLiteral(", m_strSettingsKey=") + m_strSettingsKey;
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strSettingsKey);
    const QString strTitle = settings.value(QStringLiteral("Title"), m_strSettingsKey).toString();
    const QString strItemName = settings.value(QStringLiteral("ItemName")).toString();
    settings.endGroup();
    setName(strTitle);
    setWindowTitle(strTitle);

    settings.beginGroup(strItemName);
    selectText(ui->comboBoxAudioDevice, settings.value(QStringLiteral("DeviceName")).toString());
    m_iFrequency = settings.value(QStringLiteral("Frequency")).toInt();
    selectValue(ui->comboBoxFrequency, m_iFrequency);
    m_iChannels = settings.value(QStringLiteral("Channels")).toInt();
    selectValue(ui->comboBoxChannels, m_iChannels);
    m_iSampleSize = settings.value(QStringLiteral("SampleSize")).toInt();
    selectValue(ui->comboBoxSampleSize, m_iSampleSize);
    ui->spinBoxFrequency->setValue(settings.value(QStringLiteral("ObservedFrequency"), 1000).toInt());
    settings.endGroup();
    // Built after the members are read, so the plot count is the stored channel count and the
    // spectrum axis follows the stored frequency.
    rebuildPlots();
}

// Frequency and Channels are stored as the combo text and SampleSize as its bit count;
// readSettings reads all three back with toInt.
void ConfigureComDeviceAudio::writeSettings(const QString& strSettingsFile, const QString& strSettingsKey)
{
    if (!strSettingsFile.isEmpty())
        m_strSettingsFile = strSettingsFile;
    if (!strSettingsKey.isEmpty())
        m_strSettingsKey = strSettingsKey;
    // Without a project file nothing is written.
    if (m_strSettingsFile.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::writeSettings: m_strSettingsFile is empty");
        return;
    }
    Settings settings(m_strSettingsFile);
    const QString strItemName = writeItemGroup(settings, ui->lineEditAliasName->text(), QStringLiteral("ComDevice"));
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::writeSettings: beginGroup =") << strItemName;
    settings.beginGroup(strItemName);
    settings.setValue(QStringLiteral("DeviceType"), QStringLiteral("Audio"));
    settings.setValue(QStringLiteral("DeviceIndex"), ui->comboBoxAudioDevice->currentData());
    settings.setValue(QStringLiteral("DeviceName"), ui->comboBoxAudioDevice->currentText());
    settings.setValue(QStringLiteral("Frequency"), ui->comboBoxFrequency->currentText());
    settings.setValue(QStringLiteral("Channels"), ui->comboBoxChannels->currentText());
    settings.setValue(QStringLiteral("SampleSize"), ui->comboBoxSampleSize->currentData().toInt());
    settings.setValue(QStringLiteral("ObservedFrequency"), ui->spinBoxFrequency->value());
    settings.endGroup();
}

// The pending lists are cleared first, because their entries point to the plots deleted below;
// deleting a plot widget also takes it out of its layout.
void ConfigureComDeviceAudio::deletePlots()
{
    m_lPendingTime.clear();
    m_lPendingSpectrum.clear();
    while (!m_lSpectrumPlots.isEmpty())
        delete m_lSpectrumPlots.takeLast();
    while (!m_lTimePlots.isEmpty())
        delete m_lTimePlots.takeLast();
}

QCustomPlot* ConfigureComDeviceAudio::newPlot(QLayout* pLayout, double dXUpper, double dYLower,
                                              const QString& strXLabel, int iChannel)
{
    auto* pPlot = new QCustomPlot();
    pPlot->setMinimumHeight(100);
    pPlot->xAxis->setRange(0, dXUpper);
    pPlot->xAxis->setLabel(strXLabel);
    pPlot->yAxis->setRange(dYLower, 1);
    pPlot->yAxis->setLabel(QStringLiteral("Channel %1").arg(iChannel));
    pPlot->addGraph();
    pLayout->addWidget(pPlot);
    return pPlot;
}

// Pairs each channel's time plot and spectrum with a pending entry at the same index, the channel
// number plotData uses. The time axis starts at 65536 samples until plotData sets it. The spectrum
// axis ends at 0.45 of the frequency, e.g. 21600 Hz at 48000 Hz.
void ConfigureComDeviceAudio::rebuildPlots()
{
    m_redrawTimer.stop();
    deletePlots();
    for (int i = 0; i < m_iChannels; ++i) {
        m_lTimePlots.append(newPlot(ui->verticalLayoutTime, 65536, -1, QStringLiteral("t [samples]"), i));
        m_lPendingTime.append(PendingPlot{m_lTimePlots.constLast(), {}, {}, false});
        m_lSpectrumPlots.append(newPlot(ui->verticalLayoutFrequency, m_iFrequency * 0.45, 0,
                                        QStringLiteral("f [Hz]"), i));
        m_lPendingSpectrum.append(PendingPlot{m_lSpectrumPlots.constLast(), {}, {}, false});
    }
}

// Copies the block into the channel's pending entry instead of drawing it, so a burst of blocks
// costs one draw per redraw interval. Modes other than 0 and 1 are ignored, and a negative count
// is taken as 0.
void ConfigureComDeviceAudio::plotData(int iMode, int iChannel, const double* pdData, int iCount)
{
    QList<PendingPlot>* plPending = iMode == 0 ? &m_lPendingTime : (iMode == 1 ? &m_lPendingSpectrum : nullptr);
    // A channel without plot: the object still decodes with a count that the dialog has not applied yet.
    if (!plPending || iChannel < 0 || iChannel >= plPending->size())
        return;
    const int iSize = std::max(iCount, 0);
    PendingPlot& rPending = (*plPending)[iChannel];
    rPending.vdX.resize(iSize);
    rPending.vdY.resize(iSize);
    double dMax = 0.0;
    // Spectrum x is the frequency times the pair index, divided by iSize - 1 in integer
    // arithmetic, widened to qint64 so the product cannot overflow. With 48000 Hz and 1025 values,
    // values 4 and 5 both get 48000 * 2 / 1024 = 93 (93.75 cut down).
    for (int i = 0; i < iSize; ++i) {
        // Spectrum: the two values of a line share its frequency. A single value has no spacing: x 0.
        if (iMode == 0)
            rPending.vdX[i] = i;
        else
            rPending.vdX[i] = iSize > 1 ? double((qint64(m_iFrequency) * (i / 2)) / (iSize - 1)) : 0.0;
        rPending.vdY[i] = pdData[i];
        dMax = std::max(dMax, pdData[i]);
    }
    // The time axis shows at most one second of samples. At 48000 Hz, 1024 values give 0 to 1024
    // and 96000 values give 0 to 48000; a frequency of 0 shows the whole block. The axis is set at
    // once, and only when it differs.
    if (iMode == 0) {
        const int iUpper = m_iFrequency > 0 ? std::min(m_iFrequency, iSize) : iSize;
        QCPAxis* pAxis = rPending.pPlot->xAxis;
        if (pAxis->range().upper != iUpper)
            pAxis->setRange(0, iUpper);
    } else if (dMax > 0.0) {
        // A silent spectrum stays 0 rather than becoming values that are not numbers.
        for (double& dValue : rPending.vdY)
            dValue /= dMax;
    }
    // Marked for the next flushPlots. The spectrum has been scaled so its peak is 1, the top of
    // its y axis, while time samples keep their values on the -1 to 1 axis.
    rPending.bDirty = true;
    scheduleRedraw();
}

// Blocks may come faster than plots can be drawn; a plot is drawn with its newest data at most every 50 ms.
void ConfigureComDeviceAudio::scheduleRedraw()
{
    // A running timer will already draw this data. Otherwise the wait is what remains of the
    // interval: 20 ms after the last redraw it waits 30 ms, and after 50 ms or more, or before any
    // redraw, it waits 0 ms.
    if (m_redrawTimer.isActive())
        return;
    const qint64 iSince = m_lastRedraw.isValid() ? m_lastRedraw.elapsed() : kRedrawIntervalMs;
    m_redrawTimer.start(int(std::max<qint64>(0, kRedrawIntervalMs - iSince)));
}

void ConfigureComDeviceAudio::flushPlots()
{
    // Stopped because flushPlots may also be called directly. Restarting m_lastRedraw makes the
    // next scheduleRedraw wait a full interval.
    m_redrawTimer.stop();
    m_lastRedraw.start();
    for (QList<PendingPlot>* plPending : {&m_lPendingTime, &m_lPendingSpectrum}) {
        for (PendingPlot& rPending : *plPending) {
            // Data reaches the graph even for a hidden plot, and setData is told the x values are
            // sorted, which holds because both modes produce rising x. bStale then keeps the draw
            // owed until the plot shows.
            if (rPending.bDirty) {
                rPending.bDirty = false;
                rPending.bStale = true;
                rPending.pPlot->graph(0)->setData(rPending.vdX, rPending.vdY, true);
            }
            // Only a plot that is shown and not scrolled out of its area is redrawn; the others
            // stay stale until a tab change or scroll schedules another pass.
            if (rPending.bStale && rPending.pPlot->isVisible() && !rPending.pPlot->visibleRegion().isEmpty()) {
                rPending.bStale = false;
                rPending.pPlot->replot(QCustomPlot::rpRefreshHint);
            }
        }
    }
}

// Takes the first input whose description equals the selected text and selects its preferred rate,
// channel count and sample size. A rate or count the combos do not offer clears that combo, and a
// sample format other than UInt8, Int16 or Int32, such as Float, gives 16 bits.
void ConfigureComDeviceAudio::setAudioDevice(int iIndex)
{
    Q_UNUSED(iIndex);
    const QString strDevice = ui->comboBoxAudioDevice->currentText();
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::setAudioDevice:") << strDevice;
    const QList<QAudioDevice> lInputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& input : lInputs) {
        if (input.description() != strDevice)
            continue;
        const QAudioFormat format = input.preferredFormat();
        selectValue(ui->comboBoxFrequency, format.sampleRate());
        selectValue(ui->comboBoxChannels, format.channelCount());
        int iSampleSize = 16;
        switch (format.sampleFormat()) {
        case QAudioFormat::UInt8:
            iSampleSize = 8;
            break;
        case QAudioFormat::Int16:
            break;
        case QAudioFormat::Int32:
            iSampleSize = 32;
            break;
        default:
            qDebug().noquote() << QStringLiteral("ConfigItemAudio::setAudioDevice: !QT5: sampleFormat=%1 is invalid!")
                                      .arg(int(format.sampleFormat()));
            break;
        }
        selectValue(ui->comboBoxSampleSize, iSampleSize);
        return;
    }
}

void ConfigureComDeviceAudio::setChannels(int iIndex)
{
    Q_UNUSED(iIndex);
    // The plots follow the channel count on Apply; nothing changes before.
    (void)ui->comboBoxChannels->currentData().toInt();
}

// Clearing the combo and adding the first input again emits currentIndexChanged, so setAudioDevice
// selects the first input's preferred format in place of the user's choice.
void ConfigureComDeviceAudio::slotRescan()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::slotRescan");
    ui->comboBoxAudioDevice->clear();
    fillAudioDevices();
}

// Builds the format from the combos, with 16 bits when no sample size is selected, and reports in
// a message box whether the input with that description supports it. When no input matches,
// nothing is shown.
void ConfigureComDeviceAudio::slotTest()
{
    qDebug().noquote() << QStringLiteral("ConfigureComDeviceAudio::slotTest");
    QAudioFormat format;
    format.setSampleRate(ui->comboBoxFrequency->currentData().toInt());
    format.setChannelCount(ui->comboBoxChannels->currentData().toInt());
    switch (ui->comboBoxSampleSize->currentData().toInt()) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    case 32:
        format.setSampleFormat(QAudioFormat::Int32);
        break;
    default:
        qDebug().noquote()
            << QStringLiteral("ConfigItemAudio::readSettings: !QT5: m_iSampleSize=%1 is invalid!").arg(m_iSampleSize);
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    }
    const QString strDevice = ui->comboBoxAudioDevice->currentText();
    const QList<QAudioDevice> lInputs = QMediaDevices::audioInputs();
    for (const QAudioDevice& input : lInputs) {
        if (input.description() != strDevice)
            continue;
        MsgBox::warning(this, strDevice,
                        input.isFormatSupported(format)
                            ? QStringLiteral("OK: This audio format IS supported by the device!")
                            : QStringLiteral("Error: This audio format IS NOT supported by the device!"),
                        QMessageBox::Ok);
        return;
    }
}

// The dialog writes first, then the object writes while isApplying is true, then both read the
// file back, which rebuilds the plots for the new channel count and frequency. 1 is the value of
// QDialog::Accepted.
void ConfigureComDeviceAudio::slotApply()
{
    m_bApplying = true;
    writeSettings(QString(), QString());
    if (m_pConfigItem)
        m_pConfigItem->writeSettings();
    m_bApplying = false;
    readSettings();
    if (m_pConfigItem)
        m_pConfigItem->readSettings();
    setResult(1);
}

void ConfigureComDeviceAudio::slotOk()
{
    slotApply();
    accept();
}

void ConfigureComDeviceAudio::slotCancel()
{
    reject();
}

// Escape and the window's close button come here as well: every way out but OK discards the edits.
void ConfigureComDeviceAudio::reject()
{
    // Reading the file back discards the widget edits and rebuilds the plots from the stored
    // values.
    readSettings();
    QDialog::reject();
    setResult(0);
}
