#pragma once

#include <QByteArray>
#include <QString>

// Whether the text is an even run of hexadecimal digits (an empty text is).
bool isEvenHexText(const QString& strText);

// The bytes of an even run of hexadecimal digits; false and an empty result for any other text, where fromHex
// would silently keep whatever digits it happens to find.
bool decodeStrictHex(const QString& strText, QByteArray* pbaBytes);
