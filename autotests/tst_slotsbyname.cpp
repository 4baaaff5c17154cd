// Scripts, the scene and the project reach objects and windows by the names of their slots, as plain strings:
// a slot that is an ordinary member instead can be called from C++ but not by name, and nothing but a lookup
// in the meta-object shows the difference. One row per slot that each kind offers by name.

#include "adapter/configitemtelmcan.h"
#include "devices/configitemcomobject.h"
#include "scene/childwindow.h"
#include "scene/childwindowconfigviewer.h"
#include "scripting/childwindowui.h"
#include "scripting/widget.h"
#include "tests/childwindowtestobject.h"
#include "translation/childwindowtranslatorobject.h"
#include "translation/configitemdltobject.h"
#include "translation/configitemtranslatorobject.h"
#include "viewers/childwindowlogviewer.h"
#include "viewers/childwindowplotter.h"
#include "viewers/childwindowterminalobject.h"
#include "viewers/childwindowtraceviewer.h"
#include "viewers/configitemfilterobject.h"
#include "viewers/configitemplotter.h"
#include "viewers/configitemterminalobject.h"

#include <QMetaMethod>
#include <QtTest>

namespace {

// One class checked by publicSlot: pszName as used in row tags, its static meta-object, and every
// slot signature the class must offer by name.
struct Kind
{
    const char* pszName;
    const QMetaObject* pMeta;
    QList<const char*> lSlots;
};

// Slots that every child window offers by name, ChildWindow included.
const QList<const char*> g_lViewerSlots = {"processCommand(Message)", "processMessage(Message)",
                                           "processResponse(Message)", "showToolBar(bool)"};
// The playback controls of viewers: actualize, delete, pause, play and stop.
const QList<const char*> g_lTransportSlots = {"slotActualize()", "slotDelete()", "slotPause()", "slotPlay()",
                                              "slotStop()"};
// Device and simulation start and stop, for windows that run something.
const QList<const char*> g_lRunSlots = {"startDevice()", "stopDevice()", "startSimulation()", "stopSimulation()"};
// Slots that pass a Message on to the window's connections.
const QList<const char*> g_lSendSlots = {"sendCommand(Message)", "sendMessage(Message)", "sendResponse(Message)"};
// Slots that every config item below offers by name, apart from the filter object and TelmCan
// items, which list their own.
const QList<const char*> g_lItemSlots = {"receiveCommand(Message)", "receiveMessage(Message)",
                                         "receiveResponse(Message)", "processCommand(Message)",
                                         "processMessage(Message)", "processResponse(Message)",
                                         "slotConfigure()", "slotHelp()"};
// The one signature by which scripts reach a window's callbacks. It is shared by the translator,
// test and Ui windows.
const char* const g_pszCallCallback = "callCallback(QString,QString,QJSValueList,QStringList,bool)";
// Slots for the tree widgets of the translator and test windows.
const QList<const char*> g_lTreeSlots = {"itemClicked(QTreeWidgetItem*,int)", "treeWidgetDoubleClicked()",
                                         "itemReleased(QTreeWidgetItem*)"};

// Builds the table afresh on each call; publicSlot_data() and publicSlot() each call it and match
// kinds by pszName. Lists are joined with +, so a kind's rows are the shared groups followed by
// its own signatures. A slot with default arguments appears in the meta-object once per callable
// form; takeSnapshot of ChildWindowPlotter and ConfigItemPlotter, for example, lists each form it
// is expected under.
QList<Kind> kinds()
{
    return {
        {"ChildWindow", &ChildWindow::staticMetaObject,
         g_lViewerSlots
             + QList<const char*>{"windowStateChanged(Qt::WindowStates,Qt::WindowStates)", "attach()", "detach()",
                                  "moveSubWindow()"}},
        {"ChildWindowConfigViewer", &ChildWindowConfigViewer::staticMetaObject,
         {"slotNewComObject()", "slotNewPluginObject()", "slotNewAudioObject()", "slotNewTelmCanObject()",
          "slotNewOptolyzerObject()", "slotNewMostObject()", "slotNewDltObject()", "slotNewFilterObject()",
          "slotNewEditorObject()", "slotNewScriptObject()", "slotNewLogViewer()", "slotNewTraceViewer()",
          "slotNewUserInterface()", "slotNewTerminalObject()", "slotNewTestObject()", "slotNewTranslatorObject()",
          "slotNewPlotter()", "slotOpenLogViewer(int)", "slotOpenTraceViewer(int)", "slotOpenUserInterface(int)",
          "slotOpenPlotter(int)", "slotOpenTerminalObject(int)", "slotOpenTestObject(int)",
          "slotOpenTranslatorObject(int)", "slotRenameConfigViewer()", "slotMoveConfigViewer()",
          "slotAttachChildWindow()", "slotDetachChildWindow()", "slotActivateObject()", "slotRenameObject()",
          "slotSetObjectPixmap()", "slotDelObjectPixmap()", "slotCopyObject()", "slotDeleteObject()",
          "slotPasteObject()", "slotActivateLine()", "slotDeleteLine()", "slotConnectReceivers()",
          "slotDisconnectReceivers()", "slotConnectSenders()", "slotDisconnectSenders()",
          "singleConnectSender(ConfigItem*)", "singleConnectReceiver(ConfigItem*)", "processCommand(Message)",
          "processMessage(Message)", "processResponse(Message)", "receiveMessage(Message)", "showToolBar(bool)",
          "slotKeyReleased(QString,QList<QGraphicsItem*>)", "slotConfigure()", "slotHelp()"}},
        {"ChildWindowLogViewer", &ChildWindowLogViewer::staticMetaObject, g_lViewerSlots + g_lTransportSlots},
        {"ChildWindowTraceViewer", &ChildWindowTraceViewer::staticMetaObject, g_lViewerSlots + g_lTransportSlots},
        {"ChildWindowTerminalObject", &ChildWindowTerminalObject::staticMetaObject,
         g_lRunSlots + g_lViewerSlots + g_lSendSlots
             + QList<const char*>{"keyPressed(QString)", "slotDelete()", "slotPause()", "slotPlay()", "slotStop()"}},
        {"ChildWindowPlotter", &ChildWindowPlotter::staticMetaObject,
         g_lViewerSlots + g_lTransportSlots
             + QList<const char*>{"slotSnapshot()", "takeSnapshot(QString,uint,int,int)", "takeSnapshot(QString,uint,int)",
                                  "takeSnapshot(QString,uint)", "takeSnapshot(QString)", "takeSnapshot()",
                                  "slotSelectionChanged(QCPAxis::SelectableParts)"}},
        {"ConfigItemFilterObject", &ConfigItemFilterObject::staticMetaObject,
         {"append(QString)", "clear()", "get(int)", "remove(int)", "length()", "receiveCommand(Message)",
          "receiveMessage(Message)", "receiveResponse(Message)", "processCommand(Message)", "processMessage(Message)",
          "processResponse(Message)", "slotConfigure()", "slotHelp()", "stopDevice()"}},
        {"ChildWindowTranslatorObject", &ChildWindowTranslatorObject::staticMetaObject,
         g_lRunSlots + g_lViewerSlots + g_lSendSlots + g_lTreeSlots + QList<const char*>{g_pszCallCallback}},
        {"ChildWindowTestObject", &ChildWindowTestObject::staticMetaObject,
         g_lRunSlots + g_lViewerSlots + g_lSendSlots + QList<const char*>{"slotPause()", "slotPlay()", "slotStop()"}
             + g_lTreeSlots
             + QList<const char*>{g_pszCallCallback, "generateHtmlReport()", "generateHeader(QString)",
                                  "generatePageSummary(QString,QString)", "generatePageTests(QString,QString)",
                                  "generatePageDetails(QString,QString)"}},
        {"ChildWindowUi", &ChildWindowUi::staticMetaObject,
         g_lRunSlots + g_lViewerSlots + g_lSendSlots + QList<const char*>{g_pszCallCallback}},
        {"Widget", &Widget::staticMetaObject, {"findChild(QString)"}},
        {"ConfigItemTerminalObject", &ConfigItemTerminalObject::staticMetaObject, g_lItemSlots},
        {"ConfigItemPlotter", &ConfigItemPlotter::staticMetaObject,
         g_lItemSlots
             + QList<const char*>{"takeSnapshot()", "takeSnapshot(uint)", "takeSnapshot(QString,uint,int,int)"}},
        {"ConfigItemComObject", &ConfigItemComObject::staticMetaObject,
         g_lItemSlots
             + QList<const char*>{"setDeviceType(QString)", "setDeviceType(device_t)", "slotFileRecord()",
                                  "slotFilePlay()", "slotFilePause()", "slotFileStop()", "slotFileClear()",
                                  "getConfiguration()", "getConfiguration(QString)", "setBinMode(bool)",
                                  "handleCommand(QString)", "RS232_setBaudRate(int)"}},
        // processMessageTelmCom takes the message alone: a script cannot pass the two out-arguments.
        {"ConfigItemTranslatorObject", &ConfigItemTranslatorObject::staticMetaObject,
         g_lItemSlots
             + QList<const char*>{"processMessageCan(Message)", "processResponseCan(Message)",
                                  "processMessageTelmCom(Message)", "processResponseTelmCom(Message)",
                                  "processMessageScript(Message)", "processResponseScript(Message)",
                                  "slotLoadFunctionCatalog(Translator::mode_e,QString)", "slotCloseFunctionCatalog()",
                                  "getTranslator()", "appendProtocolItem(TranslatorProtocol*)",
                                  "appendMessageItem(TranslatorProtocol*,TranslatorMessage*)"}},
        {"ConfigItemDltObject", &ConfigItemDltObject::staticMetaObject,
         g_lItemSlots
             + QList<const char*>{"controlMessage_SendControlMessage(DltMessage&,QString,QString)",
                                  "controlMessage_SetLogLevel(QString,QString,int)",
                                  "controlMessage_SetDefaultLogLevel(int)",
                                  "controlMessage_SetTraceStatus(QString,QString,int)",
                                  "controlMessage_SetDefaultTraceStatus(int)", "controlMessage_SetVerboseMode(int)",
                                  "controlMessage_SetTimingPackets(bool)", "controlMessage_StoreConfig()",
                                  "controlMessage_ResetToFactoryDefault()", "controlMessage_GetLogInfo()",
                                  "controlMessage_GetSoftwareVersion()",
                                  "SendInjection(QString,QString,QString,bool,QString)"}},
        {"ConfigItemTelmCan", &ConfigItemTelmCan::staticMetaObject,
         {"processMessage(Message)", "processMessageTelmCan(Message)", "processMessageFBControl(Message)",
          "processMessageFBGpio(Message)", "processMessageFBI2c(Message)", "processMessageFBRs232(Message)",
          "processMessageFBAdc(Message)", "processMessageFBLed(Message)", "processMessageFBCan(Message)",
          "processMessageFBPwm(Message)", "processMessageFBSpi(Message)", "processMessageFBEcl(Message)",
          "processMessageFBLin(Message)", "processResponseTelmCan(Message)", "gpioGetPortState(uchar,uchar)",
          "gpioGetSinglePinState(uchar,uchar)", "gpioGetPortMode(uchar,uchar)", "gpioGetCompletePortState(uchar)",
          "gpioGetPortInterruptCapabilities(uchar,uchar)", "i2cGetMode()", "i2cGetHwMode()", "i2cGetAddress()",
          "i2cGetMask()", "i2cGetBaudrate()", "i2cGetIntervall()", "adcGetSampleTime()", "adcGetTx(uchar)",
          "adcGetMaxValue(uchar)", "adcGetFactor(uchar)", "adcGetLabel(uchar)", "adcGetRawValue(uchar)",
          "adcGetValue(uchar)", "ledGetCompleteState()", "ledGetSingleState(uchar)", "canGetBaudrate()",
          "canGetTxMode()", "canGetRxMode()", "pwmGetFrequency()", "pwmGetValue()"}},
    };
}

} // namespace

