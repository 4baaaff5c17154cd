#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

class Translator;
class TranslatorMessage;
class TranslatorProtocol;
class TranslatorSignal;

// Reads a VoCom catalogue (FBlocks, functions and parameters named in attributes, with shared functions and
// parameters defined once and referenced) into the translator's "VoCom" protocol, whose id text is the
// FBlock, function and operation type bytes of a TelmCom frame. FBlocks from id 8 on also get the mandatory
// FBlock functions. The file operation and the fuzz harness both import through import().
class TranslatorImportVoComXml
{
public:
    explicit TranslatorImportVoComXml(Translator* pTranslator);

    // False, with the parser's line and column in the log, when the text is no well-formed XML, and when the
    // translator holds another kind of catalogue; nothing changes then.
    bool import(const QByteArray& aText);

    // The signal a data type name (an element name such as TUWord) gives; null for none.
    static TranslatorSignal* createSignal(Translator* pTranslator, const QString& strDataType,
                                          const QString& strName, ushort uMask);

private:
    struct Shared
    {
        QString strSharedName;
        QString strDefinitionName;
        QDomElement definition;
    };
    using Parameter = QPair<QString, QDomElement>;

    void readShared(const QDomElement& catalogue, const QString& strListName, const QString& strEntryName,
                    QList<Shared>& lTable);
    void readFBlock(const QDomElement& fblock);
    void readFunction(QDomElement function);
    void readParameters(const QDomElement& parameters);
    static void logAttributes(const QDomElement& function);
    void readClass(const QDomElement& classElement);
    void readOpType(const QDomElement& opTypeElement, QString& strParameterName, QString& strDataType);
    // The definition of a parameter reference; null when no entry has that name.
    QDomElement findParameter(QString& strParameterName) const;
    static const Shared* findShared(const QList<Shared>& lTable, const QString& strSharedName);
    // The message of an id text: made in this import, or new (one of an earlier import is replaced).
    TranslatorMessage* messageFor(quint32 uId, const QString& strKey, const QString& strName);
    void addMandatoryFunctions();

    Translator* m_pTranslator = nullptr;
    TranslatorProtocol* m_pProtocol = nullptr;
    QList<Shared> m_lSharedParameters;
    QList<Shared> m_lSharedFunctions;
    QList<Parameter> m_lParameters; // of the function being read
    // Carried over from one FBlock and function to the next.
    uchar m_uFBlockId = 0xFF;
    ushort m_uFunctionId = 0xFFFF;
    QString m_strFBlockName;
    QString m_strFunctionName;
    QString m_strFunctionKind;
    ushort m_uOpTypeMask = 0;
    QSet<QString> m_setMadeKeys;
    QList<TranslatorMessage*> m_lReplaced;
};
