// Reads the replay settings, steps through the records at the chosen pace with its replay states, and writes
// what is sent to it as records.
#include "devices/comdevicefile.h"

#include "app/handedover.h"
#include "app/settings.h"

#include <QDebug>
#include <QTimer>

#include <climits>

namespace {

enum State { Closed = 0, Stopped = 1, Running = 2, Paused = 3 };

const char kDefaultTimeStampRegExp[] =
    "[0-9]{4,4}.[0-9]{2,2}.[0-9]{2,2} [0-9]{2,2}:[0-9]{2,2}:[0-9]{2,2}.[0-9]{3,3}";

// A timer takes an int; a recorded gap of weeks is clamped instead of wrapping round to a negative delay.
int toInterval(qint64 iMs)
{
    // The bounds keep out-of-order and huge gaps usable: a gap of -5 ms becomes 0, so the next
    // record goes at once, and any gap above INT_MAX ms becomes INT_MAX.
    return int(qBound(qint64(0), iMs, qint64(INT_MAX)));
}

} // namespace

ComDeviceFile::ComDeviceFile(ComThread* pThread, const QString& strSettingsFile, const QString& strKey)
    : ComDevice(pThread, strSettingsFile, strKey)
    , m_pReplayTimer(new QTimer(this))
{
    // One timer carries the replay loop, so a pause and a quick play cannot leave two loops running.
    m_pReplayTimer->setSingleShot(true);
    // Every tick of the replay goes through slotTimerRead, which is also where a requested state
    // change is applied.
    connect(m_pReplayTimer, &QTimer::timeout, this, &ComDeviceFile::slotTimerRead);
    // Settings are read once here; readSettings also compiles the expressions and fixes the
    // timing, so both are ready before any open or play.
    readSettings();
}

ComDeviceFile::~ComDeviceFile()
{
    close();
}

void ComDeviceFile::readSettings()
{
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strKey);
    m_bIsVorantisFile = settings.value(QStringLiteral("IsVorantisFile"), false).toBool();
    m_strTimeStampRegExp =
        settings.value(QStringLiteral("TimeStampRegExp"), QString::fromLatin1(kDefaultTimeStampRegExp)).toString();
    m_strPayloadRegExp = settings.value(QStringLiteral("PayloadRegExp")).toString();
    m_strMetadataRegExp = settings.value(QStringLiteral("MetadataRegExp")).toString();
    m_strBreakRegExp = settings.value(QStringLiteral("BreakRegExp")).toString();
    m_bStartWithSimulation = settings.value(QStringLiteral("StartWithSimulation"), false).toBool();
    // A StartMode or SendMode string that matches none of the names leaves the mode as it was;
    // with SendNone, slotStartRead never starts a replay.
    const QString strStartMode = settings.value(QStringLiteral("StartMode"), QStringLiteral("Immediately")).toString();
    if (strStartMode == QLatin1String("Immediately"))
        m_eStartMode = StartImmediately;
    else if (strStartMode == QLatin1String("Retarding"))
        m_eStartMode = StartRetarding;
    m_iRetardingTime = settings.value(QStringLiteral("RetardingTime"), 0).toInt();
    m_bRepeat = settings.value(QStringLiteral("Repeat"), false).toBool();
    m_iConstTimeValue = settings.value(QStringLiteral("ConstTimeValue"), 0).toInt();
    m_dMultiplier = settings.value(QStringLiteral("Multiplier"), 0).toDouble();
    const QString strSendMode = settings.value(QStringLiteral("SendMode"), QStringLiteral("RealTime")).toString();
    if (strSendMode == QLatin1String("RealTime"))
        m_eSendMode = SendRealTime;
    else if (strSendMode == QLatin1String("SingleStep"))
        m_eSendMode = SendSingleStep;
    else if (strSendMode == QLatin1String("ConstTime"))
        m_eSendMode = SendConstTime;
    else if (strSendMode == QLatin1String("Multiplied"))
        m_eSendMode = SendMultiplied;
    settings.endGroup();
    // Order matters: applyTiming reads the send and start modes set just above.
    compileExpressions();
    applyTiming();
}

// Compiled once here: the replay matches them against every record.
void ComDeviceFile::compileExpressions()
{
    // The four expressions with their patterns and setting keys, so that one loop compiles and
    // reports each.
    const struct
    {
        QRegularExpression* pExpression;
        const QString* pPattern;
        const char* pKey;
    } expressions[] = {{&m_reTimeStamp, &m_strTimeStampRegExp, "TimeStampRegExp"},
                       {&m_rePayload, &m_strPayloadRegExp, "PayloadRegExp"},
                       {&m_reMetadata, &m_strMetadataRegExp, "MetadataRegExp"},
                       {&m_reBreak, &m_strBreakRegExp, "BreakRegExp"}};
    for (const auto& expression : expressions) {
        expression.pExpression->setPattern(*expression.pPattern);
        // An invalid expression is kept as it is and matches nothing; read() also checks the break
        // expression's validity before it matches it.
        if (!expression.pExpression->isValid()) {
            qWarning().noquote() << QStringLiteral("ComDeviceFile::readSettings: %1 \"%2\" is not a valid regular "
                                                   "expression (%3); it matches nothing")
                                        .arg(QLatin1String(expression.pKey), *expression.pPattern,
                                             expression.pExpression->errorString());
        }
    }
}

