// Feeds arbitrary link bytes, cut into chunks the input chooses, through the DLT stream buffer and the text
// rendering. Besides crashes and sanitizer reports it checks that the buffer stays within one message and the
// last chunk, and that the texts do not depend on how the bytes were cut: in the pieces the input chooses, and in
// pieces of 1, 7, 1,000 and 1,448 bytes (a serial port, a short read, a TCP segment), each as in one piece.
#include "translation/dltstreambuffer.h"
#include "translation/dlttext.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QList>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* pszWhat)
{
    std::fprintf(stderr, "fuzz_dltstream: %s\n", pszWhat);
    std::abort();
}

void silence(QtMsgType, const QMessageLogContext&, const QString&) {}

// A message's text behind where it began, counted in the bytes shown or dropped before it: two messages may render
// alike, or even hold the same bytes, and only the same message is the same first.
QString shown(DltText& text, DltMessage& msg, const DltStreamBuffer& buffer, qsizetype* piShownBytes)
{
    const qsizetype iSize = qsizetype(msg.headersize) - qsizetype(sizeof(DltStorageHeader)) + qsizetype(msg.datasize);
    const qsizetype iStart = buffer.droppedBytes() + *piShownBytes;
    *piShownBytes += iSize;
    return QString::number(iStart) + QLatin1Char(' ') + text.text(msg);
}

QStringList texts(const QList<QByteArray>& lChunks)
{
    DltStreamBuffer buffer;
    DltText text;
    DltMessage msg;
    dlt_message_init(&msg, 0);
    QStringList lTexts;
    qsizetype iShownBytes = 0;
    qsizetype iLargestChunk = 0;
    for (const QByteArray& baChunk : lChunks) {
        buffer.append(baChunk);
        iLargestChunk = qMax(iLargestChunk, baChunk.size());
        while (buffer.nextMessage(&msg))
            lTexts.append(shown(text, msg, buffer, &iShownBytes));
        if (buffer.size() > DltStreamBuffer::kMaxMessage + 4)
            fail("more than one incomplete message held");
        if (buffer.heldBytes() > DltStreamBuffer::kMaxMessage + 4 + iLargestChunk)
            fail("buffer grew past its bound");
    }
    buffer.endStream();
    while (buffer.nextMessage(&msg))
        lTexts.append(shown(text, msg, buffer, &iShownBytes));
    if (buffer.size() != 0)
        fail("bytes held after the end of the stream");
    dlt_message_free(&msg, 0);
    return lTexts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t uSize)
{
    static const bool s_bSilenced = (qInstallMessageHandler(silence), true);
    Q_UNUSED(s_bSilenced);
    FuzzedDataProvider provider(pData, uSize);
    const int iCuts = provider.ConsumeIntegralInRange<int>(0, 64);
    QList<size_t> lSizes;
    for (int i = 0; i < iCuts; ++i)
        lSizes.append(provider.ConsumeIntegralInRange<size_t>(0, 512));
    const std::vector<uint8_t> aBytes = provider.ConsumeRemainingBytes<uint8_t>();
    const QByteArray baAll(reinterpret_cast<const char*>(aBytes.data()), qsizetype(aBytes.size()));
    QList<QByteArray> lChunks;
    qsizetype iPos = 0;
    for (size_t uSize : lSizes) {
        lChunks.append(baAll.mid(iPos, qsizetype(uSize)));
        iPos += qsizetype(uSize);
        if (iPos >= baAll.size())
            break;
    }
    if (iPos < baAll.size())
        lChunks.append(baAll.mid(iPos));
    // Every decision depends on the bytes alone: the same messages, from the same places, however they arrive.
    const QStringList lWhole = texts({baAll});
    if (texts(lChunks) != lWhole)
        fail("texts depend on the cutting");
    for (const qsizetype iPiece : {1, 7, 1000, 1448}) {
        QList<QByteArray> lPieces;
        for (qsizetype i = 0; i < baAll.size(); i += iPiece)
            lPieces.append(baAll.mid(i, iPiece));
        if (texts(lPieces) != lWhole)
            fail("texts depend on the size of the pieces");
    }
    return 0;
}
