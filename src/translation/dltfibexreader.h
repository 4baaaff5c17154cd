// Reads the FIBEX subset that describes non-verbose DLT messages into frames keyed by message id.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

class QIODevice;

// One argument of a non-verbose message as a FIBEX frame describes it: a constant text, or a value whose
// coding says how it is laid out after the message id.
struct DltFibexValue
{
    enum Kind { Text, UnsignedInteger, SignedInteger, Float, AsciiString, Utf8String };
    Kind eKind = Text;
    int iBytes = 0;
    QString strText;
};

using DltFibexFrame = QList<DltFibexValue>;

// Reads the FIBEX subset that non-verbose DLT descriptions use: frames named "ID_" + decimal message id,
// their PDUs in sequence order, and per signal the coded type of its coding. A frame whose references do not
// resolve, or whose coding is of another kind, is left out with a log line.
class DltFibexReader
{
public:
    // Adds the frames of pDevice to *pFrames; false with *pstrError set when the XML is not well formed.
    bool read(QIODevice* pDevice, QHash<quint32, DltFibexFrame>* pFrames, QString* pstrError);

private:
    struct Ref
    {
        int iSequence = 0;
        QString strRef;
    };
    struct Pdu
    {
        QString strDesc;
        QList<Ref> lSignals;
    };
    struct Coding
    {
        QString strBaseType;
        int iBitLength = 0;
    };

    void resolve(QHash<quint32, DltFibexFrame>* pFrames) const;
    bool valueOf(const QString& strSignal, DltFibexValue* pValue) const;

    QHash<QString, QList<Ref>> m_hFrames;
    QHash<QString, Pdu> m_hPdus;
    QHash<QString, QString> m_hSignalCodings;
    QHash<QString, Coding> m_hCodings;
};
