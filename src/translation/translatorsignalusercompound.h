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

protected:
    // pszKind names the compound in traces: "Array" or "Struct".
    TranslatorSignalUserCompound(Translator* pTranslator, const QString& strName, uint uOffset, const char* pszKind);

    // Traces that the nesting below this compound is too deep; false.
    bool refuseTooDeep(const char* pszOperation);
    // Takes pSignal as the last signal below, in the compound's message and tree row; null, traced, for no signal,
    // one that holds this compound (it would be its own element) or one nested too deep.
    TranslatorSignal* adopt(TranslatorSignal* pSignal, const char* pszOperation);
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
    const char* m_pszKind;
};
