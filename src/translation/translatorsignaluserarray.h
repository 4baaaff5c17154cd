// An array signal a script builds: elements of one layout after an optional length field, grown
// on receive from a template element.
#pragma once

#include "translation/translatorsignalusercompound.h"

// A repeated field: elements of one layout one after the other, optionally after a length field that gives
// the run's size in bytes. Element 0 is the template; receive grows the array by clones of it. The array does
// not own its elements: the translator owns every signal, the clones included.
class TranslatorSignalUserArray : public TranslatorSignalUserCompound
{
    Q_OBJECT

public:
    TranslatorSignalUserArray(Translator* pTranslator, const QString& strName, uint uOffset);

    using TranslatorSignalUserCompound::translate;
    bool translate(const QByteArray& aFrom, QString& strTo, int& iPos) override;
    bool translate(QByteArray& aTo) override;
    TranslatorSignal* clone(TranslatorNode* pItem) override;
    virtual void copySettings(TranslatorSignalUser* pSignal);

    const QList<TranslatorSignal*>& elements() const { return m_lSignals; }
    uint32_t txDimension() const { return m_uTxDimension; }

public Q_SLOTS:
    uint getDimension();
    TranslatorSignal* getSignal(uint uIndex);
    TranslatorSignal* setSignal(TranslatorSignal* pSignal);
    // uint rather than a byte: a script's 260 must be refused, not cut to 4.
    TranslatorSignal* setLengthFieldLength(uint uLength);
    TranslatorSignal* setLength(uint uLength);
    TranslatorSignal* setRxDimension(uint uElements);
    TranslatorSignal* setTxDimension(uint uElements);
    TranslatorSignal* copyValue() override;
    QJSValue getValue(uint uValue);
    QJSValue getValue(QString strValue);
    QJSValue getValue() override;
    TranslatorSignal* setValue(QJSValue svValue) override;
    TranslatorSignal* setValue(uint uSignalIndex, QJSValue svValue);
    uint getSignalCount();
    bool isTxValid() override;

public:
    // Array elements the signals of a message keep at most, however deeply the arrays are nested: a frame that
    // needs more is refused.
    static constexpr qsizetype kMaxElements = 16384;

private:
    // Whether one more element (a copy of the template with everything below it) stays within the bound;
    // traced when not.
    bool roomForAnother();
    // Whether iElements more elements that hold data stay within the bound; traced when not.
    bool roomFor(qsizetype iElements);
    // Element 0 cloned and appended; null when the array has none or it cannot be copied. The caller asked
    // roomForAnother() first.
    TranslatorSignal* grow();
    // Whether the template is all the array holds and no receive put data in it: then it holds no data and does
    // not count against the bound. Brought up to date after the elements or the decoded count change.
    void refreshPlaceholder();
    // The elements from the length field on; iCountStart is where the count of L bytes begins.
    bool translateElements(const QByteArray& aFrom, QString& strTo, int& iPos, qint64 iCountStart, quint32 uLength);

    uint32_t m_uLength = 0;
    uint32_t m_uRxDimension = 0;
    uint32_t m_uTxDimension = 0;
    uint32_t m_uDimension = 0;
    bool m_bPlaceholder = false;
};
