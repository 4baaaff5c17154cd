// Flashing the adapter's firmware from the object side: a real project with the object's real device object on
// a pseudo-terminal, the simulated adapter in its bootloader mode, and a recording view in place of the
// dialog's Firmware tab. Runs, resends, stops, refusals and a disconnect in the middle of a run.

#include "devicetestsupport.h"
#include "programfixture.h"
#include "intelhexwriter.h"
#include "telmcanpeer.h"

#include "adapter/configitemtelmcan.h"
#include "adapter/configurecomdevicetelmcan.h"
#include "adapter/firmwareimage.h"
#include "adapter/intelhex.h"
#include "app/globals.h"
#include "app/mainwindow.h"
#include "app/project.h"
#include "app/projectexplorer.h"
#include "scene/childwindowconfigviewer.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

// The Firmware tab as the object sees it: every call in order.
class RecordingFlashView : public TelmCanFlashView
{
public:
    void slotFlashClearFile() override { lEvents.append(QStringLiteral("clear")); }
    void slotFlashShowFileVersion(QString strVersion) override { lEvents.append(QStringLiteral("version ") + strVersion); }
    void slotFlashProgress(int iPercent) override
    {
        lEvents.append(QStringLiteral("progress"));
        lProgress.append(iPercent);
    }
    void slotFlashFinished() override { lEvents.append(QStringLiteral("finished")); }
    void slotFlashStopped() override { lEvents.append(QStringLiteral("stopped")); }
    void slotFlashNotAnswering(qint64 iMsSinceAnswer) override
    {
        lEvents.append(QStringLiteral("not answering"));
        lSilence.append(iMsSinceAnswer);
    }
    void slotFlashAnswered() override { lEvents.append(QStringLiteral("answered")); }

    QStringList lEvents;
    QList<int> lProgress;
    QList<qint64> lSilence;
};

// 4 KiB + 300 bytes: the descriptors with the placeholder between them, and a counting pattern elsewhere that
// leaves out the link's framing bytes FC to FE (a chunk dense in them has a test of its own).
QByteArray firmware()
{
    QByteArray aImage(4096 + 300, '\0');
    for (int i = 0; i < aImage.size(); ++i) {
        const int iByte = (i * 13 + 5) & 0xFF;
        aImage[i] = char(iByte >= 0xFC ? iByte - 8 : iByte);
    }
    const QByteArray aDescriptors =
        FirmwareImage::familyDescriptor() + FirmwareImage::serialPlaceholder() + FirmwareImage::productDescriptor();
    aImage.replace(100, aDescriptors.size(), aDescriptors);
    return aImage;
}

// Intel HEX text of an image at address 0: 16-byte records, last first, CR LF.
QByteArray hexText(const QByteArray& aImage)
{
    return IntelHexWriter::text(aImage, 16, true, "\r\n");
}

bool g_bConfirm = false;
int g_iQuestions = 0;
bool answerForeignImage(const QString&)
{
    ++g_iQuestions;
    return g_bConfirm;
}

} // namespace

class TestTelmCanFlashing : public QObject, public ProgramFixture
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void bootloaderCommands();
    void fullRun();
    void runFromTheFirmwareTab();
    void denseChunkArrivesInSplitWrites();
    void droppedAnswerIsResentAfterTheInterval();
    void wrongEchoIsResentAtOnce();
    void stopEndsTheRunAndFlashStartsAgain();
    void silentAdapterIsReportedWithItsSilence();
    void firmwareTabShowsTheAdapterIsNotAnswering();
    void projectStartedRefuses();
    void disconnectEndsTheRunUnfinished();
    void refusalsBeforeARun();
    void loadingReadsTheFileNamedNow();
    void badFileIsRefusedWithTheWarning();
    void warningNamesTheReason_data();
    void warningNamesTheReason();
    void fileThatIsNoRegularFileIsRefused_data();
    void fileThatIsNoRegularFileIsRefused();
    void hugeFileIsRefusedWithTheWarning();

