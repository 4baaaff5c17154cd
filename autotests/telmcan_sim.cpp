// telmcan-sim: the simulated adapter of the tests on a pseudo-terminal, for trying the adapter object by hand and
// for screenshots. Prints the slave path (the "DeviceName" of a telmCanV2 object) and serves until killed. It
// answers the configuration telegrams of its blocks. While the adapter is open it reports its time base once and
// then CAN frames: ExampleMessage 0x1F0 of motohawk.dbc with a rising temperature, and a frame 0x7FE that no
// database defines; while its ADC block is on, also the ADC values. Lines on standard input push more:
//   can <identifier> <data>     a CAN frame, both in hex
//   trace <parts> <text>        a trace of the text in that many parts
//   i2c                         a read request of the I2C bus master
//   silent on|off               the bootloader stops or resumes answering flash telegrams
//   drop <n> / corrupt <n>      the bootloader drops or corrupts its next n answers
// In bootloader mode (after "00010000") every end telegram of a flashing run prints a line with the size and
// SHA-256 of the image the bootloader holds; --flashed writes that image to a file.

#include "telmcanpeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QElapsedTimer>
#include <QTextStream>
#include <QTimer>

#include <ctype.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("telmcan-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Simulated adapter on a pseudo-terminal; prints the port to put into DeviceName.\n"
        "Lines on standard input push reports while the adapter is open:\n"
        "  can <identifier> <data>   a CAN frame, both in hex\n"
        "  trace <parts> <text>      a trace of the text in that many parts\n"
        "  i2c                       a read request of the I2C bus master\n"
        "  silent on|off             the bootloader stops or resumes answering flash telegrams\n"
        "  drop <n> / corrupt <n>    the bootloader drops or corrupts its next n answers\n"
        "Each end telegram of a flashing run prints the size and SHA-256 of the image held."));
    parser.addHelpOption();
    const QCommandLineOption interval(QStringList{QStringLiteral("i"), QStringLiteral("interval")},
                                      QStringLiteral("Milliseconds between reported CAN frames; 0 reports none."),
                                      QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption blocks(QStringList{QStringLiteral("b"), QStringLiteral("blocks")},
                                    QStringLiteral("Block keys (4 hex digits each, comma separated) that the adapter "
                                                   "reports active from the start, e.g. 0901,0601."),
                                    QStringLiteral("keys"));
    const QCommandLineOption verbose(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                     QStringLiteral("Print every telegram the adapter reads."));
    const QCommandLineOption flashed(QStringList{QStringLiteral("f"), QStringLiteral("flashed")},
                                     QStringLiteral("Write the flashed image to this file at each end telegram."),
                                     QStringLiteral("file"));
    parser.addOption(flashed);
    parser.addOption(interval);
    parser.addOption(blocks);
    parser.addOption(verbose);
    parser.process(app);

    bool bOk = false;
    const int iInterval = parser.value(interval).toInt(&bOk);
    if (!bOk || iInterval < 0) {
        QTextStream(stderr) << "telmcan-sim: the interval is not a number of milliseconds\n";
        return 2;
    }

    TelmCanPeer peer;
    if (!peer.isValid()) {
        QTextStream(stderr) << "telmcan-sim: no pseudo-terminal\n";
        return 1;
    }
    const QStringList lBlocks = parser.value(blocks).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString& strKey : lBlocks) {
        bool bKey = false;
        strKey.toUShort(&bKey, 16);
        if (strKey.size() != 4 || !bKey) {
            QTextStream(stderr) << "telmcan-sim: not a block key: " << strKey << "\n";
            return 2;
        }
        peer.m_activity.insert(strKey.toUpper(), true);
    }

    peer.m_bAnswerState = true;
    QTextStream(stdout) << peer.slave() << Qt::endl;

    QElapsedTimer clock;
    clock.start();
    quint8 uTemperature = 0;
    const auto isOpen = [&peer] { return peer.m_bOpen && !peer.m_bHungUp; };
    bool bTimeBaseSent = false;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        // Frames are reported only to an adapter that was opened and whose port is held open.
        if (!isOpen()) {
            bTimeBaseSent = false;
            return;
        }
        const quint32 uMicroseconds = quint32(clock.nsecsElapsed() / 1000);
        if (!bTimeBaseSent) {
            peer.pushTimeBase(quint64(clock.nsecsElapsed() / 1000));
            bTimeBaseSent = true;
        }
        // Temperature is a 12-bit big-endian signal from bit 0 of byte 0 into byte 2; Enable is bit 7 of byte 0.
        const quint16 uRaw = quint16(0x250 + uTemperature++ % 64);
        QByteArray baFrame = QByteArray::fromHex("804A0F0000000000");
        baFrame[0] = char(0x80 | ((uRaw >> 11) & 0x01));
        baFrame[1] = char((uRaw >> 3) & 0xFF);
        baFrame[2] = char(((uRaw & 0x07) << 5) | 0x0F);
        peer.pushCanFrame(0x1F0, QString::fromLatin1(baFrame.toHex()).toUpper(), uMicroseconds);
        peer.pushCanFrame(0x7FE, QStringLiteral("FDFE01"), uMicroseconds + 100);
        // A sampling ADC reports its channels on its own.
        if (peer.m_activity.value(QStringLiteral("0501")))
            peer.pushAdcValues();
    });
    if (iInterval > 0)
        timer.start(iInterval);

    // Each end telegram reports what the bootloader holds, so a run can be checked against its file; the pages
    // are forgotten then, so the next run starts empty.
    const QString strFlashedFile = parser.value(flashed);
    int iEndsReported = 0;
    const auto reportFlashing = [&] {
        if (peer.m_iEndTelegrams == iEndsReported)
            return;
        iEndsReported = peer.m_iEndTelegrams;
        const QByteArray aImage = peer.flashedImage();
        QTextStream(stdout) << "flashed " << aImage.size() << " bytes, sha256 "
                            << QCryptographicHash::hash(aImage, QCryptographicHash::Sha256).toHex() << Qt::endl;
        if (!strFlashedFile.isEmpty()) {
            QFile file(strFlashedFile);
            if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(aImage) != aImage.size())
                QTextStream(stderr) << "telmcan-sim: cannot write " << strFlashedFile << "\n";
        }
        peer.m_flashPages.clear();
    };

    // What the adapter read, printed on request; forgotten either way, so that a long session stays small.
    const bool bVerbose = parser.isSet(verbose);
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, &app, [&] {
        QTextStream out(stdout);
        if (bVerbose) {
            for (const QString& strTelegram : std::as_const(peer.m_lTelegrams))
                out << "read " << strTelegram << Qt::endl;
            for (const QString& strError : std::as_const(peer.m_lErrors))
                out << "broken frame " << strError << Qt::endl;
        }
        peer.m_lTelegrams.clear();
        peer.m_lErrors.clear();
        reportFlashing();
    });
    reader.start(100);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        QString strLine;
        if (!in.readLineInto(&strLine)) {
            input.setEnabled(false); // standard input closed: serve on without it
            return;
        }
        const QStringList lWords = strLine.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QTextStream err(stderr);
        if (lWords.isEmpty())
            return;
        bool bCount = false;
        const int iCount = lWords.size() == 2 ? lWords[1].toInt(&bCount) : 0;
        if (lWords[0] == QLatin1String("silent") && lWords.size() == 2 &&
            (lWords[1] == QLatin1String("on") || lWords[1] == QLatin1String("off"))) {
            peer.m_bSilent = lWords[1] == QLatin1String("on");
            return;
        }
        if (lWords[0] == QLatin1String("drop") && bCount && iCount >= 0) {
            peer.m_iDropAnswers = iCount;
            return;
        }
        if (lWords[0] == QLatin1String("corrupt") && bCount && iCount >= 0) {
            peer.m_iCorruptAnswers = iCount;
            return;
        }
        if (!isOpen()) {
            err << "telmcan-sim: the adapter is not open\n";
            return;
        }
        bool bOk = false;
        if (lWords[0] == QLatin1String("can") && lWords.size() == 3) {
            const uint uId = lWords[1].toUInt(&bOk, 16);
            const QString& strData = lWords[2];
            bool bData = strData.size() % 2 == 0 && strData.size() <= 16;
            for (const QChar c : strData)
                bData = bData && isxdigit(c.toLatin1());
            if (bOk && bData) {
                peer.pushCanFrame(uId & 0x1FFFFFFF, strData.toUpper(), quint32(clock.nsecsElapsed() / 1000));
                return;
            }
        } else if (lWords[0] == QLatin1String("trace") && lWords.size() >= 3) {
            const int iParts = lWords[1].toInt(&bOk);
            if (bOk && iParts >= 1 && iParts <= 255) {
                peer.pushTrace(strLine.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty), iParts);
                return;
            }
        } else if (lWords[0] == QLatin1String("i2c") && lWords.size() == 1) {
            peer.pushI2cReadRequest();
            return;
        }
        err << "telmcan-sim: not understood: " << strLine << "\n";
    });
    return app.exec();
}