// Fixes m_iReadInterval and m_iStartDelay from the modes. For RealTime and Multiplied the interval
// is left to read(), which derives it from each record's recorded gap.
void ComDeviceFile::applyTiming()
{
    switch (m_eSendMode) {
    case SendRealTime:
    case SendMultiplied:
        if (m_eStartMode == StartImmediately)
            m_iStartDelay = 0;
        break;
    case SendSingleStep:
        m_iReadInterval = 0;
        m_iStartDelay = 0;
        break;
    case SendConstTime:
        // Example: ConstTime 200 with Retarding and RetardingTime 1000 gives a first tick after
        // 1000 ms, then one record every 200 ms.
        m_iReadInterval = m_iConstTimeValue;
        m_iStartDelay = m_eStartMode == StartImmediately ? 0 : m_iRetardingTime;
        break;
    default:
        m_iReadInterval = 1;
        m_iStartDelay = 0;
        break;
    }
}

bool ComDeviceFile::open(QIODevice::OpenMode eOpenMode)
{
    Q_UNUSED(eOpenMode);
    // Only a closed device opens; a second open without a close in between returns false.
    if (m_eState != Closed)
        return false;
    if (m_file.isOpen() || m_fileRecord.isOpen()) {
        qDebug().noquote() << QStringLiteral("ComDeviceFile::open: device %1 is all ready opened").arg(m_strDevice);
        return false;
    }
    if (m_strDevice.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ComDeviceFile::open: m_strDevice is empty");
        return false;
    }
    // The device name is a path relative to the project directory.
    const QString strFileName = m_dirProjectPath.path() + QLatin1Char('/') + m_strDevice;
    bool bOpened = true;
    // Recording always appends. A replayed file that is also recorded to gets a handle of its own for each
    // direction, so that appending never moves the replay's position.
    if (m_eOpenMode != QIODevice::ReadOnly) {
        m_fileRecord.setFileName(strFileName);
        // The mode is masked to its write bit plus Append, so a ReadWrite device still opens this
        // handle for writing only.
        bOpened = m_fileRecord.open((m_eOpenMode & QIODevice::WriteOnly) | QIODevice::Append);
        if (!bOpened)
            m_strError = m_fileRecord.errorString();
    }
    // testFlag(ReadOnly) also holds for ReadWrite, so ReadWrite opens both handles while WriteOnly
    // opens only the record handle.
    if (bOpened && m_eOpenMode.testFlag(QIODevice::ReadOnly)) {
        m_file.setFileName(strFileName);
        bOpened = m_file.open(QIODevice::ReadOnly);
        if (!bOpened) {
            m_strError = m_file.errorString();
            // When the replay handle fails, the record handle is closed too, so no handle stays
            // open.
            m_fileRecord.close();
        }
    }
    qDebug().noquote() << QStringLiteral("ComDeviceFile::open: opened device is ") + strFileName;
    if (!bOpened)
        qWarning().noquote() << QStringLiteral("ComDeviceFile::open: cannot open %1: %2").arg(strFileName, m_strError);
    m_eState = Stopped;
    m_eRequestedState = Stopped;
    return bOpened;
}

void ComDeviceFile::close()
{
    // The timer stops first, so that no tick reads the closed file. The pending message is
    // cleared, so that a later open never sends a record from before.
    m_pReplayTimer->stop();
    m_file.close();
    m_fileRecord.close();
    m_mNextMsg = Message();
    m_eState = Closed;
    m_eRequestedState = Closed;
    m_bIsOpen = false;
}

bool ComDeviceFile::hasPendingMessage() const
{
    // A pending message is one with a payload; sendPendingMessage clears just the payloads, and
    // that marks the message as sent.
    return !m_mNextMsg.m_strPayload.isEmpty() || !m_mNextMsg.m_baPayload.isEmpty();
}

void ComDeviceFile::sendPendingMessage(bool bStampNow)
{
    // In the paced modes the message carries the time it is sent rather than its recorded time;
    // read() keeps the recorded time before this call.
    if (bStampNow)
        m_mNextMsg.m_tTimestamp = QDateTime::currentDateTime();
    deliverReceived(m_mNextMsg);
    m_mNextMsg.m_strPayload.clear();
    m_mNextMsg.m_baPayload.clear();
}

