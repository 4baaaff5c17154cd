// Cutting received chunks into portions the GUI thread can take one turn at a time.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class MessageCollector;

// Where a received chunk may be cut so that a collector frames the same messages from the portions as from the
// whole chunk. Lines end at a line feed whatever the delimiter, and binary frames carry their own bounds, so a
// portion ends after a line feed (text line mode) or at any byte (byte stuffing, run length). Chunks of other
// framings (each chunk one message) are not cut. A 64 KiB chunk of short lines frames into thousands of
// messages; handed on in portions, the GUI thread can stop between them when its turn is spent.
class ReceivedPortions
{
public:
    // The end of the portion of baChunk that begins at iFrom: about iPortionBytes long where the framing allows a
    // cut, else the end of the chunk.
    static qsizetype portionEnd(const MessageCollector& collector, const QByteArray& baChunk, qsizetype iFrom,
                                qsizetype iPortionBytes = s_iPortionBytes);

    static constexpr qsizetype s_iPortionBytes = 8192;
};
