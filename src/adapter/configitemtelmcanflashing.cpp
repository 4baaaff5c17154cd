// Firmware flashing: the HEX file becomes an image held by the object, which sends it to the adapter's
// bootloader one chunk per confirmed answer, so the window stays usable and a run can be stopped at any moment.

#include "adapter/configitemtelmcan.h"

#include "adapter/intelhex.h"
#include "app/globals.h"
#include "app/msgbox.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>

namespace {

bool askForeignImage(const QString& strFile)
{
    // Without a window nobody can answer, so a daemon logs the file and declines.
    if (g_bDaemon) {
        qInfo().noquote() << QStringLiteral("ConfigItemTelmCan::slotFlashFile: %1 holds no adapter descriptors; "
                                            "nobody to confirm, not flashed")
                                 .arg(strFile);
        return false;
    }
    // The box defaults to No, and only an explicit Yes lets an image without descriptors be
    // flashed.
    return QMessageBox::question(nullptr, QStringLiteral("Flash File"),
                                 QStringLiteral("The image of %1 does not hold the adapter's USB descriptors: it "
                                                "may not be firmware for this adapter.\nFlash it anyway?")
                                     .arg(strFile),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

} // namespace

// slotFlashFile asks through this pointer, so assigning another FlashQuestion function replaces
// the dialog.
ConfigItemTelmCan::FlashQuestion ConfigItemTelmCan::s_pfnConfirmForeignImage = askForeignImage;

void ConfigItemTelmCan::refuseFlashing(const QString& strWhy)
{
    // The reason is only stored and logged. No box is shown, so m_bFlashRefusalShown keeps the
    // false that the callers set first.
    m_strFlashRefusal = strWhy;
    qWarning().noquote() << QStringLiteral("ConfigItemTelmCan: flashing refused:") << strWhy;
}

void ConfigItemTelmCan::dropFlashImage()
{
    // The image, its identification and the last chunk telegram are cleared together, so none of
    // them outlives the other two.
    m_aFlashImage.clear();
    m_flashIdentification = FirmwareImage::Identification();
    m_strLastFlashTelegram.clear();
}

bool ConfigItemTelmCan::slotLoadFile(QString strFile)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile:") << strFile;
    // Each call starts with no refusal, so a reason left from an earlier attempt is not reported
    // again.
    m_strFlashRefusal.clear();
    m_bFlashRefusalShown = false;
    if (m_bSimulationStarted) {
        if (TelmCanFlashView* pView = flashView())
            pView->slotFlashClearFile();
        refuseFlashing(QStringLiteral("The project is started: stop it before loading firmware."));
        return false;
    }
    // Loading would drop the image that the running flash is still sending from.
    if (m_bFlashing) {
        refuseFlashing(QStringLiteral("A flashing run is active."));
        return false;
    }
    // What was held before belongs to another file, or to an older state of this one.
    dropFlashImage();
    // The name is kept even when the load fails below; the foreign-image question later names this
    // file.
    m_strFlashFile = strFile;

    // A FIFO or a device would block the window in open() or read() until someone writes: only regular files.
    const QFileInfo info(strFile);
    QFile file(strFile);
    if (strFile.isEmpty() || !info.isFile() || !file.open(QIODevice::ReadOnly)) {
        if (TelmCanFlashView* pView = flashView())
            pView->slotFlashClearFile();
        // An existing path that is not a regular file gets its own reason. A missing or unreadable
        // file is reported as not openable.
        refuseFlashing(info.exists() && !info.isFile()
                           ? QStringLiteral("%1 is not a regular file.").arg(strFile)
                           : QStringLiteral("The file %1 cannot be opened.").arg(strFile));
        return false;
    }
    // At most one byte more than IntelHex::g_iMaxFileSize is read, so a larger file is never read
    // in whole.
    const QByteArray aText = file.read(IntelHex::g_iMaxFileSize + 1);
    IntelHex::Result result = IntelHex::read(aText);
    if (!result.bOk || result.aImage.isEmpty()) {
        // A file that parses but holds no data records is refused as well, with its own reason.
        const QString strWhy = result.bOk ? QStringLiteral("no data records") : result.strError;
        qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: %1 line %2: %3")
                                    .arg(strFile)
                                    .arg(result.iLine)
                                    .arg(strWhy);
        // The reason belongs in the box: the user is the one to mend the file, and rarely reads the log.
        const QString strWhere = result.iLine > 0 ? QStringLiteral("line %1: ").arg(result.iLine) : QString();
        MsgBox::warning(nullptr, QStringLiteral("Error in Hex-File"),
                        QStringLiteral("The Hex-File `%1` is not valid!\n%2%3").arg(strFile, strWhere, strWhy));
        if (TelmCanFlashView* pView = flashView())
            pView->slotFlashClearFile();
        m_strFlashRefusal = QStringLiteral("The Hex-File `%1` is not valid: %2.").arg(strFile, strWhy);
        // The box has already been shown, so the refusal is marked as shown and not reported a
        // second time.
        m_bFlashRefusalShown = true;
        return false;
    }
    m_aFlashImage = std::move(result.aImage);
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: %1 bytes from address %2")
                              .arg(m_aFlashImage.size())
                              .arg(result.uStart, 0, 16);

    m_flashIdentification = FirmwareImage::identify(m_aFlashImage);
    // Layout 0 means no descriptor pair was found. The image still counts as loaded, and
    // slotFlashFile will then ask before flashing it.
    if (m_flashIdentification.iLayout == 0) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: no descriptor pair found");
        return true;
    }
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: found Version")
                       << m_aFlashImage.mid(m_flashIdentification.iBetween, m_flashIdentification.iBetweenLength)
                              .toHex()
                              .toUpper();
    QString strWhy;
    const std::optional<FirmwareImage::Version> version =
        FirmwareImage::readVersion(m_aFlashImage, m_flashIdentification, &strWhy);
    // Without a readable version the load still succeeds; only the view's version display is left
    // unchanged.
    if (!version) {
        qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: no file version:") << strWhy;
        return true;
    }
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotLoadFile: version") << version->iFirst
                       << version->iSecond << version->iThird << version->iFourth;
    if (TelmCanFlashView* pView = flashView())
        pView->slotFlashShowFileVersion(version->text());
    return true;
}