void ComDeviceFile::rewind()
{
    if (m_file.isOpen())
        m_file.seek(0);
}

void ComDeviceFile::read()
{
    if (m_eState != Running || !m_file.isOpen())
        return;
    // In the paced modes a record is sent one tick after it was read, so the timer delay in
    // between equals its recorded gap; the other modes send a record as soon as it is read.
    const bool bPaced = m_eSendMode == SendRealTime || m_eSendMode == SendMultiplied;
    QDateTime tPrevious;
    if (hasPendingMessage()) {
        if (!bPaced) {
            // A record that paused the replay at a break is the first one sent when it goes on.
            sendPendingMessage(false);
            return;
        }
        tPrevious = m_mNextMsg.m_tTimestamp;
        sendPendingMessage(true);
    }
    // With Repeat the end rewinds to the first record; without it the step ends, and slotTimerRead
    // goes on ticking every millisecond at the end.
    if (m_file.atEnd() && m_bRepeat)
        rewind();
    if (m_file.atEnd())
        return;
    if (m_bIsVorantisFile)
        m_record.readOwn(m_file);
    else
        m_record.readForeign(m_file, m_reTimeStamp, m_rePayload, m_reMetadata);
    // A break can match either the message line or the metadata line of the raw record.
    const bool bBreak = !m_strBreakRegExp.isEmpty() && m_reBreak.isValid()
                        && (m_reBreak.match(m_record.m_strMessageLine).hasMatch()
                            || m_reBreak.match(m_record.m_strMetadataLine).hasMatch());
    // A record with neither payload nor metadata is skipped; the next tick reads on.
    if (m_record.m_strPayload.isEmpty() && m_record.m_strMetadata.isEmpty())
        return;

    QString strText = m_record.m_strPayload;
    // Example: the payload "abc" becomes "abc\n", "a\nb" stays as it is, and an empty payload
    // becomes "\n".
    if (strText.isEmpty() || !strText.contains(u'\n'))
        strText += u'\n';
    QString strMetadata = m_record.m_strMetadata;
    if (!strMetadata.endsWith(u'\n'))
        strMetadata += u'\n';
    m_mNextMsg = Message(m_record.m_strSource, QString(), m_record.m_tTimestamp, strText, strMetadata);

    // At a break the record stays pending and the replay pauses; the next play sends this record
    // first.
    if (bBreak) {
        slotPause();
        return;
    }
    if (m_eSendMode == SendRealTime) {
        // Example: previous record at 100 ms, this one at 350 ms, so the next tick comes after 250
        // ms; the first record of a run goes at once.
        m_iReadInterval = tPrevious.isValid() ? toInterval(tPrevious.msecsTo(m_mNextMsg.m_tTimestamp)) : 0;
    } else if (m_eSendMode == SendMultiplied) {
        // Example: a gap of 250 ms with Multiplier 2.0 gives 500 ms; the double is bounded before
        // it is converted, so it cannot overflow.
        const double dMs = tPrevious.isValid() ? double(tPrevious.msecsTo(m_mNextMsg.m_tTimestamp)) * m_dMultiplier : 0;
        m_iReadInterval = toInterval(qint64(qBound(0.0, dMs, double(INT_MAX))));
    } else {
        // SingleStep and ConstTime send the record at once; their pace comes from the tick
        // interval instead.
        sendPendingMessage(false);
    }
}

void ComDeviceFile::scheduleTick(int iDelayMs)
{
    // Negative delays count as 0; restarting the one single-shot timer replaces any tick still
    // pending.
    m_pReplayTimer->start(qMax(0, iDelayMs));
}

void ComDeviceFile::slotTimerRead()
{
    // Only a running replay ticks on; a request to pause or stop takes effect here and ends the
    // loop.
    if (m_eState != Running)
        return;
    switch (m_eRequestedState) {
    case Running:
        read();
        // SingleStep sends one record per play and then waits paused for the next slotStartRead.
        if (m_eSendMode == SendSingleStep) {
            m_eState = Paused;
            m_eRequestedState = Paused;
        } else if (m_eState == Running && m_eRequestedState == Running) {
            // The loop goes on only if read() did not pause at a break. At the end of the file a
            // delay of 1 ms keeps the loop from spinning at 0.
            scheduleTick(m_iReadInterval > 0 ? m_iReadInterval : (m_file.atEnd() ? 1 : 0));
        }
        break;
    case Paused:
        m_eState = Paused;
        break;
    case Stopped:
        m_eState = Stopped;
        break;
    default:
        m_eState = Stopped;
        m_eRequestedState = Stopped;
        break;
    }
}