private:
    void connectInBootloader();
    QString writeHex(const QString& strName, const QByteArray& aText);
    ConfigItemTelmCan* adapter() const;
    QStringList flashTelegrams() const;
    bool runFinished() const { return m_view.lEvents.contains(QStringLiteral("finished")); }

    std::unique_ptr<TelmCanPeer> m_pPeer;
    Project* m_pProject = nullptr;
    RecordingFlashView m_view;
};

void TestTelmCanFlashing::initTestCase()
{
    initProgram();
    ConfigItemTelmCan::s_pfnConfirmForeignImage = answerForeignImage;
}

void TestTelmCanFlashing::init()
{
    QVERIFY(prepareProgram(true));
    g_bConfirm = false;
    g_iQuestions = 0;
    m_view = RecordingFlashView();
    openMainWindow();
    m_pPeer = std::make_unique<TelmCanPeer>();
    QVERIFY(m_pPeer->isValid());

    // The device keys as the adapter dialog writes them, for the V2 on its serial driver.
    const QString strFile = m_pDir->filePath(QStringLiteral("flash.vop"));
    writeGroup(strFile, QStringLiteral("Project"), {{QStringLiteral("ProjectName"), QStringLiteral("flash")}});
    writeGroup(strFile, QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Adapter")},
                {QStringLiteral("ItemType"), QStringLiteral("TelmCanObject")},
                {QStringLiteral("ItemName"), QStringLiteral("TelmCanObject1")}});
    QVariantMap keys = m_pPeer->linkKeys();
    keys.insert({{QStringLiteral("Title"), QStringLiteral("Adapter")},
                 {QStringLiteral("DeviceType"), QStringLiteral("telmCanV2")}});
    writeGroup(strFile, QStringLiteral("TelmCanObject1"), keys);
    m_pProject = m_pMainWindow->m_pProjectExplorer->openProject(strFile);
    QVERIFY(m_pProject);
    QVERIFY(adapter());
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->connectProject(m_pProject), 1);
    QTRY_VERIFY_WITH_TIMEOUT(!adapter()->getInstalledFirmwareVersion().isEmpty(), 20000);
    adapter()->setFlashView(&m_view);
    adapter()->setFlashAnswerInterval(200);
}

void TestTelmCanFlashing::cleanup()
{
    if (ConfigItemTelmCan* pAdapter = m_pProject ? adapter() : nullptr)
        pAdapter->setFlashView(nullptr);
    m_pProject = nullptr;
    QVERIFY(closeMainWindow());
    m_pPeer.reset();
    QVERIFY(leaveProgram());
}

ConfigItemTelmCan* TestTelmCanFlashing::adapter() const
{
    for (ConfigItem* pItem : std::as_const(m_pProject->m_pConfigViewer->m_lConfigItems)) {
        if (auto* pAdapter = qobject_cast<ConfigItemTelmCan*>(pItem))
            return pAdapter;
    }
    return nullptr;
}

QStringList TestTelmCanFlashing::flashTelegrams() const
{
    return m_pPeer->m_lTelegrams.filter(QRegularExpression(QStringLiteral("^00010400")));
}

QString TestTelmCanFlashing::writeHex(const QString& strName, const QByteArray& aText)
{
    const QString strFile = m_pDir->filePath(strName);
    QFile file(strFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(aText) != aText.size())
        return QString();
    return strFile;
}

void TestTelmCanFlashing::connectInBootloader()
{
    adapter()->slotToggleApp();
    QTRY_VERIFY_WITH_TIMEOUT(m_pPeer->m_bBootloader, 20000);
}

