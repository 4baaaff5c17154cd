// The common base of array and struct user types.
#pragma once

#include "translation/translatorsignaluser.h"

#include <QList>

// What an array and a struct are alike in: the signals below them (owned by the translator), an optional length
// field before them, and the refusal of a nesting that is too deep. It has no meta-object of its own: scripts
// see the slots of the array and the struct.
class TranslatorSignalUserCompound : public TranslatorSignalUser
{
public:
    using TranslatorSignalUser::translate;
    bool translateFromText(const QString& strFrom, int& iPos) override;
    // The signals below take the message too.
    void setMessage(TranslatorMessage* pMessage) override;
    // Array elements below this compound at any depth, its own included.
    qsizetype heldElements() const { return m_iElements; }
    // Of those, the ones that hold data: the template of an array that holds no element is a placeholder.
    qsizetype dataElements() const { return m_iElements - m_iPlaceholders; }

protected:
    // pszKind names the compound in traces: "Array" or "Struct".
    TranslatorSignalUserCompound(Translator* pTranslator, const QString& strName, uint uOffset, const char* pszKind);

    // Traces that the nesting below this compound is too deep; false.
    bool refuseTooDeep(const char* pszOperation);
    // Takes pSignal as the last signal below, in the compound's message and tree row; null, traced, for no signal,
    // one that holds this compound (it would be its own element) or one that would make the chain of compounds
    // it joins deeper than the nesting bound, counted from the outermost compound above this one.
    TranslatorSignal* adopt(TranslatorSignal* pSignal, const char* pszOperation);
    // Takes pSignal as the last signal below without a check or tree row: a copy of a signal already below.
    void hold(TranslatorSignal* pSignal);
    // Array elements that hold data, at any depth, of the message this compound is in: of every compound of its
    // message and of the outermost compounds above this one.
    qsizetype elementsInAll() const;
    // Counts iCount more (or, negative, fewer) placeholders here and in every compound above.
    void addPlaceholders(qsizetype iCount);
    // The size of the length field: 0 (none), 1, 2 or 4; anything else is refused, traced, with null.
    TranslatorSignal* setFieldSize(uint uSize, const char* pszOperation);
    // The received values of the signals below become their values to send.
    TranslatorSignal* copyReceivedValues();
    // The end of a receive that began at iTextStart of strTo: the changed and valid flags, and a suppressed
    // compound keeps only its item start. Returns bResult.
    bool finishReceive(bool bResult, QString& strTo, qsizetype iTextStart);
    // The signal below of that name; null when there is none.
    TranslatorSignal* signalNamed(const QString& strName) const;

    QList<TranslatorSignal*> m_lSignals; // owned by the translator
    uint8_t m_uLengthFieldLength = 0;

private:
    // Kept as signals are taken below, so that the checks need no walk through the whole tree.
    static void raiseLevelsAbove(TranslatorSignalUserCompound* pCompound, int iLevels);
    static void raiseLevels(TranslatorSignalUserCompound* pCompound, int iLevels);
    // This compound and every one above it, each once.
    QList<TranslatorSignalUserCompound*> selfAndAbove() const;

    const char* m_pszKind;
    QList<TranslatorSignalUserCompound*> m_lContainers; // the compounds holding this one
    int m_iLevels = 1; // compounds from this one down on the longest chain, itself included
    int m_iLevelsAbove = 0; // compounds above this one on the longest chain
    qsizetype m_iElements = 0; // array elements below this compound at any depth, its own included
    qsizetype m_iPlaceholders = 0; // of those, templates of arrays that hold no element
};
