// Feeds arbitrary telegram texts to the adapter's receive state, routed by block and function as the adapter
// object routes them. Besides crashes and sanitizer reports it checks: every pin byte keeps to its 6 bits, the
// trace buffer stays under its cap, and every frame for the translator has a length byte equal to its data.
#include "adapter/telmcanstate.h"

#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* pWhat)
{
    std::fprintf(stderr, "fuzz_telmcanreceive: %s\n", pWhat);
    std::abort();
}

// Routes one line the way the adapter does, by the hex fields at characters 0, 2 and 4 (block,
// instance, function); characters 6 and 7 play no part in the routing.
void feed(TelmCanState& state, const QString& strText, qint64 iReceivedUs)
{
    const int iBlock = int(TelmCanState::hexField(strText, 0, 2));
    const int iInst = int(TelmCanState::hexField(strText, 2, 2));
    const int iFunction = int(TelmCanState::hexField(strText, 4, 2));
    if (iBlock == 0x00 && iFunction == 0x07) {
        QString strComplete;
        // Block 0, function 7 is a trace part: two byte fields at 8 and 10, then the remaining
        // text from 12.
        state.tracePart(int(TelmCanState::hexField(strText, 8, 2)), int(TelmCanState::hexField(strText, 10, 2)),
                        QStringView(strText).mid(12), strComplete);
    } else if (iBlock == 0x01) {
        // Functions 0 to 2 address one pin or port; any other function reads twelve characters of
        // all port states from position 8.
        switch (iFunction) {
        case 0:
            state.gpioPinFunction(iInst, strText);
            break;
        case 1:
            state.gpioPortState(iInst, quint8(TelmCanState::hexField(strText, 8, 2)));
            break;
        case 2:
            state.gpioSinglePinState(iInst, int(TelmCanState::hexField(strText, 8, 2)),
                                     quint8(TelmCanState::hexField(strText, 10, 2)));
            break;
        default:
            state.gpioAllPortStates(QStringView(strText).mid(8, 12));
            break;
        }
        // Both texts are rebuilt after every GPIO update, so the formatting runs on each new
        // state.
        state.gpioFunctionText();
        state.gpioStateText();
    } else if (iBlock == 0x06) {
        state.ledSingle(int(TelmCanState::hexField(strText, 8, 2)), TelmCanState::hexField(strText, 10, 2) != 0);
    } else if (iBlock == 0x09 && iFunction == 0x09) {
        state.canSetTimeBase(iReceivedUs, qint64(TelmCanState::hexField(strText, 8, 16)));
    } else if (iBlock == 0x09) {
        TelmCanFrame frame;
        // The frame's length byte is checked only for frames that were built and are not marked as
        // errors: byte 4 must equal the count of bytes after the first five.
        if (state.canFrame(strText, iReceivedUs, frame) && !frame.bError) {
            if (frame.baFrame.size() < 5 || uchar(frame.baFrame[4]) != frame.baFrame.size() - 5)
                fail("frame length byte differs from its data");
        }
    } else if (iBlock == 0xFF) {
        state.canResetTimeBase();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t iSize)
{
    TelmCanState state;
    const QString strAll = QString::fromLatin1(reinterpret_cast<const char*>(pData), qsizetype(iSize));
    // The receive time only moves forward, by 1000 plus 977 per character on each line, so the
    // time base code sees gaps that follow the line lengths.
    qint64 iReceivedUs = 1700000000000000;
    for (const QString& strText : strAll.split(QLatin1Char('\n'))) {
        iReceivedUs += 1000 + strText.size() * 977;
        feed(state, strText, iReceivedUs);
        // Both limits are checked after every line, so a breach points to the line that caused it.
        if (state.m_strTrace.size() > TelmCanState::g_iTraceCap)
            fail("trace buffer over its cap");
        for (const auto& port : state.m_aGpio) {
            for (const quint8 uByte : port) {
                // 0xC0 is the top two bits of a byte.
                if (uByte & 0xC0)
                    fail("pin byte beyond 6 bits");
            }
        }
    }
    return 0;
}