// The tab's three commands: to the bootloader, reconnect under its serial, show what the adapter reported.
void TestTelmCanFlashing::bootloaderCommands()
{
    ConfigItemTelmCan* pAdapter = adapter();
    QCOMPARE(pAdapter->getInstalledFirmwareVersion(), QStringLiteral("1.2.3.4"));
    QTRY_COMPARE_WITH_TIMEOUT(pAdapter->getInstalledSerialNumber(), QStringLiteral("TC-0042"), 20000);

    m_pPeer->m_lTelegrams.clear();
    pAdapter->slotToggleApp();
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams, QStringList{"00010000"}, 20000);
    QVERIFY(m_pPeer->m_bBootloader);

    QSignalSpy commands(pAdapter, &ConfigItem::signalVCommand);
    pAdapter->slotReconnect(QStringLiteral("0000000000000"));
    QCOMPARE(commands.size(), 1);
    const Message command = commands[0][0].value<Message>();
    QCOMPARE(command.m_strMetadata, QStringLiteral("reconnect"));
    QCOMPARE(command.m_strPayload, QStringLiteral("0000000000000"));
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_lTelegrams.mid(1, 1), QStringList{"0001010001"}, 20000);
    QVERIFY(m_pPeer->m_lErrors.isEmpty());
}

void TestTelmCanFlashing::fullRun()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    // Each chunk goes once on a link that answers: a loaded machine answers later than the short interval the
    // other runs use to see resends, and a resend would be right there but is not what this run counts.
    pAdapter->setFlashAnswerInterval(20000);
    const QByteArray aImage = firmware();
    const QString strFile = writeHex(QStringLiteral("fw.hex"), hexText(aImage));

    QVERIFY2(pAdapter->slotLoadFile(strFile), qPrintable(pAdapter->flashRefusal()));
    QCOMPARE(m_view.lEvents, QStringList{"version 0.0.0.0"});
    QCOMPARE(pAdapter->flashImage(), aImage);
    m_pPeer->m_lTelegrams.clear();
    QVERIFY2(pAdapter->slotFlashFile(QStringLiteral("abc")), qPrintable(pAdapter->flashRefusal()));
    QVERIFY(pAdapter->isFlashing());
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 60000);

    QByteArray aExpected = aImage;
    const QByteArray aSerial = QByteArray::fromHex("0A03610062006300" "0000") + QByteArray(20, '\0');
    aExpected.replace(100 + FirmwareImage::familyDescriptor().size(), aSerial.size(), aSerial);
    QCOMPARE(aExpected.size(), aImage.size());
    QCOMPARE(m_pPeer->flashedImage().toHex(), aExpected.toHex());

    // The end telegram once, after the last chunk's answer.
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_iEndTelegrams, 1, 20000);
    QCOMPARE(m_pPeer->m_lTelegrams.last(), QStringLiteral("0001040002"));
    QCOMPARE(m_pPeer->m_lTelegrams.size(), int(FirmwareImage::chunkCount(aImage.size())) + 1);
    QVERIFY(m_pPeer->m_lErrors.isEmpty());

    // Progress per confirmed chunk, rising, below 100 until the last one; then finished.
    const int iChunks = int(FirmwareImage::chunkCount(aImage.size()));
    QCOMPARE(m_view.lProgress.size(), iChunks);
    for (int i = 0; i + 1 < iChunks; ++i) {
        QVERIFY(m_view.lProgress[i] < 100);
        QVERIFY(i == 0 || m_view.lProgress[i] >= m_view.lProgress[i - 1]);
    }
    QCOMPARE(m_view.lProgress.last(), 100);
    QCOMPARE(m_view.lEvents.last(), QStringLiteral("finished"));
    QVERIFY(!pAdapter->isFlashing());
    QVERIFY(!pAdapter->isFlashImageHeld());
    QVERIFY(!pAdapter->m_answerTimer.isActive());

    // Answers after the end change nothing.
    m_pPeer->send(QStringLiteral("0001040C0100000000") + QStringLiteral("20"));
    QTest::qWait(300);
    QCOMPARE(m_pPeer->m_iEndTelegrams, 1);
    QCOMPARE(m_view.lProgress.size(), iChunks);
}