class TestSlotsByName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per kind and signature, tagged as kind, "::", signature; for example,
    // "Widget::findChild(QString)".
    void publicSlot_data()
    {
        QTest::addColumn<QString>("strKind");
        QTest::addColumn<QByteArray>("baSignature");
        for (const Kind& kind : kinds()) {
            for (const char* pszSlot : kind.lSlots)
                QTest::addRow("%s::%s", kind.pszName, pszSlot) << QString::fromLatin1(kind.pszName)
                                                               << QByteArray(pszSlot);
        }
    }

    void publicSlot()
    {
        QFETCH(QString, strKind);
        QFETCH(QByteArray, baSignature);
        // Rows carry only the kind's name, so the meta-object is found again in a fresh table.
        const QList<Kind> lKinds = kinds();
        const auto it = std::find_if(lKinds.cbegin(), lKinds.cend(),
                                     [&strKind](const Kind& kind) { return strKind == QLatin1String(kind.pszName); });
        // A row whose kind is missing from the table fails here rather than dereferencing the end
        // iterator.
        QVERIFY(it != lKinds.cend());
        const QMetaObject* pMeta = it->pMeta;
        // Makes the listed text match moc's spelling; for example, "takeSnapshot(QString, uint)"
        // becomes "takeSnapshot(QString,uint)".
        const QByteArray baNormalized = QMetaObject::normalizedSignature(baSignature.constData());
        // indexOfMethod also searches base classes, so a slot the kind inherits passes as well; -1
        // means no method under this signature.
        const int iIndex = pMeta->indexOfMethod(baNormalized.constData());
        // On failure, the normalized signature is printed, as it was looked up.
        QVERIFY2(iIndex >= 0, baNormalized.constData());
        const QMetaMethod method = pMeta->method(iIndex);
        // A signal or a Q_INVOKABLE method of that signature is found as well, but only a slot
        // passes.
        QCOMPARE(method.methodType(), QMetaMethod::Slot);
        // A protected or private slot fails here.
        QCOMPARE(method.access(), QMetaMethod::Public);
    }
};

// Builds the Qt application object that the listed window classes may need, then runs every row.
QTEST_MAIN(TestSlotsByName)
#include "tst_slotsbyname.moc"