bool ConfigItemTelmCan::slotFlashFile(QString strReplacement)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFlashFile");
    m_strFlashRefusal.clear();
    m_bFlashRefusalShown = false;
    if (m_bSimulationStarted) {
        refuseFlashing(QStringLiteral("The project is started: stop it before flashing."));
        return false;
    }
    if (m_bFlashing) {
        refuseFlashing(QStringLiteral("A flashing run is already active."));
        return false;
    }
    if (m_aFlashImage.isEmpty()) {
        refuseFlashing(QStringLiteral("No firmware image is loaded: open a HEX file first."));
        return false;
    }
    // The version is only logged here; flashing goes on without one.
    if (const std::optional<FirmwareImage::Version> version =
            FirmwareImage::readVersion(m_aFlashImage, m_flashIdentification)) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFlashFile: new Version") << version->iFirst
                           << version->iSecond << version->iThird;
    }
    // The work is done on a copy, so a failed serial replacement leaves the held image untouched.
    QByteArray aImage = m_aFlashImage;
    if (!strReplacement.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFlashFile: strReplacement.length()=")
                           << strReplacement.size() << strReplacement;
        QString strWhy;
        if (!FirmwareImage::replaceSerial(aImage, m_flashIdentification, strReplacement, &strWhy)) {
            refuseFlashing(strWhy);
            return false;
        }
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotFlashFile: new descriptor")
                           << aImage.mid(m_flashIdentification.iBetween, m_flashIdentification.iBetweenLength)
                                  .toHex()
                                  .toUpper();
    } else if (m_flashIdentification.iLayout == 0 && !s_pfnConfirmForeignImage(m_strFlashFile)) {
        refuseFlashing(QStringLiteral("Not flashed: the image does not hold the adapter's descriptors."));
        return false;
    }
    // From here on the patched image is what every chunk, resend and progress step reads.
    m_aFlashImage = std::move(aImage);
    // The run state is set before the first send. The answer clock and timer start before the
    // telegram leaves, and the first chunk is page 0, chunk 0.
    m_bFlashing = true;
    m_iFlashPage = 0;
    m_iFlashChunk = 0;
    m_flashAnswerClock.start();
    armFlashAnswerTimer();
    sendFlashTelegram();
    return true;
}

void ConfigItemTelmCan::armFlashAnswerTimer()
{
    // start() restarts a running timer, so each call gives the next answer the full
    // m_iFlashAnswerMs.
    m_answerTimer.start(m_iFlashAnswerMs);
}

void ConfigItemTelmCan::sendFlashText(const QString& strTelegram)
{
    // Flash telegrams leave through signalVMessage, whereas the command telegrams leave through
    // signalVResponse.
    Q_EMIT signalVMessage(Message(QString(), QString(), QDateTime::currentDateTime(), strTelegram, QString()));
}

void ConfigItemTelmCan::sendFlashTelegram()
{
    if (!m_bFlashing) {
        m_iFlashPage = 0;
        m_iFlashChunk = 0;
        return;
    }
    const QString strTelegram = FirmwareImage::chunkTelegram(m_aFlashImage, m_iFlashPage, m_iFlashChunk);
    // It is kept in upper case; both the echo check and each resend use this stored form.
    m_strLastFlashTelegram = strTelegram.toUpper();
    sendFlashText(strTelegram);
}