// 32 FE bytes become 64 escaped bytes: with the length and the frame bytes the telegram is longer than one
// write of the device ("MaxMessagesSizeTx" 64), so it can only arrive in split writes.
// The same run from the dialog's Firmware tab: the buttons show the run only once it started, the bar stays below
// 100 until the adapter confirmed the last chunk, and then the dialog is idle again.
void TestTelmCanFlashing::runFromTheFirmwareTab()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QByteArray aImage = firmware();
    const QString strFile = writeHex(QStringLiteral("fw.hex"), hexText(aImage));
    pAdapter->slotConfigure();
    QWidget* pDialog = pAdapter->m_pTelmCanDialog;
    QVERIFY(pDialog);
    auto* pFlash = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonFlash"));
    auto* pStop = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonStopFlashing"));
    auto* pOk = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonOk"));
    auto* pBar = pDialog->findChild<QProgressBar*>(QStringLiteral("progressBarFlashing"));
    QVERIFY(pFlash && pStop && pOk && pBar);
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditFlashFile"))->setText(strFile);
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditReplace"))->setText(QStringLiteral("abc"));

    // A peer that answers nothing: the run started, so the dialog shows it, and the bar stays at 0.
    m_pPeer->m_bSilent = true;
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QVERIFY(pAdapter->isFlashing());
    QVERIFY(!pFlash->isEnabled());
    QVERIFY(pStop->isEnabled());
    QVERIFY(!pOk->isEnabled());
    QCOMPARE(pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditFileVersion"))->text(), QStringLiteral("0.0.0.0"));
    QTest::qWait(300);
    QCOMPARE(pBar->value(), 0);
    // Cancel is off during the run, and so are Escape and the close button.
    pDialog->show();
    QTest::keyClick(pDialog, Qt::Key_Escape);
    QVERIFY(pDialog->isVisible());
    QVERIFY(!pDialog->close());
    QVERIFY(pDialog->isVisible());
    QVERIFY(pAdapter->isFlashing());
    QTest::mouseClick(pStop, Qt::LeftButton);
    QVERIFY(!pAdapter->isFlashing());
    QVERIFY(pFlash->isEnabled());

    // Answered: the bar rises and reaches 100 only with the last confirmed chunk.
    m_pPeer->m_bSilent = false;
    QList<int> lValues;
    connect(pBar, &QProgressBar::valueChanged, this, [&lValues, this](int iValue) {
        if (iValue == 100)
            QCOMPARE(m_pPeer->flashedImage().size(), firmware().size());
        lValues.append(iValue);
    });
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QVERIFY(pAdapter->isFlashing());
    QTRY_VERIFY_WITH_TIMEOUT(!pAdapter->isFlashing(), 60000);
    QCOMPARE(pBar->value(), 100);
    QVERIFY(lValues.size() > 2);
    QVERIFY(std::count(lValues.cbegin(), lValues.cend(), 100) == 1);
    QVERIFY(pFlash->isEnabled());
    QVERIFY(!pStop->isEnabled());
    QVERIFY(pOk->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_iEndTelegrams, 1, 20000);
    QVERIFY(m_pPeer->m_lErrors.isEmpty());
}

void TestTelmCanFlashing::denseChunkArrivesInSplitWrites()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QByteArray aImage(32, char(0xFE));
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("dense.hex"), hexText(aImage))));
    g_bConfirm = true;
    QVERIFY(pAdapter->slotFlashFile(QString()));
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 5000);
    QCOMPARE(m_pPeer->flashedImage(), aImage);
}

void TestTelmCanFlashing::droppedAnswerIsResentAfterTheInterval()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QByteArray aImage = firmware().left(100);
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("small.hex"), hexText(aImage))));
    g_bConfirm = true;
    m_pPeer->m_lTelegrams.clear();
    m_pPeer->m_iDropAnswers = 1;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(pAdapter->slotFlashFile(QString()));
    QCOMPARE(g_iQuestions, 1);
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 20000);
    QVERIFY(clock.elapsed() >= 200);
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_iEndTelegrams, 1, 20000);
    const QStringList lSent = flashTelegrams();
    QCOMPARE(lSent.size(), 4 + 1 + 1); // chunks, the resent first, the end
    QCOMPARE(lSent[0], lSent[1]);
    QCOMPARE(m_pPeer->flashedImage(), aImage);
}

