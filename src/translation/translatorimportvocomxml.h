// Imports a VoCom catalogue into the translator's "VoCom" protocol, resolving shared functions
// and parameters.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>

#include "translation/translatorimportxml.h"

#include <memory>
#include <vector>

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
    // A shared definition; its name is read from it when needed rather than held beside it.
    struct Shared
    {
        TranslatorImportXml::Element definition;
        QString definitionName() const { return definition.attribute(QStringLiteral("Name")); }
    };
    // Shared definitions by shared name: the first of a name counts, found in one lookup however many there are.
    struct SharedTable
    {
        QHash<QString, Shared> hFirst;

        void append(const QString& strSharedName, const Shared& shared);
        const Shared* find(const QString& strSharedName) const;
    };
    // Name and definition; the definition lives in the FBlock being read or in a shared table.
    using Parameter = QPair<QString, TranslatorImportXml::Element>;

    void readShared(TranslatorImportXml::Element list, const QString& strEntryName, SharedTable& table);
    void readFBlock(TranslatorImportXml::Element fblock);
    void readFunction(TranslatorImportXml::Element function);
    void readParameters(TranslatorImportXml::Element parameters);
    void appendParameter(const QString& strName, TranslatorImportXml::Element definition);
    static void logAttributes(TranslatorImportXml::Element function);
    void readClass(TranslatorImportXml::Element classElement);
    void readOpType(TranslatorImportXml::Element opTypeElement, QString& strParameterName, QString& strDataType);
    // The definition of a parameter reference; null when no entry has that name.
    TranslatorImportXml::Element findParameter(QString& strParameterName) const;
    // The message of an id text: made in this import, or new (one of an earlier import is replaced).
    TranslatorMessage* messageFor(quint32 uId, const QString& strKey, const QString& strName);
    void addMandatoryFunctions();

    Translator* m_pTranslator = nullptr;
    TranslatorProtocol* m_pProtocol = nullptr;
    // The shared lists, kept for the whole run: the tables' definitions live in them.
    std::vector<std::unique_ptr<TranslatorImportXml::Tree>> m_lSharedTrees;
    SharedTable m_sharedParameters;
    SharedTable m_sharedFunctions;
    // Of the function being read, with the first entry of each name.
    QList<Parameter> m_lParameters;
    QHash<QString, qsizetype> m_hFirstParameter;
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
