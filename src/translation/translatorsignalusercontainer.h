#pragma once

#include <QByteArray>
#include <QJSValue>
#include <QList>

class TranslatorSignal;

// What arrays and structs share about the signals below them.
namespace TranslatorSignalUserContainer {

// Whether pTarget is pTree or lies anywhere below it. A container taking a signal that holds the container
// itself would recurse without end on receive, transmit and clone.
bool contains(const TranslatorSignal* pTree, const TranslatorSignal* pTarget);
// Whether any of lSignals changed at its last receive.
bool anyChanged(const QList<TranslatorSignal*>& lSignals);
// Whether the first iCount of lSignals have values to send.
bool allTxValid(const QList<TranslatorSignal*>& lSignals, qsizetype iCount);

// Takes the received values of lSignals as their values to send.
void copyValues(const QList<TranslatorSignal*>& lSignals);
// The value of signal uIndex, undefined past the last one.
QJSValue valueAt(const QList<TranslatorSignal*>& lSignals, uint uIndex);

enum encode_e { ENCODED, SIGNAL_FAILED, TOO_LONG };
// Transmit of a container: the length field of iFieldSize bytes, the container's offset bytes and the first
// iCount of lSignals, the field holding the size of what follows it. On a failure nothing is appended; a
// signal that failed is given through ppFailed.
encode_e encode(TranslatorSignal* pContainer, const QList<TranslatorSignal*>& lSignals, qsizetype iCount,
                int iFieldSize, bool bBigEndian, QByteArray& aTo, TranslatorSignal** ppFailed);

} // namespace TranslatorSignalUserContainer