// A wrong echo does not wait for the timer: with an interval far beyond the test's patience, the run still ends.
void TestTelmCanFlashing::wrongEchoIsResentAtOnce()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    pAdapter->setFlashAnswerInterval(600000);
    const QByteArray aImage = firmware();
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(aImage))));
    m_pPeer->m_lTelegrams.clear();
    m_pPeer->m_iCorruptAnswers = 2;
    QVERIFY(pAdapter->slotFlashFile(QString()));
    QCOMPARE(g_iQuestions, 0);
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 60000);
    QTRY_COMPARE_WITH_TIMEOUT(m_pPeer->m_iEndTelegrams, 1, 20000);
    const QStringList lSent = flashTelegrams();
    QCOMPARE(lSent.size(), int(FirmwareImage::chunkCount(aImage.size())) + 2 + 1);
    QCOMPARE(lSent.mid(0, 3), QStringList(3, lSent[0]));
    QCOMPARE(m_pPeer->flashedImage(), aImage);
    // Progress counted only confirmed chunks: no repeats from the wrong answers.
    QCOMPARE(m_view.lProgress.size(), int(FirmwareImage::chunkCount(aImage.size())));
}

void TestTelmCanFlashing::stopEndsTheRunAndFlashStartsAgain()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QByteArray aImage = firmware();
    const QString strFile = writeHex(QStringLiteral("fw.hex"), hexText(aImage));
    QVERIFY(pAdapter->slotLoadFile(strFile));
    m_pPeer->m_bSilent = true;
    m_pPeer->m_lTelegrams.clear();
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("abc")));
    QTRY_VERIFY_WITH_TIMEOUT(flashTelegrams().size() >= 2, 20000); // sent and resent by the timer
    pAdapter->slotStopFlashing();
    QVERIFY(!pAdapter->isFlashing());
    QVERIFY(!pAdapter->m_answerTimer.isActive());
    QTest::qWait(100);
    const QStringList lBefore = m_pPeer->m_lTelegrams;

    // A late answer is ignored and nothing more goes out.
    m_pPeer->send(FirmwareImage::chunkEcho(lBefore.first()));
    QTest::qWait(500);
    QCOMPARE(m_pPeer->m_lTelegrams, lBefore);
    QVERIFY(m_view.lProgress.isEmpty());

    // Stop dropped the image: "Flash File" loads the file again and starts at page 0, chunk 0.
    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("abc")));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("No firmware image")));
    m_pPeer->m_bSilent = false;
    m_pPeer->m_lTelegrams.clear();
    m_pPeer->m_flashPages.clear();
    QVERIFY(pAdapter->slotLoadFile(strFile));
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("abc")));
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 60000);
    QVERIFY(m_pPeer->m_lTelegrams.first().startsWith(QLatin1String("00010400000000000020")));
    QCOMPARE(m_pPeer->flashedImage().size(), aImage.size());
}

// An adapter that stops answering: every resend tells the view how long it has been silent, growing from the
// run's start; once it answers again the view hears so, and the run goes on to its end.
void TestTelmCanFlashing::silentAdapterIsReportedWithItsSilence()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(firmware()))));
    m_view.lEvents.clear();
    m_pPeer->m_bSilent = true;
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("abc")));
    QTRY_VERIFY_WITH_TIMEOUT(m_view.lSilence.size() >= 3, 20000);
    QVERIFY(m_view.lProgress.isEmpty());
    QVERIFY(!m_view.lEvents.contains(QStringLiteral("answered")));
    for (qsizetype i = 1; i < m_view.lSilence.size(); ++i)
        QVERIFY(m_view.lSilence.at(i) > m_view.lSilence.at(i - 1));
    m_pPeer->m_bSilent = false;
    QTRY_VERIFY_WITH_TIMEOUT(runFinished(), 60000);
    const qsizetype iAnswered = m_view.lEvents.indexOf(QStringLiteral("answered"));
    QVERIFY(iAnswered > 0);
    QVERIFY(iAnswered < m_view.lEvents.indexOf(QStringLiteral("progress")));
}

