// The audio dialog offscreen on a real project file, with a private PulseAudio server for its list of inputs:
// what Apply stores, the plots it builds, how it draws blocks, and that every way out but OK discards.

#include "audioprojectfixture.h"
#include "pulseaudiofixture.h"

#include "devicedialogs/configurecomdeviceaudio.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <qcustomplot.h>

#include <cmath>

namespace {

// The dialog's widgets by their object names.
template <class Widget, class Pointer>
Widget* widget(const Pointer& pDialog, const char* pszName)
{
    // `&*pDialog` turns a std::unique_ptr and a raw pointer alike into a plain pointer. One helper
    // therefore serves the slots that own their dialog and the one that gets it from the audio
    // object. findChild searches all descendants, so widgets inside the tab pages and the scroll
    // area are found by object name as well.
    auto* pWidget = (&*pDialog)->template findChild<Widget*>(QLatin1String(pszName));
    // A missing name stops the whole run through qFatal instead of handing back null. A widget
    // renamed in the form therefore fails at the lookup with its name, not later as a crash inside
    // a comparison.
    if (!pWidget)
        qFatal("no widget %s", pszName);
    return pWidget;
}

} // namespace

// Each slot builds its own dialog on the fixture's project file under the item key ConfigItem1.
// The PulseAudio server started in initTestCase serves all slots and is stopped after the last
// one.
class TestConfigureComDeviceAudio : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Stops the server that initTestCase started, once, after every slot has run.
    void cleanupTestCase() { m_pulse.stop(); }
    void init();
    void cleanup();

    void applyStoresTheKeys();
    void plotsPerStoredChannel();
    void plotDataSpectrumX();
    void plotDataTimeAxisAndScale();
    void plotDataEdgeCases();
    // Supplies the rows; QTest runs waysOutButOkDiscard once per row, with init and cleanup around
    // each run.
    void waysOutButOkDiscard_data();
    void waysOutButOkDiscard();
    void objectWritesOnlyConfirmedValues();
    void burstOfBlocksGivesFewRedraws();
    void testButtonAsksTheInput();

private:
    // Each call reads the project file as it is at that moment, so settings written just before
    // are seen. pOwner stays null when no audio object stands behind the dialog.
    std::unique_ptr<ConfigureComDeviceAudio> dialog(ConfigItem* pOwner = nullptr);
    // Opens a new Settings on the file for every read, so a check sees what reached the file
    // rather than anything the dialog keeps in memory.
    QVariant stored(const QString& strKey) const;

    AudioProjectFixture m_fixture;
    PulseAudioFixture m_pulse;
    // Empty when the server started; otherwise it holds the reason that testButtonAsksTheInput
    // hands to QSKIP.
    QString m_strSkip;
};

void TestConfigureComDeviceAudio::initTestCase()
{
    AudioProjectFixture::initTestCase();
    // A failed start does not stop the run. Only the slot that needs a real input looks at the
    // returned text; all other slots work without the server.
    m_strSkip = m_pulse.start();
}

void TestConfigureComDeviceAudio::init()
{
    m_fixture.init();
}

void TestConfigureComDeviceAudio::cleanup()
{
    // Several slots set the global daemon flag, under which message boxes become log lines. It is
    // cleared after every slot, so the next slot sees boxes again whatever the previous one left.
    g_bDaemon = false;
    m_fixture.cleanup();
}

std::unique_ptr<ConfigureComDeviceAudio> TestConfigureComDeviceAudio::dialog(ConfigItem* pOwner)
{
    return std::make_unique<ConfigureComDeviceAudio>(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), pOwner);
}

QVariant TestConfigureComDeviceAudio::stored(const QString& strKey) const
{
    return Settings(m_fixture.projectFile()).value(strKey);
}

