// The operation types of catalogue functions, found by the end of an element name.
#pragma once

#include <QLatin1StringView>
#include <QStringView>

// The operation types of catalogue functions, found by the end of an element name. Properties and methods
// have a table each; the first entry whose name ends the element name decides, so "SetGet" is tested before
// "Get" and "StartResult" before "Start".
class TranslatorOpType
{
public:
    static constexpr uchar kTranslateError = 0xFF;

    QLatin1StringView strName;
    uchar uNumber = kTranslateError;

    // The mask bit of the type; 0 for "TranslateError".
    ushort maskBit() const { return uNumber < 16 ? ushort(1u << uNumber) : 0; }
    bool isError() const { return uNumber == kTranslateError; }

    // The type an element name gives under a property (bMethod false) or a method.
    static const TranslatorOpType& find(QStringView strElementName, bool bMethod);
};