// The Firmware tab says that the adapter is not answering, with the time, and stops saying so when it answers
// or when the run is stopped.
void TestTelmCanFlashing::firmwareTabShowsTheAdapterIsNotAnswering()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QString strFile = writeHex(QStringLiteral("fw.hex"), hexText(firmware()));
    pAdapter->slotConfigure();
    QWidget* pDialog = pAdapter->m_pTelmCanDialog;
    QVERIFY(pDialog);
    auto* pLabel = pDialog->findChild<QLabel*>(QStringLiteral("labelFlashAnswer"));
    auto* pFlash = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonFlash"));
    auto* pStop = pDialog->findChild<QPushButton*>(QStringLiteral("pushButtonStopFlashing"));
    QVERIFY(pLabel && pFlash && pStop);
    pDialog->findChild<QLineEdit*>(QStringLiteral("lineEditFlashFile"))->setText(strFile);
    QVERIFY(pLabel->isHidden());

    m_pPeer->m_bSilent = true;
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!pLabel->isHidden(), 20000);
    QVERIFY2(pLabel->text().contains(QStringLiteral("The adapter is not answering: no answer for")),
             qPrintable(pLabel->text()));
    QVERIFY(pLabel->text().contains(QStringLiteral("Stop Flashing")));
    // It answers again: the notice goes, and the run ends.
    m_pPeer->m_bSilent = false;
    QTRY_VERIFY_WITH_TIMEOUT(pLabel->isHidden(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!pAdapter->isFlashing(), 60000);

    // Silent again, then stopped by the user: the notice goes with the run.
    QVERIFY(pAdapter->slotLoadFile(strFile));
    m_pPeer->m_bSilent = true;
    QTest::mouseClick(pFlash, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!pLabel->isHidden(), 20000);
    QTest::mouseClick(pStop, Qt::LeftButton);
    QVERIFY(pLabel->isHidden());
}

void TestTelmCanFlashing::projectStartedRefuses()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    const QString strFile = writeHex(QStringLiteral("fw.hex"), hexText(firmware()));
    QVERIFY(pAdapter->slotLoadFile(strFile));
    m_pMainWindow->m_pProjectExplorer->startProject(m_pProject);
    QVERIFY(pAdapter->m_bSimulationStarted);
    m_pPeer->m_lTelegrams.clear();
    m_view.lEvents.clear();

    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("abc")));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("started")));
    QVERIFY(!pAdapter->isFlashing());
    QVERIFY(!pAdapter->slotLoadFile(strFile));
    QCOMPARE(m_view.lEvents, QStringList{"clear"});
    QTest::qWait(300);
    QVERIFY(flashTelegrams().isEmpty());

    m_pMainWindow->m_pProjectExplorer->stopProject(m_pProject);
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("abc")));
    pAdapter->slotStopFlashing();
}

// The link closing under a run ends it: back to idle, not finished, with the warning after the stop.
void TestTelmCanFlashing::disconnectEndsTheRunUnfinished()
{
    connectInBootloader();
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(firmware()))));
    m_pPeer->m_bSilent = true;
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("abc")));
    QTRY_VERIFY_WITH_TIMEOUT(!flashTelegrams().isEmpty(), 20000);

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^MessageBox::warning: Firmware Flashing "
                                                                      "Flashing did not finish")));
    QCOMPARE(m_pMainWindow->m_pProjectExplorer->disconnectProject(m_pProject), 0);
    QVERIFY(!pAdapter->isFlashing());
    QVERIFY(!pAdapter->m_answerTimer.isActive());
    QCOMPARE(m_view.lEvents, QStringList({"version 0.0.0.0", "stopped"}));
    QTest::qWait(50); // the deferred warning
    QVERIFY(!pAdapter->isFlashImageHeld());
}