void TestConfigureComDeviceAudio::applyStoresTheKeys()
{
    // Only Title and ItemType are stored, with no ItemName, so Apply has to choose the device
    // group's name itself.
    writeGroup(m_fixture.projectFile(), QStringLiteral("ConfigItem1"),
               {{QStringLiteral("Title"), QStringLiteral("Mic")}, {QStringLiteral("ItemType"), QStringLiteral("AudioObject")}});
    auto pDialog = dialog();
    QCOMPARE(widget<QLineEdit>(pDialog, "lineEditAliasName")->text(), QStringLiteral("Mic"));
    QCOMPARE(widget<QSpinBox>(pDialog, "spinBoxFrequency")->value(), 1000);
    // result() is -1 while no button has been pressed. After Apply it reads 1.
    QCOMPARE(pDialog->result(), -1);
    widget<QComboBox>(pDialog, "comboBoxFrequency")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxFrequency")->findText(QStringLiteral("44100")));
    widget<QComboBox>(pDialog, "comboBoxChannels")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxChannels")->findText(QStringLiteral("2")));
    widget<QComboBox>(pDialog, "comboBoxSampleSize")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxSampleSize")->findText(QStringLiteral("Int16")));
    widget<QLineEdit>(pDialog, "lineEditAliasName")->setText(QStringLiteral("Microphone"));
    widget<QPushButton>(pDialog, "pushButtonApply")->click();
    QCOMPARE(pDialog->result(), 1);
    // With no stored ItemName, Apply names the device group ComDevice1 and points the item at it.
    // The sample size chosen as the text Int16 is stored as the number 16.
    QCOMPARE(stored(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("ComDevice1"));
    QCOMPARE(stored(QStringLiteral("ConfigItem1/Title")).toString(), QStringLiteral("Microphone"));
    QCOMPARE(stored(QStringLiteral("ComDevice1/DeviceType")).toString(), QStringLiteral("Audio"));
    QCOMPARE(stored(QStringLiteral("ComDevice1/Frequency")).toString(), QStringLiteral("44100"));
    QCOMPARE(stored(QStringLiteral("ComDevice1/Channels")).toString(), QStringLiteral("2"));
    QCOMPARE(stored(QStringLiteral("ComDevice1/SampleSize")).toInt(), 16);
    QCOMPARE(stored(QStringLiteral("ComDevice1/ObservedFrequency")).toInt(), 1000);
    // A name that is there stays.
    writeGroup(m_fixture.projectFile(), QStringLiteral("ConfigItem1"), {{QStringLiteral("ItemName"), QStringLiteral("AudioObject4")}});
    // The ItemName AudioObject4 was written to the file behind the open dialog. The second Apply
    // picks it up and writes the device keys under that group. The frequency chosen before, 44100,
    // is written there too.
    widget<QSpinBox>(pDialog, "spinBoxFrequency")->setValue(2500);
    widget<QPushButton>(pDialog, "pushButtonApply")->click();
    QCOMPARE(stored(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("AudioObject4"));
    QCOMPARE(stored(QStringLiteral("AudioObject4/ObservedFrequency")).toInt(), 2500);
    QCOMPARE(stored(QStringLiteral("AudioObject4/Frequency")).toString(), QStringLiteral("44100"));
}

void TestConfigureComDeviceAudio::plotsPerStoredChannel()
{
    // Four stored channels give four time plots and four spectrum plots, one pair per channel
    // index, labelled Channel 0 to Channel 3.
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 4},
                                                            {QStringLiteral("SampleSize"), 16}});
    auto pDialog = dialog();
    QCOMPARE(pDialog->m_lTimePlots.size(), 4);
    QCOMPARE(pDialog->m_lSpectrumPlots.size(), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(pDialog->m_lTimePlots.at(i)->yAxis->label(), QStringLiteral("Channel %1").arg(i));
        QCOMPARE(pDialog->m_lSpectrumPlots.at(i)->yAxis->label(), QStringLiteral("Channel %1").arg(i));
        QCOMPARE(pDialog->m_lTimePlots.at(i)->xAxis->label(), QStringLiteral("t [samples]"));
        QCOMPARE(pDialog->m_lSpectrumPlots.at(i)->xAxis->label(), QStringLiteral("f [Hz]"));
        // The spectrum's x axis ends at 45 % of the sampling rate: 48000 × 0.45 = 21600 Hz.
        QCOMPARE(pDialog->m_lSpectrumPlots.at(i)->xAxis->range().upper, 48000 * 0.45);
        // The time plots are placed in the scroll area's contents widget, so many channels can be
        // scrolled through.
        QCOMPARE(pDialog->m_lTimePlots.at(i)->parentWidget(), widget<QWidget>(pDialog, "scrollAreaWidgetContents"));
    }
    // Apply with fewer channels rebuilds them.
    widget<QComboBox>(pDialog, "comboBoxChannels")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxChannels")->findText(QStringLiteral("1")));
    // Applying one channel drops the four pairs and leaves a single pair of plots.
    widget<QPushButton>(pDialog, "pushButtonApply")->click();
    QCOMPARE(pDialog->m_lTimePlots.size(), 1);
    QCOMPARE(pDialog->m_lSpectrumPlots.size(), 1);
}

