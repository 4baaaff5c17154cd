// Chooses the receive path from the configured files, loads the catalogue at start, and connects
// the translator and the decoder to the object's lines and window.
#include "translation/configitemtranslatorobject.h"

#include "app/globals.h"
#include "app/msgbox.h"
#include "app/project.h"
#include "app/settings.h"
#include "scripting/script.h"
#include "translation/childwindowtranslatorobject.h"
#include "translation/configuretranslatorobject.h"
#include "translation/translatormessage.h"
#include "translation/translatorprotocol.h"
#include "viewers/viewerobject.h"

#include <QDebug>
#include <QFileInfo>
#include <QGraphicsSceneMouseEvent>
#include <QTimer>
#include <QToolBar>

namespace {

// Used as the class key when setFileName and slotHelp hand this object to the ViewerObject
// helpers.
const QString g_strClass = QStringLiteral("ConfigItemTranslatorObject");
// The kind name given to ViewerObject for the default title and for the tool bar.
const QString g_strKind = QStringLiteral("TranslatorObject");

} // namespace

// m_decoder keeps references to m_translator and to this object as its host. m_translator is
// declared before m_decoder, so it is already built when the decoder takes it.
ConfigItemTranslatorObject::ConfigItemTranslatorObject(ConfigScene* pScene, QList<ConfigItem*>* plItems,
                                                       const QString& strSettingsFile,
                                                       const QString& strSettingsKey)
    : ConfigItem(pScene, plItems, strSettingsFile, strSettingsKey)
    , m_decoder(m_translator, *this)
{
    m_eItemType = IT_TRANSLATOR;
    setScale(0.75);
    setDefaultPicture();
    // readSettings runs before the window is opened, so the file names and the receive path are
    // already set when the window first sees the object. It can call updateReceivePath here
    // because m_decoder was built in the initialiser list.
    readSettings();
    ViewerObject::ensureTitle(this, g_strKind);
    // A window exists only when the item belongs to a project. Every later window call checks
    // m_pWindow, so the object still works without one.
    if (m_pProject)
        m_pWindow = static_cast<ChildWindowTranslatorObject*>(m_pProject->openTranslatorObject(this));
    m_pChildWindow = m_pWindow;
    if (m_pWindow)
        QObject::connect(m_pWindow, &QObject::destroyed, this, [this]() { m_pChildWindow = nullptr; });
    ViewerObject::createToolBar(this, g_strKind, nullptr);
    m_translator.setOwner(this);
}

ConfigItemTranslatorObject::~ConfigItemTranslatorObject()
{
    // Teardown order matters here: the dialog goes first, then the window's rows drop their nodes,
    // then the translator is detached and cleared, and only then is the window deleted.
    delete std::exchange(m_pConfigureDialog, nullptr);
    // The rows let go of the model first, and nothing reaches the window while it goes.
    if (m_pWindow)
        m_pWindow->forgetNodes();
    // The owner is detached before clear(), so clearing the translator cannot reach this object
    // while it is being destroyed.
    m_translator.setOwner(nullptr);
    m_translator.clear();
    // The base pointer is cleared before the window is deleted, so the base class cannot reach a
    // window that is going away.
    m_pChildWindow = nullptr;
    // If the project has already closed the window, the QPointer is null and this deletes nothing.
    delete m_pWindow.data();
    delete std::exchange(m_pToolBar, nullptr);
}

ChildWindowTranslatorObject* ConfigItemTranslatorObject::window() const
{
    return m_pWindow;
}

void ConfigItemTranslatorObject::setDefaultPicture()
{
    m_strDefaultPicture = QStringLiteral("./images/translatorobject.png");
    setPixmap(m_strDefaultPicture);
}

void ConfigItemTranslatorObject::setFileName(const QString& strSettingsFile)
{
    ViewerObject::setFileName(this, g_strClass, strSettingsFile);
}

