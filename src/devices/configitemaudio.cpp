// The audio object's settings, tool bar and window, and the analysis of each received block into messages.
#include "devices/configitemaudio.h"

#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/settings.h"
#include "devicedialogs/configurecomdeviceaudio.h"

#include <QAudioDevice>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsSceneMouseEvent>
#include <QIcon>
#include <QMediaDevices>
#include <QToolBar>
#include <QUrl>

// The object comes up with its stored settings and is then forced to decode as one channel of 8
// bits; frequency and observed frequency keep the values readSettings() read.
ConfigItemAudio::ConfigItemAudio(ConfigScene* pScene, QList<ConfigItem*>* plItems, const QString& strSettingsFile,
                                 const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
{
    m_eItemType = IT_AUDIO;
    m_strDefaultPicture = QStringLiteral("./images/audio-card.png");
    setPixmap(m_strDefaultPicture);
    readSettings();
    // A generated group name is used only when readSettings() left the title empty, so a stored
    // title always wins.
    if (m_strTitle.isEmpty())
        m_strTitle = getNextUnusedGroup(m_strSettingsFile, QStringLiteral("AudioObject"));
    // The tool bar takes m_strTitle as its title, so it is built only after the title is settled.
    buildToolBar();
    setScale(0.75);
    // Until the next read (every connect reads first), blocks decode as one channel of 8 bits.
    m_iChannels = 1;
    m_iSampleSize = 8;
    // Channels and sample size have changed since readSettings() applied the format, so the
    // analyzer is set again.
    applyFormat();
    // The audio back end is set up here, in the GUI thread, before a device thread asks it for its inputs.
    QMediaDevices::audioInputs();
}

ConfigItemAudio::~ConfigItemAudio()
{
    // m_pConfigureDialog points at the same dialog (slotConfigure sets both), so it is cleared
    // before that dialog is deleted.
    m_pConfigureDialog = nullptr;
    delete m_pConfigureComDeviceAudio;
    m_pConfigureComDeviceAudio = nullptr;
    // The main window holds the tool bar; it belongs to this object all the same.
    delete m_pToolBar;
    m_pToolBar = nullptr;
}

void ConfigItemAudio::buildToolBar()
{
    m_pToolBar = new QToolBar(m_strTitle, this);
    QAction* pConfigure = m_pToolBar->addAction(
        QIcon(createOverlayIcon(QStringLiteral("./images/configure.png"), m_strPicture)),
        QStringLiteral("Configure AudioDevice"));
    connect(pConfigure, &QAction::triggered, this, &ConfigItemAudio::slotConfigure);
    m_pToolBar->addSeparator();
    QAction* pHelp = m_pToolBar->addAction(QIcon(createOverlayIcon(QStringLiteral("./images/help.png"), m_strPicture)),
                                           QStringLiteral("AudioDevice Help"));
    connect(pHelp, &QAction::triggered, this, &ConfigItemAudio::slotHelp);
    m_pToolBar->hide();
    // Without a project or main window the tool bar stays unattached and hidden; the destructor
    // deletes it either way.
    if (m_pProject && m_pProject->m_pMainWindow)
        m_pProject->m_pMainWindow->addToolBar(m_pToolBar);
}

void ConfigItemAudio::applyFormat()
{
    // Pushes all four format values into the analyzer together; processMessage() decodes every
    // block with whatever was pushed last.
    m_analyzer.setFormat(m_iFrequency, m_iChannels, m_iSampleSize, m_iObservedFrequency);
}

void ConfigItemAudio::setFileName(const QString& strSettingsFile)
{
    ConfigItem::setFileName(strSettingsFile);
    if (m_pConfigureComDeviceAudio)
        m_pConfigureComDeviceAudio->setFileName(strSettingsFile);
}

void ConfigItemAudio::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::readSettings: m_strItemName:") << m_strItemName;
    // While the device runs, nothing is reread and the analyzer keeps its format, so blocks
    // arriving meanwhile decode as before.
    if (m_bDeviceStarted) {
        qDebug().noquote() << QStringLiteral("ConfigItemAudio::readSettings: device already started:") << m_strItemName;
        return;
    }
    ConfigItem::readSettings();
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    // A missing key gives 0 for frequency, channels and sample size, but 1000 for the observed
    // frequency.
    m_iFrequency = settings.value(QStringLiteral("Frequency"), 0).toInt();
    m_iChannels = settings.value(QStringLiteral("Channels"), 0).toInt();
    m_iSampleSize = settings.value(QStringLiteral("SampleSize"), 0).toInt();
    m_iObservedFrequency = settings.value(QStringLiteral("ObservedFrequency"), 1000).toInt();
    settings.endGroup();
    applyFormat();
}