void TestConfigureComDeviceAudio::plotDataSpectrumX()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), 16}});
    auto pDialog = dialog();
    // The values 0 to 6 repeat, so the block's largest value is 6.
    std::vector<double> vdData(1024);
    for (size_t i = 0; i < vdData.size(); ++i)
        vdData[i] = double(i % 7);
    pDialog->plotData(1, 0, vdData.data(), 1024);
    pDialog->flushPlots();
    QCPGraph* pGraph = pDialog->m_lSpectrumPlots.at(0)->graph(0);
    QCOMPARE(pGraph->dataCount(), 1024);
    // The keys come in equal pairs that match 48000 × (i / 2) / 1023 in integer arithmetic. For i
    // = 2: 48000 / 1023 = 46.9, cut to 46. For i = 4: 96000 / 1023 = 93.8, cut to 93.
    const QList<double> lExpected = {0, 0, 46, 46, 93, 93, 140, 140};
    for (int i = 0; i < lExpected.size(); ++i)
        QCOMPARE(pGraph->data()->at(i)->key, lExpected.at(i));
    // At the last index, 1023 / 2 = 511, and 48000 × 511 / 1023 = 24528000 / 1023 = 23976 after
    // integer division.
    QCOMPARE(pGraph->data()->at(1023)->key, double(48000 * 511 / 1023));
    double dMax = 0;
    for (int i = 0; i < 1024; ++i)
        dMax = std::max(dMax, pGraph->data()->at(i)->value);
    // The expected values match each input divided by the block's largest input. 6 / 6 gives the
    // peak of 1.0, and index 1 holds 1 / 6.
    QCOMPARE(dMax, 1.0);
    QCOMPARE(pGraph->data()->at(1)->value, 1.0 / 6.0);
}

void TestConfigureComDeviceAudio::plotDataTimeAxisAndScale()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 2},
                                                            {QStringLiteral("SampleSize"), 16}});
    auto pDialog = dialog();
    std::vector<double> vdData(1024);
    for (size_t i = 0; i < vdData.size(); ++i)
        vdData[i] = std::sin(double(i) / 10.0) * 0.5;
    // Before any block arrives, the time axis spans 65536 samples. A block of 1024 narrows it to
    // 0..1024.
    QCOMPARE(pDialog->m_lTimePlots.at(1)->xAxis->range().upper, 65536.0);
    pDialog->plotData(0, 1, vdData.data(), 1024);
    pDialog->flushPlots();
    QCOMPARE(pDialog->m_lTimePlots.at(1)->xAxis->range().lower, 0.0);
    QCOMPARE(pDialog->m_lTimePlots.at(1)->xAxis->range().upper, 1024.0);
    // The y axis reaches 1.0 although the sine peaks at 0.5.
    QCOMPARE(pDialog->m_lTimePlots.at(1)->yAxis->range().upper, 1.0);
    QCPGraph* pGraph = pDialog->m_lTimePlots.at(1)->graph(0);
    QCOMPARE(pGraph->dataCount(), 1024);
    // On the time plot each key is the sample index and each value is the input unchanged.
    QCOMPARE(pGraph->data()->at(10)->key, 10.0);
    QCOMPARE(pGraph->data()->at(10)->value, vdData[10]);
    // Channel 0 was not touched.
    QCOMPARE(pDialog->m_lTimePlots.at(0)->graph(0)->dataCount(), 0);
}