void ConfigItemTranslatorObject::readSettings()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::readSettings");
    // The base readSettings runs first; m_strItemName, the group the file names are read from, is
    // used only after it. A missing key gives an empty name, and an empty name means that
    // catalogue is not used.
    ConfigItem::readSettings();
    ViewerObject::readDialogSettings(this);
    Settings settings(m_strSettingsFile);
    settings.beginGroup(m_strItemName);
    m_strCanFileName = settings.value(QStringLiteral("CanFileName"), QString()).toString();
    m_strMostFileName = settings.value(QStringLiteral("MostFileName"), QString()).toString();
    m_strTelmComFileName = settings.value(QStringLiteral("TelmComFileName"), QString()).toString();
    m_strScriptFileName = settings.value(QStringLiteral("ScriptFileName"), QString()).toString();
    settings.endGroup();
    // The path is recomputed on every read, so changed settings take effect without a restart.
    updateReceivePath();
}

void ConfigItemTranslatorObject::writeSettings()
{
    ConfigItem::writeSettings();
    ViewerObject::writeSettings(this, m_pWindow);
    if (m_pWindow)
        m_pWindow->writeSettings();
}

void ConfigItemTranslatorObject::updateReceivePath()
{
    const ReceiveDecoder::path_e ePath =
        ReceiveDecoder::pathFor(m_strCanFileName, m_strMostFileName, m_strTelmComFileName, m_strScriptFileName);
    // A MOST catalogue alone decodes TelmCom frames by their function ids.
    const bool bMostOnly = m_strTelmComFileName.isEmpty() && m_strScriptFileName.isEmpty()
        && m_strCanFileName.isEmpty() && !m_strMostFileName.isEmpty();
    m_decoder.setPath(ePath, bMostOnly ? Translator::MODE_MOST : Translator::MODE_VOCOM);
}

ReceiveDecoder::path_e ConfigItemTranslatorObject::receivePath() const
{
    return m_decoder.path();
}

void ConfigItemTranslatorObject::connectSignalFromDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalFromDevice();
}

void ConfigItemTranslatorObject::disconnectSignalFromDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalFromDevice();
}

void ConfigItemTranslatorObject::connectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->connectSignalToDevice();
}

void ConfigItemTranslatorObject::disconnectSignalToDevice()
{
    if (m_pWindow)
        m_pWindow->disconnectSignalToDevice();
}

void ConfigItemTranslatorObject::startDevice()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::startDevice");
    // The path is recomputed at start so that it matches the same four names the catalogue choice
    // below reads.
    updateReceivePath();
    // Only the first non-empty file is loaded, in the order TelmCom, CAN, MOST, script. Example:
    // with both CAN and MOST set, the CAN DBC file is loaded and the MOST file is ignored.
    if (!m_strTelmComFileName.isEmpty())
        slotLoadFunctionCatalog(Translator::MODE_VOCOM, m_strTelmComFileName);
    else if (!m_strCanFileName.isEmpty())
        slotLoadFunctionCatalog(Translator::MODE_CAN, m_strCanFileName);
    else if (!m_strMostFileName.isEmpty())
        slotLoadFunctionCatalog(Translator::MODE_MOST, m_strMostFileName);
    else if (!m_strScriptFileName.isEmpty())
        slotLoadFunctionCatalog(Translator::MODE_SCRIPT, m_strScriptFileName);
    // The window is started after the catalogue load has been attempted.
    if (m_pWindow)
        m_pWindow->startDevice();
}

void ConfigItemTranslatorObject::stopDevice()
{
    if (m_bActive) {
        qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::stopDevice");
        if (m_pWindow)
            m_pWindow->stopDevice();
    }
    // The catalogue is closed even when the object is inactive, so an object switched off while
    // running does not keep its catalogue.
    slotCloseFunctionCatalog();
}

void ConfigItemTranslatorObject::startSimulation()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::startSimulation");
    if (m_pWindow)
        m_pWindow->startSimulation();
}

void ConfigItemTranslatorObject::stopSimulation()
{
    if (!m_bActive)
        return;
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::stopSimulation");
    if (m_pWindow)
        m_pWindow->stopSimulation();
}

void ConfigItemTranslatorObject::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* pEvent)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::mouseDoubleClickEvent");
    // The event is accepted so the scene stops handling it, and the double click opens the
    // configuration dialog.
    pEvent->accept();
    slotConfigure();
}

void ConfigItemTranslatorObject::receiveCommand(Message mMsg)
{
    // Commands are for the window's script.
    if (m_bActive && m_pWindow)
        m_pWindow->processCommand(mMsg);
}

