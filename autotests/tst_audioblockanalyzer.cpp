// The block step of the audio object: decoding of PCM frames, the magnitude spectrum and the level at the
// observed frequency, with the texts it gives.

#include "audiosignal.h"

#include "devices/audioblockanalyzer.h"

#include <QtTest>

#include <cmath>

namespace {

QByteArray bytes(std::initializer_list<int> lValues)
{
    QByteArray ba;
    for (const int i : lValues)
        ba.append(char(i));
    return ba;
}

} // namespace

class TestAudioBlockAnalyzer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decoding_data();
    void decoding();
    void strayBytesAreIgnored();
    void detection_data();
    void detection();
    void levelDoesNotDependOnPhase();
    void levelIsAMagnitude();
    void degenerateFormatsRunSafely_data();
    void degenerateFormatsRunSafely();
    void longBlocksAreCut();
};

void TestAudioBlockAnalyzer::decoding_data()
{
    QTest::addColumn<int>("iChannels");
    QTest::addColumn<int>("iSampleSize");
    QTest::addColumn<QByteArray>("baPayload");
    QTest::addColumn<QList<double>>("lChannel0");
    QTest::addColumn<QList<double>>("lChannel1");
    QTest::newRow("8 bit 0 127 255") << 1 << 8 << bytes({0, 127, 255}) << QList<double>{-1.0, 0.0, 128.0 / 127.0}
                                     << QList<double>();
    QTest::newRow("16 bit") << 1 << 16 << bytes({0xFF, 0x00, 0x00, 0x80, 0xFF, 0x7F})
                            << QList<double>{255.0 / 32767.0, -32768.0 / 32767.0, 1.0} << QList<double>();
    QTest::newRow("32 bit") << 1 << 32 << bytes({0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0x00, 0x00, 0x00})
                            << QList<double>{1.0, 255.0 / 2147483647.0} << QList<double>();
    QTest::newRow("two channels of 16 bit")
        << 2 << 16 << bytes({0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xFE, 0xFF})
        << QList<double>{1.0 / 32767.0, 3.0 / 32767.0} << QList<double>{2.0 / 32767.0, -2.0 / 32767.0};
    // A size without a decoding rule is read as 16 bits, as the driver records it.
    QTest::newRow("24 falls back to 16") << 1 << 24 << bytes({0xFF, 0x7F, 0x00, 0x80})
                                         << QList<double>{1.0, -32768.0 / 32767.0} << QList<double>();
    QTest::newRow("0 falls back to 16") << 1 << 0 << bytes({0xFF, 0x7F}) << QList<double>{1.0} << QList<double>();
}

void TestAudioBlockAnalyzer::decoding()
{
    QFETCH(int, iChannels);
    QFETCH(int, iSampleSize);
    QFETCH(QByteArray, baPayload);
    QFETCH(QList<double>, lChannel0);
    QFETCH(QList<double>, lChannel1);
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, iChannels, iSampleSize, 1000);
    QCOMPARE(analyzer.decode(baPayload), lChannel0.size());
    for (int i = 0; i < lChannel0.size(); ++i)
        QCOMPARE(analyzer.data(0)[i], lChannel0.at(i));
    for (int i = 0; i < lChannel1.size(); ++i)
        QCOMPARE(analyzer.data(1)[i], lChannel1.at(i));
}

void TestAudioBlockAnalyzer::strayBytesAreIgnored()
{
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, 2, 16, 1000);
    const QByteArray baBlock = pcmBlock(1024, 48000, 2, 16, {{1000, 0.5, 0}, {500, 0.5, 0}}) + bytes({1, 2, 3});
    QCOMPARE(analyzer.decode(baBlock), 1024);
}