void TestConfigureComDeviceAudio::plotDataEdgeCases()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), 16}});
    auto pDialog = dialog();
    const double adOne[] = {3.0};
    // A channel without plot, and other modes, draw nothing.
    pDialog->plotData(0, 1, adOne, 1);
    pDialog->plotData(1, 5, adOne, 1);
    pDialog->plotData(1, -1, adOne, 1);
    pDialog->plotData(2, 0, adOne, 1);
    pDialog->flushPlots();
    QCOMPARE(pDialog->m_lSpectrumPlots.at(0)->graph(0)->dataCount(), 0);
    // One value: x 0.
    pDialog->plotData(1, 0, adOne, 1);
    pDialog->flushPlots();
    QCPGraph* pGraph = pDialog->m_lSpectrumPlots.at(0)->graph(0);
    QCOMPARE(pGraph->dataCount(), 1);
    QCOMPARE(pGraph->data()->at(0)->key, 0.0);
    QCOMPARE(pGraph->data()->at(0)->value, 1.0);
    // A silent spectrum stays 0.
    const std::vector<double> vdZero(1024, 0.0);
    // The largest value here is 0, and every point must still read 0.0. Dividing by the zero
    // maximum must leave no non-number in the graph.
    pDialog->plotData(1, 0, vdZero.data(), 1024);
    pDialog->flushPlots();
    for (int i = 0; i < 1024; ++i)
        QCOMPARE(pGraph->data()->at(i)->value, 0.0);
    // Nothing at all.
    pDialog->plotData(0, 0, nullptr, 0);
    pDialog->plotData(1, 0, nullptr, 0);
    pDialog->flushPlots();
    QCOMPARE(pGraph->dataCount(), 0);
}

void TestConfigureComDeviceAudio::waysOutButOkDiscard_data()
{
    QTest::addColumn<QString>("strWay");
    // Each row names one way to leave: the Cancel button, the Escape key, or close() on the
    // window.
    QTest::newRow("Cancel") << QStringLiteral("cancel");
    QTest::newRow("Escape") << QStringLiteral("escape");
    QTest::newRow("close") << QStringLiteral("close");
}

void TestConfigureComDeviceAudio::waysOutButOkDiscard()
{
    QFETCH(QString, strWay);
    // These are the stored values the dialog must come back to: 48000 Hz, two channels and an
    // observed frequency of 1200.
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 2},
                                                            {QStringLiteral("SampleSize"), 16},
                                                            {QStringLiteral("ObservedFrequency"), 1200}});
    auto pDialog = dialog();
    // The dialog is shown and waited on until exposed, so that Escape and close act on a real
    // window.
    pDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDialog.get()));
    widget<QComboBox>(pDialog, "comboBoxFrequency")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxFrequency")->findText(QStringLiteral("8000")));
    widget<QComboBox>(pDialog, "comboBoxChannels")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxChannels")->findText(QStringLiteral("16")));
    widget<QSpinBox>(pDialog, "spinBoxFrequency")->setValue(300);
    widget<QLineEdit>(pDialog, "lineEditAliasName")->setText(QStringLiteral("Changed"));
    if (strWay == QLatin1String("cancel"))
        widget<QPushButton>(pDialog, "pushButtonCancel")->click();
    else if (strWay == QLatin1String("escape"))
        QTest::keyClick(pDialog.get(), Qt::Key_Escape);
    else
        pDialog->close();
    QVERIFY(!pDialog->isVisible());
    // Every way out gives result 0. The widgets show the stored values again, and there are still
    // two time plots, matching the stored channel count rather than the 16 chosen.
    QCOMPARE(pDialog->result(), 0);
    QCOMPARE(widget<QComboBox>(pDialog, "comboBoxFrequency")->currentText(), QStringLiteral("48000"));
    QCOMPARE(widget<QComboBox>(pDialog, "comboBoxChannels")->currentText(), QStringLiteral("2"));
    QCOMPARE(widget<QSpinBox>(pDialog, "spinBoxFrequency")->value(), 1200);
    QCOMPARE(widget<QLineEdit>(pDialog, "lineEditAliasName")->text(), QStringLiteral("Mic"));
    QCOMPARE(pDialog->m_lTimePlots.size(), 2);
    // The edits reached neither Frequency nor ObservedFrequency in the file.
    QCOMPARE(stored(QStringLiteral("AudioObject1/Frequency")).toInt(), 48000);
    QCOMPARE(stored(QStringLiteral("AudioObject1/ObservedFrequency")).toInt(), 1200);
}