// Nothing starts while something is missing, and the reason is there for the tab to show.
void TestTelmCanFlashing::refusalsBeforeARun()
{
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(!pAdapter->slotFlashFile(QString()));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("No firmware image")));

    // No descriptors: a typed serial has nowhere to go; an empty one asks, and No sends nothing.
    const QString strForeign = writeHex(QStringLiteral("foreign.hex"), hexText(QByteArray(200, char(0x42))));
    QVERIFY(pAdapter->slotLoadFile(strForeign));
    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("abc")));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("no serial-number descriptor")));
    QCOMPARE(g_iQuestions, 0);
    QVERIFY(!pAdapter->slotFlashFile(QString()));
    QCOMPARE(g_iQuestions, 1);
    QVERIFY(!pAdapter->flashRefusal().isEmpty());

    // A serial that does not fit the placeholder.
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(firmware()))));
    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("ABCDEFGHIJKLMN")));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("14 characters")));
    QCOMPARE(pAdapter->flashImage(), firmware());

    // A second start while a run is active.
    QVERIFY(pAdapter->slotFlashFile(QStringLiteral("ABCDEFGHIJKLM")));
    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("abc")));
    QVERIFY(!pAdapter->slotLoadFile(strForeign));
    QVERIFY(pAdapter->isFlashing());
    pAdapter->slotStopFlashing();
    QVERIFY(!pAdapter->isFlashing());
}

// Loading while no run is active forgets the image held before and its descriptors.
void TestTelmCanFlashing::loadingReadsTheFileNamedNow()
{
    ConfigItemTelmCan* pAdapter = adapter();
    QByteArray aVersioned = firmware();
    const QByteArray aVersion = QByteArray::fromHex("1E03") +
                                QByteArray(reinterpret_cast<const char*>(u"01.02.0003.04"), 26) + QByteArray(2, '\0');
    aVersioned.replace(100 + FirmwareImage::familyDescriptor().size(), aVersion.size(), aVersion);
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("a.hex"), hexText(aVersioned))));
    QCOMPARE(m_view.lEvents, QStringList{"version 1.2.3.4"});
    const QByteArray aOther(300, char(0x33));
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("b.hex"), hexText(aOther))));
    QCOMPARE(pAdapter->flashImage(), aOther);
    // The first file's descriptors are not used for the second.
    QVERIFY(!pAdapter->slotFlashFile(QStringLiteral("abc")));
    QCOMPARE(pAdapter->flashImage(), aOther);
}

void TestTelmCanFlashing::badFileIsRefusedWithTheWarning()
{
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(firmware()))));
    m_view.lEvents.clear();
    const QString strBad = writeHex(QStringLiteral("bad.hex"), QByteArray(":0400100001020304E1\n:00000001FF\n"));
    // The box says why, not only the log.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^MessageBox::warning: Error in Hex-File The "
                                                                      "Hex-File `.*bad.hex` is not valid!\nline 1: "
                                                                      "bad checksum$")));
    QVERIFY(!pAdapter->slotLoadFile(strBad));
    QVERIFY(pAdapter->flashRefusal().contains(QLatin1String("checksum")));
    QVERIFY(!pAdapter->isFlashImageHeld());
    QCOMPARE(m_view.lEvents, QStringList{"clear"});

    // A file that does not open: the field is cleared, no box.
    m_view.lEvents.clear();
    QVERIFY(!pAdapter->slotLoadFile(m_pDir->filePath(QStringLiteral("missing.hex"))));
    QVERIFY(!pAdapter->slotLoadFile(QString()));
    QCOMPARE(m_view.lEvents, QStringList({"clear", "clear"}));
}

