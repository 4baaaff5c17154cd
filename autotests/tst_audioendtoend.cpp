// An audio object on a private PulseAudio sine source (1,000 Hz at 48 kHz), wired to a recording receiver: the
// project is connected and started as a user does it, and the receiver gets the object's texts.

#include "audioprojectfixture.h"
#include "pulseaudiofixture.h"

class TestAudioEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase() { m_pulse.stop(); }
    void init() { m_fixture.init(); }
    void cleanup() { m_fixture.cleanup(); }

    void toneIsReported_data();
    void toneIsReported();
    void unknownInputIsReported();

private:
    AudioProjectFixture m_fixture;
    PulseAudioFixture m_pulse;
    QString m_strSkip;
};

void TestAudioEndToEnd::initTestCase()
{
    AudioProjectFixture::initTestCase();
    m_strSkip = m_pulse.start(48000, 1000);
}

void TestAudioEndToEnd::toneIsReported_data()
{
    QTest::addColumn<int>("iSampleSize");
    QTest::addColumn<int>("iObserved");
    QTest::addColumn<QString>("strText");
    QTest::newRow("16 bit, observed 1000") << 16 << 1000 << QStringLiteral("signal(0, 1000)=1");
    QTest::newRow("8 bit, observed 1000") << 8 << 1000 << QStringLiteral("signal(0, 1000)=1");
    QTest::newRow("32 bit, observed 1000") << 32 << 1000 << QStringLiteral("signal(0, 1000)=1");
    // The source's tone is half of full scale: it is found on its own line and the next (47 Hz apart), and
    // nowhere else; without a window it leaked above the level 1.0 onto lines kHz away.
    for (const int iObserved : {50, 950, 1050, 2000, 3050, 6800}) {
        const int iPresent = qAbs(iObserved - 1000) <= 50 ? 1 : 0;
        QTest::addRow("16 bit, observed %d", iObserved)
            << 16 << iObserved << QStringLiteral("signal(0, %1)=%2").arg(iObserved).arg(iPresent);
    }
}

void TestAudioEndToEnd::toneIsReported()
{
    if (!m_strSkip.isEmpty())
        QSKIP(qPrintable(m_strSkip));
    QFETCH(int, iSampleSize);
    QFETCH(int, iObserved);
    QFETCH(QString, strText);
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                                                            {QStringLiteral("DeviceIndex"), 0},
                                                            {QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), iSampleSize},
                                                            {QStringLiteral("ObservedFrequency"), iObserved}});
    m_fixture.openProject();
    ProjectExplorer* pExplorer = m_fixture.m_pMainWindow->m_pProjectExplorer;
    QCOMPARE(pExplorer->connectProject(m_fixture.m_pProject), 1);
    pExplorer->startProject(m_fixture.m_pProject);
    Recorder* pLog = m_fixture.recorder();
    QTRY_VERIFY_WITH_TIMEOUT(pLog->m_lReceivedMessages.size() >= 20, 20000);
    const QStringList lTexts = AudioProjectFixture::texts(pLog);
    // The first blocks may hold the source's start; from then on every block reports the same.
    QVERIFY2(lTexts.mid(5).count(strText) == lTexts.size() - 5, qPrintable(lTexts.join(QLatin1Char(' '))));
    QCOMPARE(pLog->m_lReceivedMessages.constLast().m_strSource, QStringLiteral("Mic"));
    QCOMPARE(pExplorer->disconnectProject(m_fixture.m_pProject), 0);
}

void TestAudioEndToEnd::unknownInputIsReported()
{
    if (!m_strSkip.isEmpty())
        QSKIP(qPrintable(m_strSkip));
    g_bDaemon = true;
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("DeviceName"), QStringLiteral("Unplugged")},
                                                            {QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), 16}});
    m_fixture.openProject();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("MessageBox::warning: Error on opening device "
                                                                      "Opening of device .* failed:\\n.*Unplugged")));
    m_fixture.m_pMainWindow->m_pProjectExplorer->connectProject(m_fixture.m_pProject);
    g_bDaemon = false;
}

QTEST_MAIN(TestAudioEndToEnd)
#include "tst_audioendtoend.moc"
