#pragma once

// What the three catalogue-import harnesses share: quiet logging, the failure exit, counts of what a translator
// holds, and decoding frames from exact-size buffers so that a read past a frame is caught.

#include "translation/translator.h"
#include "translation/translatormessage.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ImportFuzz {

inline void dropMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

[[noreturn]] inline void fail(const char* pszWhat)
{
    std::fprintf(stderr, "%s\n", pszWhat);
    std::abort();
}

struct Counts
{
    qsizetype iMessages = 0;
    qsizetype iSignals = 0;
    qsizetype iProtocols = 0;
    bool operator==(const Counts& other) const
    {
        return iMessages == other.iMessages && iSignals == other.iSignals && iProtocols == other.iProtocols;
    }
};

inline Counts counts(const Translator& translator)
{
    return {translator.messages().size(), translator.signalList().size(), translator.protocols().size()};
}

// Decodes aFrame from a heap buffer of exactly its size and checks the result against the frame.
inline void decode(Translator& translator, Translator::mode_e eMode, const QByteArray& aFrame)
{
    std::vector<char> buffer(aFrame.begin(), aFrame.end());
    const QByteArray aExact = QByteArray::fromRawData(buffer.data(), qsizetype(buffer.size()));
    QString strTo = QStringLiteral("kept;");
    int iReadPos = 3;
    const int iResult = translator.translate(aExact, strTo, eMode, iReadPos);
    if (iResult < 0 || iResult > aExact.size())
        fail("result larger than the frame");
    if (iReadPos != 3 + iResult)
        fail("read position did not grow by the result");
    if (!strTo.startsWith(QLatin1String("kept;")) || (iResult == 0 && strTo.size() != 5))
        fail("text changed without a translation");
}

// The numeric id of a message made from one.
inline quint32 messageId(const TranslatorMessage* pMessage)
{
    return quint32(pMessage->messageId().toULongLong(nullptr, 16));
}

} // namespace ImportFuzz
