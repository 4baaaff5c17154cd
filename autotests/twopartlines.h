#pragma once

// Lines a peer sends in two parts, laid out against a search for the line end that looks back 1,024 UTF-16 units
// from the end of what waited: where the characters lie beyond the BMP (two units each), that place falls between
// the two halves of a pair at the end of the first part and at the end of the whole line, so that a search
// starting there would find no line end at either.

#include <QByteArray>
#include <QString>

struct TwoPartLine
{
    QByteArray baFirst;
    QByteArray baSecond;  // with the line end
    QString strText;      // the line as one record holds it
};

// Whether 1,024 units back from the end of the text lies the second half of a surrogate pair.
inline bool pairHalfAt1024Back(const QByteArray& baText)
{
    const QString str = QString::fromUtf8(baText);
    return str.size() > 1024 && str.at(str.size() - 1024).isLowSurrogate();
}

// A first part of iCharacters characters and an "x", a second part of 600 characters, an "x", the number and,
// where the layout asks for it, one more "x"; then baEnd.
inline TwoPartLine twoPartLine(const QByteArray& baCharacter, qsizetype iCharacters, int iNumber,
                               const QByteArray& baEnd)
{
    TwoPartLine line;
    line.baFirst = baCharacter.repeated(iCharacters) + 'x';
    QByteArray baSecond = baCharacter.repeated(600) + 'x' + QByteArray::number(iNumber);
    if (!pairHalfAt1024Back(line.baFirst + baSecond + baEnd))
        baSecond += 'x';
    line.strText = QString::fromUtf8(line.baFirst + baSecond);
    line.baSecond = baSecond + baEnd;
    return line;
}
