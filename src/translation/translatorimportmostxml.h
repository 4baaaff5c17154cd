// Imports a MOST function catalogue into a translator: one message per FBlock, function and
// operation type, one signal per parameter.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include "translation/translatorimportxml.h"

class Translator;
class TranslatorMessage;
class TranslatorSignal;

// Reads a MOST function catalogue (FBlocks, functions, parameters and their operation types, all in element
// names and texts) into a translator's id table: one message per FBlock, function and operation type, with
// one signal per parameter carried in it. The file operation and the fuzz harness both import through
// import().
class TranslatorImportMostXml
{
public:
    explicit TranslatorImportMostXml(Translator* pTranslator);

    // False, with the parser's line and column in the log, when the text is no well-formed XML or nests too
    // deep, and when the translator holds another kind of catalogue; nothing changes then.
    bool import(const QByteArray& aText);

    // The signal a type word (the type element's name without its first letter) gives; null for none.
    static TranslatorSignal* createSignal(Translator* pTranslator, const QString& strTypeWord,
                                          const QString& strName, ushort uMask, const QString& strBasisDataType);

private:
    void readFBlock(TranslatorImportXml::Element fblock);
    void readFunction(TranslatorImportXml::Element function);
    void readParameter(TranslatorImportXml::Element parameter, bool bMethod);
    void readOpType(const QString& strElementName, bool bMethod);
    // The message of an id: made in this import, or new (one of an earlier import is replaced).
    TranslatorMessage* messageFor(quint32 uId, const QString& strName);

    Translator* m_pTranslator = nullptr;
    // Carried over from one FBlock and function to the next.
    uchar m_uFBlockId = 0xFF;
    ushort m_uFunctionId = 0xFFFF;
    QString m_strFBlockName;
    QString m_strFunctionName;
    // The parameter being read.
    QString m_strSignalName;
    QString m_strTypeWord;
    QString m_strBasisDataType;
    ushort m_uOpTypeMask = 0;
    QSet<quint32> m_setMadeIds;
    QList<TranslatorMessage*> m_lReplaced;
};