void TestAudioBlockAnalyzer::detection_data()
{
    QTest::addColumn<int>("iRate");
    QTest::addColumn<double>("dTone");
    QTest::addColumn<int>("iObserved");
    QTest::addColumn<int>("iPresent");
    // A full-scale tone is found on its own line and the next few (47 Hz apart at 48 kHz), and nowhere else:
    // without a window it leaked above the level 1.0 onto lines kHz away.
    const QList<int> lAt48k = {50, 500, 900, 1000, 1100, 1500, 2000, 3050, 4000, 6800, 12000};
    for (const int iObserved : lAt48k) {
        QTest::addRow("48 kHz, 1000 Hz observed %d", iObserved)
            << 48000 << 1000.0 << iObserved << ((iObserved >= 900 && iObserved <= 1100) ? 1 : 0);
    }
    QTest::newRow("48 kHz, 3000 Hz observed 3000") << 48000 << 3000.0 << 3000 << 1;
    QTest::newRow("48 kHz, 3000 Hz observed 1000") << 48000 << 3000.0 << 1000 << 0;
    // Above F/4 a tone must not fold onto a lower line.
    QTest::newRow("48 kHz, 23000 Hz observed 1000") << 48000 << 23000.0 << 1000 << 0;
    QTest::newRow("48 kHz, 23000 Hz observed 23000") << 48000 << 23000.0 << 23000 << 1;
    QTest::newRow("44.1 kHz, 1000 Hz observed 1000") << 44100 << 1000.0 << 1000 << 1;
    QTest::newRow("44.1 kHz, 1000 Hz observed 2000") << 44100 << 1000.0 << 2000 << 0;
    QTest::newRow("44.1 kHz, 440 Hz observed 440") << 44100 << 440.0 << 440 << 1;
    QTest::newRow("44.1 kHz, 440 Hz observed 5000") << 44100 << 440.0 << 5000 << 0;
    QTest::newRow("8 kHz, 1000 Hz observed 1000") << 8000 << 1000.0 << 1000 << 1;
    QTest::newRow("8 kHz, 1000 Hz observed 2000") << 8000 << 1000.0 << 2000 << 0;
    QTest::newRow("96 kHz, 10000 Hz observed 10000") << 96000 << 10000.0 << 10000 << 1;
    QTest::newRow("96 kHz, 10000 Hz observed 9000") << 96000 << 10000.0 << 9000 << 0;
    QTest::newRow("silence") << 48000 << 0.0 << 1000 << 0;
    // The averaging window does not fit below F/2.
    QTest::newRow("F/2") << 48000 << 1000.0 << 24000 << 0;
}

void TestAudioBlockAnalyzer::detection()
{
    QFETCH(int, iRate);
    QFETCH(double, dTone);
    QFETCH(int, iObserved);
    QFETCH(int, iPresent);
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(iRate, 1, 16, iObserved);
    const double dAmplitude = dTone > 0 ? 1.0 : 0.0;
    QCOMPARE(analyzer.decode(pcmBlock(1024, iRate, 1, 16, {{dTone, dAmplitude, 0.3}})), 1024);
    const double dLevel = analyzer.analyse(0);
    QCOMPARE(analyzer.text(0, dLevel), QStringLiteral("signal(0, %1)=%2").arg(iObserved).arg(iPresent));
    if (dTone == 0.0 || iObserved == 24000)
        QCOMPARE(dLevel, 0.0);
}

// A steady tone's level must not swing with where the block happens to cut it.
void TestAudioBlockAnalyzer::levelDoesNotDependOnPhase()
{
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, 1, 16, 1000);
    QList<double> lLevels;
    for (const double dPhase : {0.0, M_PI / 4, M_PI / 2, 3 * M_PI / 4}) {
        analyzer.decode(pcmBlock(1024, 48000, 1, 16, {{1000, 0.5, dPhase}}));
        lLevels.append(analyzer.analyse(0));
    }
    for (const double dLevel : lLevels)
        QVERIFY2(std::fabs(dLevel - lLevels.constFirst()) < 0.01 * lLevels.constFirst(),
                 qPrintable(QStringLiteral("%1 against %2").arg(dLevel).arg(lLevels.constFirst())));
}