// A save of the project (the object's write) while the dialog shows edits keeps the stored device keys; OK then
// stores the edits and the object reads them.
void TestConfigureComDeviceAudio::objectWritesOnlyConfirmedValues()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 2},
                                                            {QStringLiteral("SampleSize"), 16},
                                                            {QStringLiteral("ObservedFrequency"), 1200}});
    // openProject creates the audio object from the file. Its slotConfigure builds the dialog and
    // keeps it in two members, the typed pointer and the generic ConfigureDialog pointer, and both
    // must refer to one object.
    m_fixture.openProject();
    ConfigItemAudio* pAudio = m_fixture.audio();
    pAudio->slotConfigure();
    ConfigureComDeviceAudio* pDialog = pAudio->m_pConfigureComDeviceAudio;
    QVERIFY(pDialog);
    QCOMPARE(static_cast<ConfigureDialog*>(pDialog), pAudio->m_pConfigureDialog);
    widget<QComboBox>(pDialog, "comboBoxFrequency")->setCurrentIndex(widget<QComboBox>(pDialog, "comboBoxFrequency")->findText(QStringLiteral("8000")));
    widget<QSpinBox>(pDialog, "spinBoxFrequency")->setValue(300);
    // The object writes while the edits are still pending. Frequency, ObservedFrequency and
    // ItemName stay as stored; only OK may write the dialog's values.
    pAudio->writeSettings();
    QCOMPARE(stored(QStringLiteral("AudioObject1/Frequency")).toInt(), 48000);
    QCOMPARE(stored(QStringLiteral("AudioObject1/ObservedFrequency")).toInt(), 1200);
    QCOMPARE(stored(QStringLiteral("ConfigItem1/ItemName")).toString(), QStringLiteral("AudioObject1"));
    // OK writes the edits, and the object takes them into m_iFrequency and m_iObservedFrequency at
    // once.
    widget<QPushButton>(pDialog, "pushButtonOk")->click();
    QVERIFY(!pDialog->isVisible());
    QCOMPARE(stored(QStringLiteral("AudioObject1/Frequency")).toInt(), 8000);
    QCOMPARE(stored(QStringLiteral("AudioObject1/ObservedFrequency")).toInt(), 300);
    QCOMPARE(pAudio->m_iFrequency, 8000);
    QCOMPARE(pAudio->m_iObservedFrequency, 300);
    // Shown again, the same dialog.
    pAudio->slotConfigure();
    QCOMPARE(pAudio->m_pConfigureComDeviceAudio, pDialog);
    QVERIFY(pDialog->isVisible());
    pDialog->reject();
}

