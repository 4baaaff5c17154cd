// Where received text may be cut or a search in it may start: never between the two halves of a surrogate pair.
#pragma once

#include <QStringView>

// iPos, or the position before it when iPos falls between the two halves of a surrogate pair. A text cut there
// would end in a lone first half and the rest begin with a lone second half: no valid UTF-16, in which a regular
// expression finds nothing at all and which shows and encodes as a replacement character.
inline qsizetype characterBoundary(QStringView str, qsizetype iPos)
{
    if (iPos > 0 && iPos < str.size() && str.at(iPos - 1).isHighSurrogate() && str.at(iPos).isLowSurrogate())
        return iPos - 1;
    return iPos;
}
