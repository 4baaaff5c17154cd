// The protocol catalogue: protocols, messages and typed signals that turn frames into text and script
// values into frames; scripts reach it as "tr".
#pragma once

#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>

class TranslatorMessage;
class TranslatorOwner;
class TranslatorProtocol;
class TranslatorSignal;

// A protocol catalogue: protocols that find messages in received frames, messages made of typed signals, and
// an id table that the catalogue importers fill. It turns frames into text (message name, then name=value
// per signal) and values set by a script into frames. It owns every protocol, every message and every signal
// made with it. Scripts reach it as "tr" and everything it hands them stays owned by the program.
class Translator : public QObject
{
    Q_OBJECT

public:
    // The catalogue kind. It is fixed by the first import or by openScriptFile; clear returns to the kind
    // given at construction.
    enum mode_e { MODE_NONE = 0, MODE_CAN = 1, MODE_MOST = 2, MODE_VOCOM = 3, MODE_SCRIPT = 5 };
    Q_ENUM(mode_e)

    Translator();
    explicit Translator(mode_e eMode);
    ~Translator() override;

    void setOwner(TranslatorOwner* pOwner) { m_pOwner = pOwner; }
    TranslatorOwner* owner() const { return m_pOwner; }
    mode_e mode() const { return m_eMode; }
    int verboseLevel() const { return m_iVerboseLevel; }

    // Whether an import of this kind may load: the mode is still open or already this kind. An import sets
    // the mode with setMode once its file has been read.
    bool acceptsMode(mode_e eMode) const { return m_eMode == MODE_NONE || m_eMode == eMode; }
    void setMode(mode_e eMode) { m_eMode = eMode; }

    void callCallback(QString strCaller, QString strCallback, QJSValueList args, QStringList argNames,
                      bool bTrace);
    // Deletes every signal, message and protocol, empties the id table and returns to the construction mode.
    void clear();

    // Decodes the frame at the start of aFrom. Returns 0 when nothing was translated; otherwise the bytes
    // read from the start of aFrom, after appending the frame's text to strTo and adding the count to
    // iArrayReadPos.
    int translate(const QByteArray& aFrom, QString& strTo, mode_e eMode, int& iArrayReadPos);

    // A message of the VoCom import, keyed by FBlock, function and operation type in pProtocol's table.
    TranslatorMessage* createVoComMessageMessage(TranslatorProtocol* pProtocol, uchar uFBlockId, ushort uFunctionId,
                                                 uchar uOpType, QString strFBlockName, QString strFunctionName,
                                                 QString strOpTypeName);

    // The id table of the CAN database and MOST imports.
    TranslatorMessage* messageForId(qulonglong uMessageId) const { return m_hMessageIds.value(uMessageId); }
    void insertMessageId(qulonglong uMessageId, TranslatorMessage* pMessage);
    // Deletes messages that an import replaced, with the signals in their lists, in one pass over the lists.
    void discardMessages(const QList<TranslatorMessage*>& lMessages);
    const QList<TranslatorProtocol*>& protocols() const { return m_lProtocols; }
    const QList<TranslatorMessage*>& messages() const { return m_lMessages; }
    const QList<TranslatorSignal*>& signalList() const { return m_lSignals; }

    // Messages and signals enter here from their constructors; the translator owns them from then on.
    void registerMessage(TranslatorMessage* pMessage);
    void unregisterMessage(TranslatorMessage* pMessage);
    void registerSignal(TranslatorSignal* pSignal);
    void unregisterSignal(TranslatorSignal* pSignal);
    // The rows below a protocol changed.
    void protocolItemChanged(TranslatorProtocol* pProtocol);