// The scale of the spectrum and the level: a tone of amplitude a centred on line 64 (3000 Hz) has, after the
// window, the modulus a n / 4 on its line and a n / 8 on each neighbour; each value of a pair holds half of it.
// The level, the mean of the seven values from line 63 to the first of line 66, is then a n / 14, the level a
// full-scale sine centred on a line had before the window.
void TestAudioBlockAnalyzer::levelIsAMagnitude()
{
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, 1, 32, 3000);
    analyzer.decode(pcmBlock(1024, 48000, 1, 32, {{3000, 0.25, 1.0}}));
    const double dLevel = analyzer.analyse(0);
    QVERIFY(std::fabs(analyzer.data(0)[128] - 0.25 * 1024 / 8) < 1e-3);
    QCOMPARE(analyzer.data(0)[129], analyzer.data(0)[128]);
    QVERIFY(std::fabs(analyzer.data(0)[126] - 0.25 * 1024 / 16) < 1e-3);
    QVERIFY(std::fabs(analyzer.data(0)[130] - 0.25 * 1024 / 16) < 1e-3);
    QVERIFY(analyzer.data(0)[124] < 1e-3);
    QVERIFY(std::fabs(dLevel - 0.25 * 1024 / 14) < 1e-3);
}

void TestAudioBlockAnalyzer::degenerateFormatsRunSafely_data()
{
    QTest::addColumn<int>("iFrequency");
    QTest::addColumn<int>("iChannels");
    QTest::addColumn<int>("iSampleSize");
    QTest::addColumn<QByteArray>("baPayload");
    QTest::addColumn<int>("iFrames");
    QTest::addColumn<QStringList>("lTexts");
    const QByteArray baTone = pcmBlock(1024, 48000, 1, 16, {{1000, 0.5, 0}});
    QTest::newRow("F 0") << 0 << 1 << 16 << baTone << 1024 << QStringList{QStringLiteral("signal(0, 1000)=0")};
    QTest::newRow("F negative") << -48000 << 1 << 16 << baTone << 1024 << QStringList{QStringLiteral("signal(0, 1000)=0")};
    QTest::newRow("size 0") << 48000 << 1 << 0 << baTone << 1024 << QStringList{QStringLiteral("signal(0, 1000)=1")};
    QTest::newRow("size 24") << 48000 << 1 << 24 << baTone << 1024 << QStringList{QStringLiteral("signal(0, 1000)=1")};
    QTest::newRow("17 channels") << 48000 << 17 << 16 << baTone << -1 << QStringList();
    QTest::newRow("0 channels") << 48000 << 0 << 16 << baTone << -1 << QStringList();
    QTest::newRow("empty block") << 48000 << 2 << 16 << QByteArray() << 0
                                 << QStringList{QStringLiteral("signal(0, 1000)=0"), QStringLiteral("signal(1, 1000)=0")};
    QTest::newRow("one frame") << 48000 << 1 << 8 << bytes({255}) << 1 << QStringList{QStringLiteral("signal(0, 1000)=0")};
    QTest::newRow("odd frame count") << 48000 << 1 << 16 << baTone.left(2 * 1023) << 1023
                                     << QStringList{QStringLiteral("signal(0, 1000)=1")};
}

void TestAudioBlockAnalyzer::degenerateFormatsRunSafely()
{
    QFETCH(int, iFrequency);
    QFETCH(int, iChannels);
    QFETCH(int, iSampleSize);
    QFETCH(QByteArray, baPayload);
    QFETCH(int, iFrames);
    QFETCH(QStringList, lTexts);
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(iFrequency, iChannels, iSampleSize, 1000);
    QCOMPARE(analyzer.decode(baPayload), iFrames);
    QStringList lActual;
    for (int j = 0; iFrames >= 0 && j < analyzer.channels(); ++j)
        lActual.append(analyzer.text(j, analyzer.analyse(j)));
    QCOMPARE(lActual, lTexts);
}

void TestAudioBlockAnalyzer::longBlocksAreCut()
{
    AudioBlockAnalyzer analyzer;
    analyzer.setFormat(48000, 1, 8, 1000);
    QCOMPARE(analyzer.decode(QByteArray(70000, char(200))), AudioBlockAnalyzer::kMaxFrames);
    analyzer.analyse(0);
    analyzer.setFormat(48000, 16, 32, 1000);
    QCOMPARE(analyzer.decode(QByteArray(16 * 4 * 65537, char(1))), AudioBlockAnalyzer::kMaxFrames);
    for (int j = 0; j < 16; ++j)
        analyzer.analyse(j);
}

QTEST_GUILESS_MAIN(TestAudioBlockAnalyzer)
#include "tst_audioblockanalyzer.moc"
