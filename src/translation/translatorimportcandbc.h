// Imports the message and signal definitions of a CAN database file into a translator's id table.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class Translator;
class TranslatorMessage;

// Reads the message and signal definitions of a CAN database text ("BO_ " and " SG_ " lines) into a
// translator's id table. The file operation and the fuzz harness both import through import().
class TranslatorImportCanDbc
{
public:
    explicit TranslatorImportCanDbc(Translator* pTranslator);

    // Imports the whole text; false when the translator holds another kind of catalogue (nothing changes
    // then) or when a definition line was refused (the rest is imported all the same).
    bool import(const QByteArray& aText);

private:
    // A message line; null when it is refused.
    TranslatorMessage* readMessage(const QString& strLine);
    bool readSignal(const QString& strLine, TranslatorMessage* pMessage);
    bool refuse(const char* pszWhat, const QString& strLine);
    // Logs a line that is not read, with its number.
    void skip(const char* pszWhat, const QString& strLine) const;
    // Puts the message into the id table; one it replaces goes, with its signals.
    void registerMessage(qulonglong uId, TranslatorMessage* pMessage);

    Translator* m_pTranslator = nullptr;
    QList<TranslatorMessage*> m_lReplaced;
    qsizetype m_iLineNumber = 0;
};