// What the dialog shows is written only while its Apply or OK runs; at any other write (a save, a move on the
// scene) the device keys keep what was confirmed.
void ConfigItemAudio::writeSettings()
{
    const bool bApplying = m_pConfigureComDeviceAudio && m_pConfigureComDeviceAudio->isApplying();
    if (bApplying && m_strItemName.isEmpty()) {
        // The dialog has just named the object group; the object takes that name instead of making another.
        Settings settings(m_strSettingsFile);
        m_strItemName = settings.value(m_strSettingsKey + QStringLiteral("/ItemName")).toString();
    }
    ConfigItem::writeSettings();
    // The dialog's device keys are written after the base class's keys, and only during Apply or
    // OK.
    if (bApplying)
        m_pConfigureComDeviceAudio->writeSettings(QString(), QString());
}

// The start and stop handlers below only log.
void ConfigItemAudio::startDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::startDevice");
}

void ConfigItemAudio::stopDevice()
{
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::stopDevice");
}

void ConfigItemAudio::startSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::startSimulation");
}

void ConfigItemAudio::stopSimulation()
{
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::stopSimulation");
}

void ConfigItemAudio::receiveCommand(Message mMsg)
{
    // Commands, messages and responses are passed on unchanged as the matching V signals.
    Q_EMIT signalVCommand(mMsg);
}

void ConfigItemAudio::receiveMessage(Message mMsg)
{
    Q_EMIT signalVMessage(mMsg);
}

void ConfigItemAudio::receiveResponse(Message mMsg)
{
    Q_EMIT signalVResponse(mMsg);
}

void ConfigItemAudio::processCommand(Message mMsg)
{
    sendCommand(mMsg);
}

void ConfigItemAudio::processMessage(Message mMsg)
{
    // Samples are no byte stream: the end of one settles nothing here.
    if (mMsg.m_bStreamEnd)
        return;
    // A negative frame count means the block could not be decoded; it yields neither messages nor
    // plots.
    const int iFrames = m_analyzer.decode(mMsg.m_baPayload);
    if (iFrames < 0)
        return;
    const int iChannels = m_analyzer.channels();
    // With the dialog open, every channel's decoded data goes to plot 0 first. Then each channel
    // in turn is analysed, sends one message and goes to plot 1. For 2 channels that gives 2
    // messages per block, each carrying the block's timestamp.
    ConfigureComDeviceAudio* pDialog = m_pConfigureComDeviceAudio;
    if (pDialog) {
        for (int j = 0; j < iChannels; ++j)
            pDialog->plotData(0, j, m_analyzer.data(j), iFrames);
    }
    for (int j = 0; j < iChannels; ++j) {
        // Plot 1 is drawn after analyse(j), so it shows data(j) as the analysis leaves it, while
        // plot 0 showed it straight after decoding.
        const double dLevel = m_analyzer.analyse(j);
        Q_EMIT signalHMessage(
            Message(m_strTitle, QString(), mMsg.m_tTimestamp, m_analyzer.text(j, dLevel), QString()));
        if (pDialog)
            pDialog->plotData(1, j, m_analyzer.data(j), iFrames);
    }
}

void ConfigItemAudio::processResponse(Message mMsg)
{
    Q_UNUSED(mMsg);
}

// Both audio hooks return false without looking at the message.
bool ConfigItemAudio::processMessageAudio(Message mMsg)
{
    Q_UNUSED(mMsg);
    return false;
}

bool ConfigItemAudio::processResponseAudio(Message mMsg)
{
    Q_UNUSED(mMsg);
    return false;
}

void ConfigItemAudio::slotConfigure()
{
    // The dialog is created only once and reused on each call; its name is refreshed every time it
    // is shown.
    if (!m_pConfigureComDeviceAudio) {
        m_pConfigureComDeviceAudio = new ConfigureComDeviceAudio(m_strSettingsFile, m_strSettingsKey, this);
        m_pConfigureDialog = m_pConfigureComDeviceAudio;
    }
    m_pConfigureComDeviceAudio->setName(m_strTitle);
    m_pConfigureComDeviceAudio->setVisible(true);
    m_pConfigureComDeviceAudio->raise();
    m_pConfigureComDeviceAudio->activateWindow();
    // When the dialog's result is 1 the settings are reread at once; readSettings() still skips
    // this while the device runs.
    if (m_pConfigureComDeviceAudio->result() == 1)
        readSettings();
}

void ConfigItemAudio::slotHelp()
{
    // The help page is looked up under the program's directory.
    const QUrl url = QUrl::fromLocalFile(g_strProgramPath + QStringLiteral("/doc/html/pageAudioObject.html"));
    qDebug().noquote() << QStringLiteral("ConfigItemAudio::slotHelp:") << url.toString();
    QDesktopServices::openUrl(url);
}

void ConfigItemAudio::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    // The event is accepted before its type is checked, so it goes no further even when no dialog
    // opens.
    pEvent->accept();
    if (pEvent->type() == QEvent::GraphicsSceneMouseDoubleClick || pEvent->type() == QEvent::MouseButtonDblClick)
        slotConfigure();
}