void ComDeviceFile::slotStartRead()
{
    // A file that is recorded and replayed at once runs from the project start without a replay loop (the
    // states say running); a play then starts the loop.
    const bool bRecordingWithoutLoop = m_eState == Running && m_eRequestedState == Running
                                       && !m_pReplayTimer->isActive() && m_file.isOpen();
    // A play applies only when the replay is settled in Stopped or Paused (current and requested
    // states agree), or in the recording case above.
    const bool bStoppedOrPaused = m_eState == m_eRequestedState && (m_eState == Stopped || m_eState == Paused);
    if ((!bStoppedOrPaused && !bRecordingWithoutLoop) || m_eSendMode == SendNone)
        return;
    int iDelayMs = 0;
    // In ConstTime, resuming from a pause waits one interval and a fresh start with Retarding
    // waits RetardingTime; every other case starts at once.
    if (m_eSendMode == SendConstTime) {
        if (m_eState == Paused)
            iDelayMs = m_iReadInterval;
        else if (m_eStartMode == StartRetarding)
            iDelayMs = m_iRetardingTime;
    }
    m_eState = Running;
    m_eRequestedState = Running;
    // A file that is only recorded to goes on recording; it has nothing to replay, so no loop runs for it.
    if (m_file.isOpen())
        scheduleTick(iDelayMs);
}

void ComDeviceFile::slotStartRead(int iDelayMs)
{
    // The delay passed in is not used; it always comes from the modes.
    Q_UNUSED(iDelayMs);
    slotStartRead();
}

void ComDeviceFile::slotStopRead()
{
    // A stop is a pause plus a rewind, so the next play starts again from the first record.
    m_pReplayTimer->stop();
    m_eState = Paused;
    m_eRequestedState = Paused;
    ComDevice::slotStopRead();
    rewind();
}

void ComDeviceFile::slotStartSimulation()
{
    if (m_eState != Stopped)
        return;
    // Any device that records goes to Running without a replay loop; slotStartRead recognises this
    // case.
    if (m_eOpenMode != QIODevice::ReadOnly) {
        m_eState = Running;
        m_eRequestedState = Running;
        return;
    }
    // Without StartWithSimulation the replay waits for a play.
    if (!m_bStartWithSimulation) {
        m_eRequestedState = Stopped;
        return;
    }
    if (m_eSendMode == SendSingleStep) {
        m_eState = Paused;
        m_eRequestedState = Paused;
        return;
    }
    m_eState = Running;
    m_eRequestedState = Running;
    // The first record comes after m_iStartDelay, which applyTiming derived from the modes.
    scheduleTick(m_iStartDelay);
}

void ComDeviceFile::slotStopSimulation()
{
    // If the loop is running, its next tick applies this request.
    m_eRequestedState = Stopped;
    rewind();
    // Without a replay loop no tick would ever apply the request: a recording would go on after the project
    // stopped, and a paused replay would stay stuck between two states.
    if (!m_pReplayTimer->isActive() && m_eState != Closed)
        m_eState = Stopped;
}

void ComDeviceFile::slotClose()
{
    close();
    m_bIsOpen = false;
    // close() has already cleared m_bIsOpen; completeRequest reports that the close has finished.
    completeRequest();
}

// Starting and stopping the device do nothing here; the replay follows the simulation and read
// slots.
void ComDeviceFile::slotStartDevice() {}

void ComDeviceFile::slotStopDevice() {}

// ---- recording ------------------------------------------------------------------------------------------------

void ComDeviceFile::slotSendMessage(const Message& mMsg)
{
    // The lambda holds its own copy of the message, so the caller's message may go away before the
    // record is written.
    invokeHandedOver(this, [this, mMsg] { record(mMsg); });
}

bool ComDeviceFile::isRecording() const
{
    // Recording needs Running, a write mode and an open record handle; messages sent while the
    // device is stopped or paused are dropped.
    return m_eState == Running && m_eOpenMode.testFlag(QIODevice::WriteOnly) && m_fileRecord.isOpen();
}

void ComDeviceFile::record(const Message& mMsg)
{
    if (!isRecording())
        return;
    const QByteArray baRecord = LogFileRecord::format(mMsg);
    const qint64 iWritten = write(baRecord, mMsg.m_strMetadata);
    // Flushed at once, so that the record is on disk and a replay of the same file sees it.
    if (iWritten != baRecord.size() || !m_fileRecord.flush()) {
        qWarning().noquote() << QStringLiteral("ComDeviceFile::record: record not written to %1: %2")
                                    .arg(m_fileRecord.fileName(), m_fileRecord.errorString());
    }
}

qint64 ComDeviceFile::write(const QByteArray& baData, const QString& strMetadata)
{
    Q_UNUSED(strMetadata);
    // While not running, nothing is taken and 0 is returned.
    if (m_eState != Running)
        return 0;
    if (m_eOpenMode.testFlag(QIODevice::WriteOnly))
        return m_fileRecord.write(baData);
    // A device that does not record reports the whole size as taken without writing anything.
    return baData.size();
}
