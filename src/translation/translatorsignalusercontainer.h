// What array and struct signals share: the nesting limit, the checks on their contents and their
// encoding.
#pragma once

#include <QByteArray>
#include <QJSValue>
#include <QList>

class TranslatorSignal;

// What arrays and structs share about the signals below them.
namespace TranslatorSignalUserContainer {

// Containers hold containers, and every walk through them (receive, transmit, validity, clone) recurses: a
// chain of more containers than this is refused when it is built, and a walk that meets one stops.
constexpr int kMaxNesting = 64;

// Counts the containers a walk is inside, in this thread; a walk deeper than kMaxNesting must stop.
class NestingGuard
{
public:
    NestingGuard() { ++s_iDepth; }
    ~NestingGuard() { --s_iDepth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
    bool tooDeep() const { return s_iDepth > kMaxNesting; }

private:
    static thread_local int s_iDepth;
};

// The trace of a container whose nesting is too deep, for "Struct" or "Array" of that name.
QString tooDeepText(const char* pszOperation, const char* pszKind, const QString& strName);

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
