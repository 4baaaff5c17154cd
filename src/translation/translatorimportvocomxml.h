// Imports a VoCom catalogue into the translator's "VoCom" protocol, resolving shared functions
// and parameters.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include "translation/translatorimportxml.h"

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

    // False, with the parser's line and column in the log, when the text is no well-formed XML or nests too
    // deep, and when the translator holds another kind of catalogue; nothing changes then.
    bool import(const QByteArray& aText);

    // The signal a data type name (an element name such as TUWord) gives; null for none.
    static TranslatorSignal* createSignal(Translator* pTranslator, const QString& strDataType,
                                          const QString& strName, ushort uMask);

private:
    struct Shared
    {
        QString strSharedName;
        QString strDefinitionName;
        TranslatorImportXml::Element definition;
    };
    // Name and definition; the definition lives in the FBlock being read or in a shared table.
    using Parameter = QPair<QString, const TranslatorImportXml::Element*>;

    void readShared(const TranslatorImportXml::Element& list, const QString& strEntryName, QList<Shared>& lTable);
    void readFBlock(const TranslatorImportXml::Element& fblock);
    void readFunction(const TranslatorImportXml::Element* pFunction);
    void readParameters(const TranslatorImportXml::Element& parameters);
    static void logAttributes(const TranslatorImportXml::Element& function);
    void readClass(const TranslatorImportXml::Element& classElement);
    void readOpType(const TranslatorImportXml::Element& opTypeElement, QString& strParameterName, QString& strDataType);
    // The definition of a parameter reference; null when no entry has that name.
    const TranslatorImportXml::Element* findParameter(QString& strParameterName) const;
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