void ConfigItemTranslatorObject::receiveMessage(Message mMsg)
{
    // An inactive object drops incoming messages. Active ones go through processMessage, so the
    // decoder is their only consumer.
    if (m_bActive)
        processMessage(mMsg);
}

void ConfigItemTranslatorObject::receiveResponse(Message mMsg)
{
    // Responses are passed on unchanged through processResponse, but only while the object is
    // active.
    if (m_bActive)
        processResponse(mMsg);
}

void ConfigItemTranslatorObject::processCommand(Message mMsg)
{
    // Commands never come here from receiveCommand, which hands them to the window instead.
    Q_UNUSED(mMsg)
}

void ConfigItemTranslatorObject::processMessage(Message mMsg)
{
    // The decoder picks the handling from the path set in updateReceivePath. It reports back
    // through sendDecoded, traceDecodeFailure and scriptProcessMessage.
    m_decoder.decode(mMsg);
}

void ConfigItemTranslatorObject::processResponse(Message mMsg)
{
    ConfigItem::sendResponse(mMsg);
}

void ConfigItemTranslatorObject::sendMessage(Message mMsg)
{
    ConfigItem::sendMessage(mMsg);
}

bool ConfigItemTranslatorObject::processMessageCan(Message mMsg)
{
    m_decoder.decodeCan(mMsg);
    // These message variants always return true after decoding. The response variants do nothing
    // and return false.
    return true;
}

bool ConfigItemTranslatorObject::processResponseCan(Message mMsg)
{
    Q_UNUSED(mMsg)
    return false;
}

bool ConfigItemTranslatorObject::processMessageTelmCom(Message mMsg)
{
    // Any translator mode other than MOST, including CAN and script, decodes TelmCom frames as
    // VoCom.
    m_decoder.decodeTelmCom(mMsg, m_translator.mode() == Translator::MODE_MOST ? Translator::MODE_MOST
                                                                              : Translator::MODE_VOCOM);
    return true;
}

bool ConfigItemTranslatorObject::processResponseTelmCom(Message mMsg)
{
    Q_UNUSED(mMsg)
    return false;
}

bool ConfigItemTranslatorObject::processMessageScript(Message mMsg)
{
    m_decoder.decodeScript(mMsg);
    return true;
}

bool ConfigItemTranslatorObject::processResponseScript(Message mMsg)
{
    Q_UNUSED(mMsg)
    return false;
}

void ConfigItemTranslatorObject::slotConfigure()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::slotConfigure");
    // Only a factory is passed here; ViewerObject::configure decides whether and when the dialog
    // is built.
    ViewerObject::configure(this, [this]() -> ConfigureDialog* {
        return new ConfigureTranslatorObject(m_strSettingsFile, m_strSettingsKey, this);
    });
}

void ConfigItemTranslatorObject::slotHelp()
{
    ViewerObject::openHelp(g_strClass, QStringLiteral("pageTranslatorObject.html"));
}

void ConfigItemTranslatorObject::slotLoadFunctionCatalog(Translator::mode_e eMode, QString strFile)
{
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::slotLoadFunctionCatalog:") << strFile;
    if (strFile.isEmpty())
        return;
    // Only a leading '/' counts as absolute. Example: "cat/f.xml" with project path /p becomes
    // /p/cat/f.xml.
    const QString strPath = strFile.startsWith(QLatin1Char('/'))
        ? strFile
        : m_dirProjectPath.absolutePath() + QLatin1Char('/') + strFile;
    // A missing file is reported and the catalogue loaded so far is left as it is.
    if (!QFileInfo::exists(strPath)) {
        warnLater(QStringLiteral("FCAT file does not exist:\n%1").arg(strPath));
        return;
    }
    bool bOk = true;
    QString strError;
    switch (eMode) {
    case Translator::MODE_CAN:
        bOk = m_translator.openCanDbcFile(strPath);
        strError = QStringLiteral("Error on reading CAN DBC file contend:\n%1");
        break;
    case Translator::MODE_MOST:
        bOk = m_translator.openMostXmlFile(strPath);
        strError = QStringLiteral("Error on reading MOST FCAT file contend:\n%1");
        break;
    case Translator::MODE_VOCOM:
        bOk = m_translator.openVoComXmlFile(strPath);
        strError = QStringLiteral("Error on reading TelmCom FCAT file contend:\n%1");
        break;
    // Script loading reports no result, so bOk stays true and no warning comes from here. The same
    // holds for an unknown mode, which loads nothing.
    case Translator::MODE_SCRIPT:
        m_translator.openScriptFile(strPath);
        break;
    default:
        break;
    }
    if (!bOk)
        warnLater(strError.arg(strPath));
}