void TestTelmCanFlashing::warningNamesTheReason_data()
{
    QTest::addColumn<QByteArray>("aText");
    QTest::addColumn<QString>("strReason");
    QTest::newRow("bad checksum on line 3")
        << QByteArray(":020000020000FC\n:0400100001020304E2\n:0400100001020304E1\n:00000001FF\n")
        << QStringLiteral("line 3: bad checksum");
    QTest::newRow("extended linear address") << QByteArray(":020000040000FA\n:00000001FF\n")
                                             << QStringLiteral("line 1: unsupported record type 04");
    QTest::newRow("not a record") << QByteArray(":0400100001020304E2\nhello\n")
                                  << QStringLiteral("line 2: the line does not begin with ':'");
    // Faults of the file as a whole have no line.
    QTest::newRow("no end-of-file record") << QByteArray(":0400100001020304E2\n")
                                           << QStringLiteral("no end-of-file record");
    QTest::newRow("no data") << QByteArray(":00000001FF\n") << QStringLiteral("no data records");
}

// The warning box carries the reason after the text it always had, so that the user learns what to mend.
void TestTelmCanFlashing::warningNamesTheReason()
{
    QFETCH(QByteArray, aText);
    QFETCH(QString, strReason);
    const QString strBad = writeHex(QStringLiteral("bad.hex"), aText);
    QTest::ignoreMessage(QtInfoMsg, QStringLiteral("MessageBox::warning: Error in Hex-File The Hex-File `%1` is not "
                                                   "valid!\n%2")
                                        .arg(strBad, strReason)
                                        .toUtf8()
                                        .constData());
    QVERIFY(!adapter()->slotLoadFile(strBad));
}

void TestTelmCanFlashing::fileThatIsNoRegularFileIsRefused_data()
{
    QTest::addColumn<QString>("strKind");
    QTest::newRow("fifo") << QStringLiteral("fifo");
    QTest::newRow("directory") << QStringLiteral("directory");
}

// A FIFO named as the firmware file would hold the window in open() until someone writes into it.
void TestTelmCanFlashing::fileThatIsNoRegularFileIsRefused()
{
    QFETCH(QString, strKind);
    ConfigItemTelmCan* pAdapter = adapter();
    QVERIFY(pAdapter->slotLoadFile(writeHex(QStringLiteral("fw.hex"), hexText(firmware()))));
    const QString strPath = m_pDir->filePath(QStringLiteral("odd.hex"));
    if (strKind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(strPath).constData(), 0600), 0);
    else
        QVERIFY(QDir().mkdir(strPath));
    m_view.lEvents.clear();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(!pAdapter->slotLoadFile(strPath));
    QVERIFY(clock.elapsed() < 5000);
    QVERIFY2(pAdapter->flashRefusal().contains(QLatin1String("not a regular file")),
             qPrintable(pAdapter->flashRefusal()));
    QVERIFY(!pAdapter->isFlashImageHeld());
    QCOMPARE(m_view.lEvents, QStringList{"clear"});
    QVERIFY(!pAdapter->slotFlashFile(QString()));
    QVERIFY(flashTelegrams().isEmpty());
}

// Text beyond the reader's bound is refused after reading just past the bound, not read whole.
void TestTelmCanFlashing::hugeFileIsRefusedWithTheWarning()
{
    ConfigItemTelmCan* pAdapter = adapter();
    const QString strHuge = m_pDir->filePath(QStringLiteral("huge.hex"));
    {
        QFile file(strHuge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(4 * IntelHex::g_iMaxFileSize)); // sparse: costs no disk
    }
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^MessageBox::warning: Error in Hex-File")));
    QVERIFY(!pAdapter->slotLoadFile(strHuge));
    QVERIFY2(pAdapter->flashRefusal().contains(QLatin1String("larger than")), qPrintable(pAdapter->flashRefusal()));
    QVERIFY(!pAdapter->isFlashImageHeld());
}

QTEST_MAIN(TestTelmCanFlashing)
#include "tst_telmcanflashing.moc"
