// Finds where a received chunk may be cut so that its framing gives the same messages from the portions.
#include "devices/receivedportions.h"

#include "app/messagecollector.h"

qsizetype ReceivedPortions::portionEnd(const MessageCollector& collector, const QByteArray& baChunk, qsizetype iFrom,
                                       qsizetype iPortionBytes)
{
    const qsizetype iSize = baChunk.size();
    if (iSize - iFrom <= iPortionBytes)
        return iSize;
    if (collector.m_bLineMode) {
        if (collector.m_bBinaryMode || collector.m_bRunLengthEncodedMode || collector.m_strLineDelimiterReceive.isEmpty())
            return iSize;
        // After the last line feed within the portion, or after the first one behind it for a longer line.
        const qsizetype iLast = baChunk.lastIndexOf('\n', iFrom + iPortionBytes - 1);
        if (iLast >= iFrom)
            return iLast + 1;
        const qsizetype iNext = baChunk.indexOf('\n', iFrom + iPortionBytes);
        return iNext < 0 ? iSize : iNext + 1;
    }
    const bool bStuffed = collector.m_bByteStuffingMode && !collector.m_strFrameStart.isEmpty()
                          && !collector.m_strFrameEnd.isEmpty();
    if (collector.m_bBinaryMode && (bStuffed || collector.m_bRunLengthEncodedMode))
        return iFrom + iPortionBytes;
    return iSize;
}
