// Reads the text of a USB string descriptor safely, whatever length the device answered with.
#pragma once

#include <QString>

// Decodes a USB string descriptor as a device answered it: iReceived is what the control transfer returned
// (negative for an error). Only a string descriptor (type 3) of at least its two header bytes is decoded: its
// UTF-16LE text after the header, read no further than the bytes received and the descriptor's own length
// (when that is at least 2), an odd last byte dropped, up to the first zero code unit. Returns false, with
// *pstrText untouched, for anything else (errors, short answers, other descriptor types).
bool decodeUsbStringDescriptor(const unsigned char* pData, int iReceived, QString* pstrText);
