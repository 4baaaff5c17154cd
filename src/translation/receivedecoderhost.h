// What the receive decoding needs of the object around it, kept free of widgets so that it decodes
// without a scene.
#pragma once

#include "app/message.h"

#include <QString>

// What the receive decoding needs of the object around it: the way out along its lines, and the window
// script's trace and processMessage for script-mode frames nothing decodes. Kept free of widgets and of the
// script host so that tests and the fuzzer decode without a scene.
class ReceiveDecoderHost
{
public:
    virtual ~ReceiveDecoderHost() = default;

    virtual void sendDecoded(const Message& mMsg) = 0;
    virtual void traceDecodeFailure(const QString& strText) = 0;
    // The script's own handling; the lowest byte of the result is non-zero when the script took the message.
    virtual int scriptProcessMessage(const Message& mMsg) = 0;
};
