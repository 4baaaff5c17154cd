// The block's key from its block and instance ids, and its conflict keys in a form scripts can read.
#include "adapter/fblock.h"

FBlock::FBlock(quint8 uFBlockId, quint8 uInstId, quint8 uPinCount)
    : m_uFBlockId(uFBlockId), m_uInstId(uInstId), m_uKey(quint16(uFBlockId * 256 + uInstId)), m_uPinCount(uPinCount)
{
}

QList<int> FBlock::conflictKeyList() const
{
    QList<int> lKeys;
    lKeys.reserve(m_lConflictKeys.size());
    for (const quint16 uKey : m_lConflictKeys)
        lKeys.append(uKey);
    return lKeys;
}