void ConfigItemTelmCan::processMessageFBControlFlashing(Message mMsg)
{
    // Answers that come outside a run are ignored.
    if (!m_bFlashing)
        return;
    m_answerTimer.stop();
    noteFlashAnswer();
    // A wrong answer resends the same chunk and leaves the page and chunk counters unchanged.
    if (!mMsg.m_strPayload.contains(FirmwareImage::chunkEcho(m_strLastFlashTelegram))) {
        qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessageFBControlFlashing: unexpected answer")
                           << mMsg.m_strPayload;
        armFlashAnswerTimer();
        sendFlashText(m_strLastFlashTelegram);
        return;
    }
    // Only what the adapter has confirmed counts, so 100 comes with the last chunk's answer.
    const qsizetype iBytes = m_aFlashImage.size();
    // With 4 chunks a page of 16 bytes each, page 1 chunk 2 gives (4 + 2 + 1) × 16 = 112 bytes; of
    // a 200-byte image that is 56 percent.
    const qsizetype iSent = (qsizetype(m_iFlashPage) * FirmwareImage::g_iChunksPerPage + m_iFlashChunk + 1) *
                            FirmwareImage::g_iChunkBytes;
    // The last chunk may run past the image's end, so reaching or passing its size ends the run.
    if (iSent < iBytes) {
        if (TelmCanFlashView* pView = flashView())
            pView->slotFlashProgress(int(iSent * 100 / iBytes));
        // After the last chunk of a page, counting continues at chunk 0 of the next page.
        if (++m_iFlashChunk == FirmwareImage::g_iChunksPerPage) {
            m_iFlashChunk = 0;
            ++m_iFlashPage;
        }
        sendFlashTelegram();
        armFlashAnswerTimer();
        return;
    }
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::processMessage: last flash telegram received. Finished");
    m_iFlashPage = 0;
    m_iFlashChunk = 0;
    // The run state and the image are cleared before the view hears of the end, so another flash
    // needs the file loaded again.
    m_bFlashing = false;
    dropFlashImage();
    if (TelmCanFlashView* pView = flashView()) {
        pView->slotFlashProgress(100);
        pView->slotFlashFinished();
    }
    sendFlashText(FirmwareImage::endTelegram());
}

void ConfigItemTelmCan::slotStopFlashing()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotStopFlashing");
    // Nothing is sent to the adapter, and the view is not told; endFlashingOnDeviceStop tells the
    // view itself.
    m_iFlashPage = 0;
    m_iFlashChunk = 0;
    m_answerTimer.stop();
    m_bFlashing = false;
    dropFlashImage();
}

void ConfigItemTelmCan::slotRestartFlashing()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::slotRestartFlashing");
    if (!m_bFlashing)
        return;
    // sendFlashTelegram rebuilds the same chunk from the unchanged counters.
    armFlashAnswerTimer();
    sendFlashTelegram();
    // The resend goes on without limit; the user, told so, decides when to stop.
    if (TelmCanFlashView* pView = flashView())
        pView->slotFlashNotAnswering(m_flashAnswerClock.elapsed());
}

// Any answer counts, also a wrong one: the adapter is there.
void ConfigItemTelmCan::noteFlashAnswer()
{
    // The clock measures silence, so it restarts on every answer.
    m_flashAnswerClock.start();
    if (TelmCanFlashView* pView = flashView())
        pView->slotFlashAnswered();
}

// A run cut off by the device's stop would otherwise resend into a closed link for ever.
void ConfigItemTelmCan::endFlashingOnDeviceStop()
{
    if (!m_bFlashing)
        return;
    qWarning().noquote() << QStringLiteral("ConfigItemTelmCan::stopDevice: flashing did not finish");
    // The run is cleared before the view is told it stopped.
    slotStopFlashing();
    if (TelmCanFlashView* pView = flashView())
        pView->slotFlashStopped();
    // The stop may come from inside message processing: the box waits for the event loop.
    QTimer::singleShot(0, this, [] {
        MsgBox::warning(nullptr, QStringLiteral("Firmware Flashing"),
                        QStringLiteral("Flashing did not finish: the connection to the adapter was closed during "
                                       "the run.\nThe adapter may hold incomplete firmware; flash the file again."));
    });
}

QString ConfigItemTelmCan::getInstalledSerialNumber() const
{
    QString strSerial;
    const QString& strHex = m_strInstalledSerialNumber;
    // Every 4 hex digits form one UTF-16 unit, low byte first, so "4100" gives 'A'. The result
    // holds at most 13 units, and a trailing group shorter than 4 digits is ignored.
    for (qsizetype i = 0; i + 4 <= strHex.size() && strSerial.size() < 13; i += 4) {
        const quint64 uLow = TelmCanState::hexField(strHex, i, 2);
        const quint64 uHigh = TelmCanState::hexField(strHex, i + 2, 2);
        strSerial.append(QChar(char16_t((uHigh << 8) | uLow)));
    }
    qDebug().noquote() << QStringLiteral("ConfigItemTelmCan::getInstalledSerialNumber:") << strSerial;
    return strSerial;
}
