#pragma once

// A simulated adapter on the master side of a pseudo-terminal. It undoes the link framing (FD ... FE, FC
// escapes, a 16-bit length that must match), records every telegram as upper-case hex and answers with status
// telegrams from a small state. Header-only so that tests and benchmarks share it.

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

class TelmCanPeer
{
public:
    TelmCanPeer()
    {
        m_iFd = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (m_iFd < 0 || ::grantpt(m_iFd) != 0 || ::unlockpt(m_iFd) != 0)
            return;
        m_strSlave = QString::fromLocal8Bit(::ptsname(m_iFd));
        m_pNotifier = std::make_unique<QSocketNotifier>(m_iFd, QSocketNotifier::Read);
        QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, m_pNotifier.get(), [this] { readLink(); });
    }
    ~TelmCanPeer()
    {
        m_pNotifier.reset();
        if (m_iFd >= 0)
            ::close(m_iFd);
    }

    bool isValid() const { return m_iFd >= 0 && !m_strSlave.isEmpty(); }
    QString slave() const { return m_strSlave; }

    // The link keys of an adapter object's group as the adapter dialog writes them, on the port strSlave.
    static QVariantMap linkKeys(const QString& strSlave)
    {
        return {{QStringLiteral("DeviceName"), strSlave},
                {QStringLiteral("BaudRate"), QStringLiteral("115200")},
                {QStringLiteral("DataBits"), QStringLiteral("8")},
                {QStringLiteral("Parity"), QStringLiteral("None")},
                {QStringLiteral("StopBits"), QStringLiteral("1")},
                {QStringLiteral("Handshake"), QStringLiteral("None")},
                {QStringLiteral("BinaryMode"), true},
                {QStringLiteral("RunLengthEncodedMode"), true},
                {QStringLiteral("ByteStuffingMode"), true},
                {QStringLiteral("LineMode"), false},
                {QStringLiteral("LineDelimiterReceive"), QStringLiteral("FC")},
                {QStringLiteral("LineDelimiterSend"), QStringLiteral("FDFE")},
                {QStringLiteral("OpenMode"), QStringLiteral("ReadWrite")},
                {QStringLiteral("CreateTimeStamp"), true},
                {QStringLiteral("AppendMessages"), true},
                {QStringLiteral("MaxMessagesSizeTx"), 64}};
    }
    QVariantMap linkKeys() const { return linkKeys(m_strSlave); }

    // The link bytes of one telegram.
    static QByteArray frame(const QByteArray& baTelegram)
    {
        QByteArray baBody;
        baBody.append(char(baTelegram.size() >> 8));
        baBody.append(char(baTelegram.size() & 0xFF));
        baBody += baTelegram;
        QByteArray baFrame(1, char(0xFD));
        for (const char c : std::as_const(baBody)) {
            const uchar u = uchar(c);
            if (u >= 0xFC && u <= 0xFE) {
                baFrame.append(char(0xFC));
                baFrame.append(char(u - 0xFC));
            } else {
                baFrame.append(c);
            }
        }
        baFrame.append(char(0xFE));
        return baFrame;
    }

    void send(const QString& strTelegram)
    {
        const QByteArray baFrame = frame(QByteArray::fromHex(strTelegram.toLatin1()));
        qsizetype iDone = 0;
        while (iDone < baFrame.size()) {
            const ssize_t iWritten = ::write(m_iFd, baFrame.constData() + iDone, size_t(baFrame.size() - iDone));
            if (iWritten > 0)
                iDone += iWritten;
            else
                ::usleep(1000);
        }
    }

    // A CAN frame status: standard identifier, the data as hex digits, the adapter's time stamp.
    void pushCanFrame(quint32 uId, const QString& strData, quint32 uTimeStamp = 0)
    {
        const quint32 uWord = (quint32(strData.size() / 2) << 20) | (uTimeStamp & 0xFFFFF);
        send(QStringLiteral("0901010C%1%2").arg(uWord, 6, 16, QLatin1Char('0')).arg(uId, 8, 16, QLatin1Char('0')) +
             strData);
    }

    // A time-base status: the adapter's clock in microseconds.
    void pushTimeBase(quint64 uMicroseconds) { send(QStringLiteral("0901090C%1").arg(uMicroseconds, 16, 16, QLatin1Char('0'))); }
    // A trace of text in iParts parts, numbered from 1.
    void pushTrace(const QString& strText, int iParts)
    {
        const QString strHex = QString::fromLatin1(strText.toUtf8().toHex());
        const qsizetype iStep = (strHex.size() / 2 + iParts - 1) / iParts * 2;
        for (int i = 0; i < iParts; ++i)
            send(QStringLiteral("0001070C%1%2").arg(i + 1, 2, 16, QLatin1Char('0')).arg(iParts, 2, 16, QLatin1Char('0')) +
                 strHex.mid(i * iStep, iStep));
    }
    // An all-values status of the ADC, each channel a little further along its own ramp.
    void pushAdcValues()
    {
        QString strValues;
        for (uint i = 0; i < 8; ++i)
            strValues += QStringLiteral("%1").arg((i * 0x90 + m_uAdcTick) & 0x3FF, 4, 16, QLatin1Char('0')).toUpper();
        m_uAdcTick += 7;
        send(QStringLiteral("0501010C") + strValues);
    }
    // The bus master reads from the adapter, which is the I2C slave.
    void pushI2cReadRequest() { send(QStringLiteral("02010102")); }

    QStringList m_lTelegrams; // every telegram received, in order
    QStringList m_lErrors;    // framing faults
    bool m_bOpen = false;
    bool m_bHungUp = false; // the slave side was closed and is not open again yet
    QMap<QString, bool> m_activity; // block key (4 digits) -> active
    QString m_strSerial = QStringLiteral("TC-0042");
    // Answer the configuration telegrams of the blocks (set and get) with their status, as the adapter does.
    bool m_bAnswerState = false;

    // Bootloader mode, entered by "00010000": flash telegrams are echoed with op 0C and their data kept by page
    // and chunk. On request the next answers are dropped or corrupted, or none are sent any more.
    bool m_bBootloader = false;
    QMap<int, QMap<int, QByteArray>> m_flashPages;
    int m_iEndTelegrams = 0;
    int m_iDropAnswers = 0;
    int m_iCorruptAnswers = 0;
    bool m_bSilent = false;
    // The image as the bootloader holds it: pages in order, each page's chunks in order.
    QByteArray flashedImage() const
    {
        QByteArray aImage;
        for (const auto& page : m_flashPages) {
            for (const QByteArray& aChunk : page)
                aImage += aChunk;
        }
        return aImage;
    }