    // The text by which scripts name a message: the decimal form of its address.
    static QString handle(const TranslatorMessage* pMessage);
    // Registers the enumeration and the pointer types that scripts pass around.
    static void registerMetaTypes();

public Q_SLOTS:
    bool openCanDbcFile(QString strFile);
    bool openMostXmlFile(QString strFile);
    bool openVoComXmlFile(QString strFile);
    bool openScriptFile(QString strFile);
    void setVerbose(int iVerboseLevel);
    void trace(QString strText);
    QString translate(QString strFrom);
    TranslatorProtocol* createProtocol(QString strName, QString strMessageIdPositions);
    TranslatorProtocol* createProtocol(QString strName, uint uOffset, QString strMessageIdPositions);
    TranslatorProtocol* getProtocol(QString strName);
    TranslatorMessage* createMessage(QString strName, qulonglong uMessageId);
    TranslatorMessage* createMessage(QString strName, QString strMessageId);
    TranslatorMessage* getMessage(QString strMessageHandle);
    TranslatorSignal* createBool(QString strName, uint uOffset);
    TranslatorSignal* createBool(QString strName);
    TranslatorSignal* createFloat32(QString strName, uint uOffset);
    TranslatorSignal* createFloat32(QString strName);
    TranslatorSignal* createFloat64(QString strName, uint uOffset);
    TranslatorSignal* createFloat64(QString strName);
    TranslatorSignal* createInt8(QString strName, uint uOffset);
    TranslatorSignal* createInt8(QString strName);
    TranslatorSignal* createInt16(QString strName, uint uOffset);
    TranslatorSignal* createInt16(QString strName);
    TranslatorSignal* createInt32(QString strName, uint uOffset);
    TranslatorSignal* createInt32(QString strName);
    TranslatorSignal* createInt64(QString strName, uint uOffset);
    TranslatorSignal* createInt64(QString strName);
    TranslatorSignal* createUint8(QString strName, uint uOffset);
    TranslatorSignal* createUint8(QString strName);
    TranslatorSignal* createUint16(QString strName, uint uOffset);
    TranslatorSignal* createUint16(QString strName);
    TranslatorSignal* createUint32(QString strName, uint uOffset);
    TranslatorSignal* createUint32(QString strName);
    TranslatorSignal* createUint64(QString strName, uint uOffset);
    TranslatorSignal* createUint64(QString strName);
    QJSValue extractSignal(QString strText, QString strVariableName);

    // The composite and enumeration types.
    TranslatorSignal* createArray(QString strName, uint uOffset);
    TranslatorSignal* createArray(QString strName);
    TranslatorSignal* createEnum8(QString strName, uint uOffset);
    TranslatorSignal* createEnum8(QString strName);
    TranslatorSignal* createEnum16(QString strName, uint uOffset);
    TranslatorSignal* createEnum16(QString strName);
    TranslatorSignal* createEnum32(QString strName, uint uOffset);
    TranslatorSignal* createEnum32(QString strName);
    TranslatorSignal* createSpace(QString strName, uint uOffset);
    TranslatorSignal* createSpace(QString strName);
    TranslatorSignal* createString(QString strName, uint uOffset);
    TranslatorSignal* createString(QString strName);
    TranslatorSignal* createStruct(QString strName, uint uOffset);
    TranslatorSignal* createStruct(QString strName);

private:
    // Runs the message's callback: a function of the window's script, or a call request to another object.
    void makeCallback(QString strCallback, QString strTarget, QString strProject, QString strHandle);
    // The failure traces of verbose levels 1 and 2; nothing is built at other levels.
    void traceFailure(const QByteArray& aFrom, QStringView strWorkingText);
    // The end of a successful receive walk: the count, then the message's callback.
    int finishTranslation(TranslatorMessage* pMessage, int iResult, int& iArrayReadPos);
    // A CAN frame or a TelmCom frame looked up in the id table of a CAN database or MOST catalogue.
    int translateById(const QByteArray& aFrom, QString& strTo, int& iArrayReadPos);
    // The whole catalogue file; false, with a log line, when there is none to read.
    static bool readCatalogue(const char* pszOperation, const QString& strFile, QByteArray& aText);

    TranslatorOwner* m_pOwner = nullptr;              // not owned
    QList<TranslatorProtocol*> m_lProtocols;          // owned, in creation order
    QList<TranslatorMessage*> m_lMessages;            // owned: every message made with this translator
    QHash<quintptr, TranslatorMessage*> m_hMessageHandles; // the same messages by address, for handles
    QList<TranslatorSignal*> m_lSignals;              // owned
    QHash<qulonglong, TranslatorMessage*> m_hMessageIds;
    mode_e m_eMode = MODE_NONE;
    mode_e m_eInitialMode = MODE_NONE;
    int m_iVerboseLevel = 0;
    bool m_bClearing = false;
    QString m_strIdBuffer; // every frame's id text, without an allocation per frame
};