void ConfigItemTranslatorObject::warnLater(const QString& strText)
{
    const QString strTitle = m_strTitle + QStringLiteral(": FCAT Warning");
    // In daemon mode the warning is shown at once. Otherwise it is queued for the event loop.
    if (g_bDaemon) {
        MsgBox::warning(nullptr, strTitle, strText);
        return;
    }
    // The lambda holds copies of the strings and has no context object, so it still runs if this
    // item is deleted before the event loop reaches it.
    QTimer::singleShot(0, [strTitle, strText]() { MsgBox::warning(nullptr, strTitle, strText); });
}

void ConfigItemTranslatorObject::slotCloseFunctionCatalog()
{
    qDebug().noquote() << QStringLiteral("ConfigItemTranslatorObject::slotCloseFunctionCatalog");
    // The rows keep their texts; none of them may point at what goes now.
    if (m_pWindow)
        m_pWindow->forgetNodes();
    // clear() runs after the rows have let go of their nodes.
    m_translator.clear();
}

Translator* ConfigItemTranslatorObject::getTranslator()
{
    return &m_translator;
}

void ConfigItemTranslatorObject::appendProtocolItem(TranslatorProtocol* pProtocol)
{
    if (pProtocol && m_pWindow)
        m_pWindow->appendProtocolRow(pProtocol);
}

void ConfigItemTranslatorObject::protocolItemChanged(TranslatorProtocol* pProtocol)
{
    if (pProtocol && m_pWindow)
        m_pWindow->protocolRowChanged(pProtocol);
}

void ConfigItemTranslatorObject::appendMessageItem(TranslatorProtocol* pProtocol, TranslatorMessage* pMessage)
{
    // The window is given only the message's name; the protocol is checked but not passed on.
    if (pProtocol && pMessage && m_pWindow)
        m_pWindow->appendMessageRow(pMessage->name());
}

void ConfigItemTranslatorObject::trace(QString strText)
{
    if (m_pWindow)
        m_pWindow->script().trace(strText);
}

void ConfigItemTranslatorObject::callCallback(QString strCaller, QString strCallback, QJSValueList args,
                                              QStringList argNames, bool bTrace)
{
    if (m_pWindow)
        m_pWindow->callCallback(strCaller, strCallback, args, argNames, bTrace);
}

void ConfigItemTranslatorObject::sendMessage(QString strTarget, QString strPayload)
{
    if (m_pWindow)
        m_pWindow->script().sendMessage(strTarget, strPayload);
}

void ConfigItemTranslatorObject::sendMessage(QString strTarget, QString strPayload, QString strMetadata)
{
    if (m_pWindow)
        m_pWindow->script().sendMessage(strTarget, strPayload, strMetadata);
}

void ConfigItemTranslatorObject::sendMessage(QString strTargetProject, QString strTarget, QString strPayload,
                                             QString strMetadata)
{
    if (m_pWindow)
        m_pWindow->script().sendMessage(strTargetProject, strTarget, strPayload, strMetadata);
}

void ConfigItemTranslatorObject::sendDecoded(const Message& mMsg)
{
    ConfigItem::sendMessage(mMsg);
}

void ConfigItemTranslatorObject::traceDecodeFailure(const QString& strText)
{
    // Decode failures take the same route as trace: into the window's script trace, and nowhere
    // when there is no window.
    if (m_pWindow)
        m_pWindow->script().trace(strText);
}

int ConfigItemTranslatorObject::scriptProcessMessage(const Message& mMsg)
{
    // Without a window the script result is 0.
    return m_pWindow ? m_pWindow->script().processMessage(mMsg) : 0;
}