void TestConfigureComDeviceAudio::burstOfBlocksGivesFewRedraws()
{
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), 16}});
    auto pDialog = dialog();
    // With tab 1 current, the time plots are visible and the spectrum tab is hidden.
    widget<QTabWidget>(pDialog, "tabWidget")->setCurrentIndex(1);
    pDialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(pDialog.get()));
    int iRedraws = 0;
    // The counter is connected, then 100 ms pass and it is reset, so replots caused by showing the
    // window are not counted.
    connect(pDialog->m_lTimePlots.at(0), &QCustomPlot::afterReplot, this, [&iRedraws] { ++iRedraws; });
    QTest::qWait(100);
    iRedraws = 0;
    std::vector<double> vdData(1024);
    // 200 blocks arrive back to back without a return to the event loop. Each block is the
    // constant iBlock / 200.
    for (int iBlock = 0; iBlock < 200; ++iBlock) {
        for (size_t i = 0; i < vdData.size(); ++i)
            vdData[i] = double(iBlock) / 200.0;
        pDialog->plotData(0, 0, vdData.data(), 1024);
    }
    // The whole burst gives exactly one replot, and 200 ms more bring no second one. That replot
    // shows only the last block: 199 / 200 = 0.995.
    QTRY_COMPARE_WITH_TIMEOUT(iRedraws, 1, 5000);
    QTest::qWait(200);
    QCOMPARE(iRedraws, 1);
    QCPGraph* pGraph = pDialog->m_lTimePlots.at(0)->graph(0);
    QCOMPARE(pGraph->dataCount(), 1024);
    QCOMPARE(pGraph->data()->at(0)->value, 199.0 / 200.0);

    // The spectrum on the hidden tab takes its data but is drawn only when its tab is shown.
    int iSpectrumRedraws = 0;
    connect(pDialog->m_lSpectrumPlots.at(0), &QCustomPlot::afterReplot, this, [&iSpectrumRedraws] { ++iSpectrumRedraws; });
    // Fifty blocks go to the spectrum, which sits on tab 2 and is not the current tab.
    for (int iBlock = 0; iBlock < 50; ++iBlock)
        pDialog->plotData(1, 0, vdData.data(), 1024);
    QTest::qWait(200);
    QCOMPARE(iSpectrumRedraws, 0);
    QCOMPARE(pDialog->m_lSpectrumPlots.at(0)->graph(0)->dataCount(), 1024);
    // Making tab 2 current brings about the one pending replot.
    widget<QTabWidget>(pDialog, "tabWidget")->setCurrentIndex(2);
    QTRY_COMPARE_WITH_TIMEOUT(iSpectrumRedraws, 1, 5000);
}

void TestConfigureComDeviceAudio::testButtonAsksTheInput()
{
    // Without a running server there is no input to test against, so the slot is skipped with the
    // reason that start returned.
    if (!m_strSkip.isEmpty())
        QSKIP(qPrintable(m_strSkip));
    // DeviceName holds the sine source's description, so the combo box preselects that input when
    // the dialog opens.
    m_fixture.writeProject(QStringLiteral("AudioObject1"), {{QStringLiteral("DeviceName"), m_pulse.sineDescription()},
                                                            {QStringLiteral("Frequency"), 48000},
                                                            {QStringLiteral("Channels"), 1},
                                                            {QStringLiteral("SampleSize"), 16}});
    // In daemon mode the Test button's box becomes an info log line. ignoreMessage expects that
    // line word for word, and the slot fails if it never comes.
    g_bDaemon = true;
    auto pDialog = dialog();
    QCOMPARE(widget<QComboBox>(pDialog, "comboBoxAudioDevice")->currentText(), m_pulse.sineDescription());
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("MessageBox::warning: %1 OK: This audio format IS "
                                                              "supported by the device!")
                                                   .arg(m_pulse.sineDescription())));
    widget<QPushButton>(pDialog, "pushButtonTest")->click();
    // Choosing the input again preselects its preferred format.
    widget<QComboBox>(pDialog, "comboBoxFrequency")->setCurrentIndex(-1);
    const int iSine = widget<QComboBox>(pDialog, "comboBoxAudioDevice")->currentIndex();
    // Moving to another entry and back changes the index twice, so the selection handler runs for
    // the sine input once more. This needs at least two inputs in the list.
    widget<QComboBox>(pDialog, "comboBoxAudioDevice")->setCurrentIndex(iSine == 0 ? 1 : 0);
    widget<QComboBox>(pDialog, "comboBoxAudioDevice")->setCurrentIndex(iSine);
    QCOMPARE(widget<QComboBox>(pDialog, "comboBoxFrequency")->currentText(), QStringLiteral("48000"));
    QCOMPARE(widget<QComboBox>(pDialog, "comboBoxChannels")->currentText(), QStringLiteral("1"));
}

// QTEST_MAIN creates the application object the widgets need and runs the private slots in
// declaration order, each between init and cleanup.
QTEST_MAIN(TestConfigureComDeviceAudio)
#include "tst_configurecomdeviceaudio.moc"
