// Checks and decodes the hexadecimal text in which received frames travel, refusing anything half valid.
#pragma once

#include <QByteArray>
#include <QStringView>

// Received frames travel as hexadecimal text, two digits per byte.
namespace HexText {

// True when the text is an even run of hexadecimal digits (either case) and nothing else; empty text is one.
bool isEvenHexText(QStringView strText);

// Decodes such a text into aBytes in one pass, replacing what aBytes held. False, with aBytes emptied, for
// text of odd length or with any other character: such text is no frame and must not be half-decoded.
bool decodeStrictHex(QStringView strText, QByteArray& aBytes);

} // namespace HexText

using HexText::decodeStrictHex;
using HexText::isEvenHexText;