private:
    void readLink()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t iRead = ::read(m_iFd, buffer, sizeof(buffer));
            if (iRead < 0 && errno == EIO) {
                // No one holds the slave side open: listen again a little later instead of spinning.
                m_bHungUp = true;
                m_pNotifier->setEnabled(false);
                QTimer::singleShot(50, m_pNotifier.get(), [this] { m_pNotifier->setEnabled(true); });
            }
            if (iRead <= 0)
                break;
            m_bHungUp = false;
            for (ssize_t i = 0; i < iRead; ++i)
                takeByte(uchar(buffer[i]));
        }
    }

    void takeByte(uchar u)
    {
        if (u == 0xFD) {
            m_baFrame.clear();
            m_bInFrame = true;
            m_bEscape = false;
            return;
        }
        if (!m_bInFrame)
            return;
        if (u == 0xFE) {
            m_bInFrame = false;
            finishFrame();
            return;
        }
        if (m_bEscape) {
            m_baFrame.append(char(u + 0xFC));
            m_bEscape = false;
        } else if (u == 0xFC) {
            m_bEscape = true;
        } else {
            m_baFrame.append(char(u));
        }
    }

    void finishFrame()
    {
        if (m_baFrame.size() < 2 || ((uchar(m_baFrame[0]) << 8) | uchar(m_baFrame[1])) != m_baFrame.size() - 2) {
            m_lErrors.append(QString::fromLatin1(m_baFrame.toHex()));
            return;
        }
        const QString strTelegram = QString::fromLatin1(m_baFrame.mid(2).toHex()).toUpper();
        m_lTelegrams.append(strTelegram);
        answer(strTelegram);
    }

    QString activityText() const
    {
        QString str;
        for (auto it = m_activity.cbegin(); it != m_activity.cend(); ++it)
            str += it.key() + (it.value() ? QStringLiteral("01") : QStringLiteral("00"));
        return str;
    }

    void answerFlash(const QString& strTelegram)
    {
        if (strTelegram == QLatin1String("0001040002")) {
            ++m_iEndTelegrams;
            return;
        }
        const QByteArray aTelegram = QByteArray::fromHex(strTelegram.toLatin1());
        if (aTelegram.size() < 10 || aTelegram.size() != 10 + uchar(aTelegram[9])) {
            m_lErrors.append(QStringLiteral("flash telegram ") + strTelegram);
            return;
        }
        const int iPage = (uchar(aTelegram[5]) << 8) | uchar(aTelegram[6]);
        const int iChunk = (uchar(aTelegram[7]) << 8) | uchar(aTelegram[8]);
        m_flashPages[iPage][iChunk] = aTelegram.mid(10);
        if (m_bSilent)
            return;
        if (m_iDropAnswers > 0) {
            --m_iDropAnswers;
            return;
        }
        QString strEcho = QStringLiteral("0001040C") + strTelegram.mid(8);
        if (m_iCorruptAnswers > 0) {
            --m_iCorruptAnswers;
            strEcho[strEcho.size() - 1] = strEcho.endsWith(QLatin1Char('0')) ? QLatin1Char('1') : QLatin1Char('0');
        }
        send(strEcho);
    }

    void answer(const QString& strTelegram)
    {
        if (strTelegram == QLatin1String("00010000")) {
            m_bBootloader = true;
        } else if (m_bBootloader && strTelegram.startsWith(QLatin1String("00010400"))) {
            answerFlash(strTelegram);
        } else if (strTelegram.startsWith(QLatin1String("00010100"))) {
            m_bOpen = strTelegram.endsWith(QLatin1String("01"));
            send(QStringLiteral("0001010C") + strTelegram.mid(8));
        } else if (strTelegram == QLatin1String("00010301")) {
            send(QStringLiteral("0001030C" "0000" "01" "02" "0003" "04"));
        } else if (strTelegram == QLatin1String("00010601")) {
            const QByteArray baUtf16(reinterpret_cast<const char*>(m_strSerial.utf16()), m_strSerial.size() * 2);
            send(QStringLiteral("0001060C") + QString::fromLatin1(baUtf16.toHex()));
        } else if (strTelegram == QLatin1String("00010201")) {
            send(QStringLiteral("0001020C") + activityText());
        } else if (strTelegram.startsWith(QLatin1String("00010200")) && strTelegram.size() == 14) {
            m_activity.insert(strTelegram.mid(8, 4), strTelegram.mid(12, 2) != QLatin1String("00"));
            send(QStringLiteral("0001020C") + strTelegram.mid(8));
        } else if (strTelegram.startsWith(QLatin1String("04")) && strTelegram.mid(4, 4) == QLatin1String("0100")) {
            // The channel's wire is looped back.
            send(strTelegram.left(4) + QStringLiteral("010C") + strTelegram.mid(8));
        } else if (m_bAnswerState) {
            answerState(strTelegram);
        }
    }

    // Configurations of GPIO, I2C, RS-232, ADC, LED, CAN and PWM: a set stores its parameters and reports them, a
    // get reports what is stored.
    void answerState(const QString& strTelegram)
    {
        const QString strHead = strTelegram.left(6);
        const QString strOp = strTelegram.mid(6, 2);
        const QString strParameters = strTelegram.mid(8);
        const bool bGet = strOp == QLatin1String("01");
        if (!bGet && strOp != QLatin1String("00") && strOp != QLatin1String("02"))
            return;
        const QString strStatus = strHead + QStringLiteral("0C");
        const auto byte = [](const QString& strText, int iPos) { return strText.mid(iPos, 2).toUInt(nullptr, 16); };
        const auto hex2 = [](uint u) { return QStringLiteral("%1").arg(u & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); };
        const uint uBlock = byte(strTelegram, 0);
        const uint uInst = byte(strTelegram, 2);
        const uint uFunction = byte(strTelegram, 4);
        if (uBlock == 0x01 && uInst >= 1 && uInst <= 6) {
            uchar* pFunctions = m_aGpioFunctions[uInst - 1];
            uchar& uLevels = m_aGpioLevels[uInst - 1];
            const uint uPin = byte(strParameters, 0) & 7;
            if (uFunction == 0x00 && bGet && strParameters.startsWith(QLatin1String("FF"))) {
                QString strAll;
                for (int iPin = 7; iPin >= 0; --iPin)
                    strAll += hex2(pFunctions[iPin]);
                send(strStatus + strAll);
            } else if (uFunction == 0x00) {
                if (!bGet)
                    pFunctions[uPin] = uchar(byte(strParameters, 2));
                send(strStatus + hex2(uPin) + hex2(pFunctions[uPin]));
            } else if (uFunction == 0x01) {
                if (!bGet)
                    uLevels = uchar(byte(strParameters, 0));
                send(strStatus + hex2(uLevels));
            } else if (uFunction == 0x02) {
                if (!bGet)
                    uLevels = uchar(byte(strParameters, 2) ? uLevels | (1u << uPin) : uLevels & ~(1u << uPin));
                send(strStatus + hex2(uPin) + hex2((uLevels >> uPin) & 1));
            }
        } else if (uBlock == 0x05 && uFunction == 0x01 && bGet) {
            pushAdcValues();
        } else if (uBlock == 0x05 && uFunction == 0x02 && bGet) {
            const uint uChannel = byte(strParameters, 0) & 7;
            send(strStatus + hex2(uChannel) +
                 QStringLiteral("%1").arg((uChannel * 0x90 + m_uAdcTick) & 0x3FF, 4, 16, QLatin1Char('0')).toUpper());
        } else if (uBlock == 0x06 && uFunction == 0x01) {
            const uint uLed = byte(strParameters, 0) & 7;
            if (!bGet)
                m_uLeds = uchar(byte(strParameters, 2) ? m_uLeds | (1u << uLed) : m_uLeds & ~(1u << uLed));
            send(strStatus + hex2(uLed) + hex2((m_uLeds >> uLed) & 1));
        } else if (uBlock == 0x06 && uFunction == 0x00) {
            if (!bGet)
                m_uLeds = uchar(byte(strParameters, 0));
            send(strStatus + hex2(m_uLeds));
        } else if (m_configurations.contains(strHead)) {
            if (!bGet) {
                m_configurations.insert(strHead, strParameters);
                if (strHead == QLatin1String("0A0101")) // the value is also the second field of the set-up
                    m_configurations["0A0100"] = m_configurations.value(QStringLiteral("0A0100")).left(8) + strParameters;
            }
            send(strStatus + m_configurations.value(strHead));
        }
    }

    uchar m_aGpioFunctions[6][8] = {};
    uchar m_aGpioLevels[6] = {};
    uchar m_uLeds = 0;
    uint m_uAdcTick = 0;
    // Parameters of the other configurations by block, instance and function, with the adapter's defaults.
    QMap<QString, QString> m_configurations = {
        {QStringLiteral("020100"), QStringLiteral("0400000000000186A00000")}, // spy, 100 kbit/s
        {QStringLiteral("040100"), QStringLiteral("0001C2000800010000")},   // 115200 8N1
        {QStringLiteral("040200"), QStringLiteral("0001C2000800010000")},
        {QStringLiteral("050100"), QStringLiteral("0064")},                 // sample time 100
        {QStringLiteral("090100"), QStringLiteral("01F4")},                 // 500 kBaud
        {QStringLiteral("090108"), QStringLiteral("0101")},                 // echo and receive all
        {QStringLiteral("0A0100"), QStringLiteral("000003E832")},           // 1 kHz, 50 %
        {QStringLiteral("0A0101"), QStringLiteral("32")}};

    int m_iFd = -1;
    QString m_strSlave;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
    QByteArray m_baFrame;
    bool m_bInFrame = false;
    bool m_bEscape = false;
};
