#include "translation/translatorsignalusercontainer.h"

#include "translation/translatorsignaluserarray.h"
#include "translation/translatorsignaluserstruct.h"

namespace TranslatorSignalUserContainer {

bool contains(const TranslatorSignal* pTree, const TranslatorSignal* pTarget)
{
    if (pTree == pTarget)
        return true;
    const QList<TranslatorSignal*>* pChildren = nullptr;
    if (const auto* pArray = qobject_cast<const TranslatorSignalUserArray*>(pTree))
        pChildren = &pArray->elements();
    else if (const auto* pStruct = qobject_cast<const TranslatorSignalUserStruct*>(pTree))
        pChildren = &pStruct->members();
    if (!pChildren)
        return false;
    for (const TranslatorSignal* pChild : *pChildren) {
        if (contains(pChild, pTarget))
            return true;
    }
    return false;
}

} // namespace TranslatorSignalUserContainer
