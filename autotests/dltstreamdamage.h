#pragma once

// What a link does to a clean DLT stream, and what the decoder must make of it: a link joined mid-message, noise
// inserted or overwriting bytes, a message cut short, the stream ending mid-message. Each case knows the messages
// that were sent, which one the damage hit, and how much the decoder may lose; decoding it also checks that the
// drop lines add up to the bytes that formed no message. With VORANTIS_DLT_SHOW_WRONG set, every case over its
// bound is written out.

#include "dltfixture.h"
#include "translation/dltstreambuffer.h"

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <utility>

#include <dlt/dlt_common.h>

namespace dltfixture {

// The messages of a clean stream, each from its standard header on, read by their lengths alone: what a daemon
// sent. A message the stream's end cuts is left out.
inline QList<QByteArray> messagesByLength(const QByteArray& baStream)
{
    QList<QByteArray> lMessages;
    for (qsizetype iPos = 0; iPos + 4 <= baStream.size();) {
        const qsizetype iLength = qsizetype(quint8(baStream.at(iPos + 2))) << 8 | quint8(baStream.at(iPos + 3));
        if (iLength < 4 || iPos + iLength > baStream.size())
            break;
        lMessages.append(baStream.mid(iPos, iLength));
        iPos += iLength;
    }
    return lMessages;
}

// A clean stream of messages as a link carries them: bare, each behind a serial header, or behind a storage
// header (a recording sent as bytes), with where each message's frame begins.
struct FramedStream
{
    QByteArray baBytes;
    QList<qsizetype> lStarts; // one per message and the end
    int iPrefix = 0;
    QList<QByteArray> lMessages;

    int count() const { return int(lMessages.size()); }
    qsizetype frameStart(int i) const { return lStarts.at(i); }
    qsizetype frameEnd(int i) const { return lStarts.at(i + 1); }
    qsizetype frameSize(int i) const { return frameEnd(i) - frameStart(i); }
    QByteArray frames(int iFirst, int iEnd) const
    {
        return baBytes.mid(frameStart(iFirst), frameStart(iEnd) - frameStart(iFirst));
    }
};

// The bytes in front of each message for strHeaders: "none", "serial" or "storage".
inline int prefixSizeOf(const QString& strHeaders)
{
    return strHeaders == QLatin1String("serial") ? 4 : strHeaders == QLatin1String("storage") ? 16 : 0;
}

// strHeaders: "none", "serial" or "storage". Storage headers carry the message's ECU id (none: zero bytes) and a
// reception time a millisecond or so after the one before.
inline FramedStream framedStream(const QList<QByteArray>& lMessages, const QString& strHeaders)
{
    FramedStream stream;
    stream.lMessages = lMessages;
    stream.iPrefix = prefixSizeOf(strHeaders);
    for (int i = 0; i < lMessages.size(); ++i) {
        stream.lStarts.append(stream.baBytes.size());
        const QByteArray& baMessage = lMessages.at(i);
        if (stream.iPrefix == 4) {
            stream.baBytes += QByteArray("DLS\x01", 4);
        } else if (stream.iPrefix == 16) {
            const quint32 uMicros = 1000 + quint32(i) * 997;
            const bool bEcu = (quint8(baMessage.at(0)) & DLT_HTYP_WEID) && baMessage.size() >= 8;
            stream.baBytes += QByteArray("DLT\x01", 4) + value<quint32>(1765000000 + uMicros / 1000000)
                              + value<quint32>(uMicros % 1000000)
                              + (bEcu ? baMessage.mid(4, 4) : QByteArray(4, '\0'));
        }
        stream.baBytes += baMessage;
    }
    stream.lStarts.append(stream.baBytes.size());
    return stream;
}

// Counts what the decoder's drop lines say was dropped, instead of writing them: a table of cases would write
// one per case. Every other line passes on.
class DropLineCounter
{
public:
    static void install() { s_previous = qInstallMessageHandler(handle); }
    // What the lines since the last call said: bytes dropped, and lines that spoke of no bytes.
    static qint64 takeBytes()
    {
        const qint64 iBytes = s_iBytes;
        s_iBytes = 0;
        return iBytes;
    }
    static int takeEmptyLines()
    {
        const int iLines = s_iEmptyLines;
        s_iEmptyLines = 0;
        return iLines;
    }
    // Everything counted since install, for one line of summary.
    static QString summary()
    {
        return QStringLiteral("drop lines: %1, saying %2 byte(s) in all, %3 of no bytes")
            .arg(s_iTotalLines)
            .arg(s_iTotalBytes)
            .arg(s_iTotalEmptyLines);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& strMessage)
    {
        static const QRegularExpression reDropped(QStringLiteral("^DltStreamBuffer: dropped (\\d+) "));
        const QRegularExpressionMatch match = reDropped.match(strMessage);
        if (match.hasMatch()) {
            const qint64 iBytes = match.captured(1).toLongLong();
            s_iBytes += iBytes;
            s_iEmptyLines += iBytes == 0;
            ++s_iTotalLines;
            s_iTotalBytes += iBytes;
            s_iTotalEmptyLines += iBytes == 0;
            return;
        }
        if (s_previous)
            s_previous(type, context, strMessage);
    }

    static inline QtMessageHandler s_previous = nullptr;
    static inline qint64 s_iBytes = 0;
    static inline int s_iEmptyLines = 0;
    static inline qint64 s_iTotalLines = 0;
    static inline qint64 s_iTotalBytes = 0;
    static inline qint64 s_iTotalEmptyLines = 0;
};

// Catches the decoder's log lines (its drop lines) from construction until stop().
class DropLineCatcher
{
public:
    DropLineCatcher()
    {
        s_lLines.clear();
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& strText) {
            if (strText.startsWith(QLatin1String("DltStreamBuffer")))
                s_lLines.append(strText);
        });
    }
    ~DropLineCatcher() { stop(); }
    void stop()
    {
        if (std::exchange(m_bCatching, false))
            qInstallMessageHandler(m_previous);
    }
    const QStringList& lines() const { return s_lLines; }

private:
    static inline QStringList s_lLines;
    QtMessageHandler m_previous = nullptr; // may be null: Qt's own handler
    bool m_bCatching = true;
};

// What the decoder made of a stream.
struct Decoded
{
    QList<QByteArray> lMessages; // from the standard header on
    qsizetype iDropped = 0;
    qint64 iLogged = 0; // what the drop lines said
    int iEmptyLines = 0;
};

// Decodes the bytes as a link hands them over (iChunking 0: in one piece, 1: in chunks of 1,000 bytes, else in
// random pieces of up to 4 KiB, as TCP delivers them), taking messages as they come; the stream then ends.
inline Decoded decodeStream(const QByteArray& baBytes, int iChunking, quint32 uSeed)
{
    Decoded decoded;
    DropLineCounter::takeBytes();
    DropLineCounter::takeEmptyLines();
    {
        DltStreamBuffer buffer;
        DltMessage msg;
        dlt_message_init(&msg, 0);
        QRandomGenerator rng(uSeed);
        for (qsizetype iPos = 0; iPos < baBytes.size();) {
            const qsizetype iChunk = iChunking == 0 ? baBytes.size() : iChunking == 1 ? 1000 : 1 + rng.bounded(4096);
            buffer.append(baBytes.constData() + iPos, qMin(iChunk, baBytes.size() - iPos));
            iPos += iChunk;
            takeMessages(&buffer, &msg, &decoded.lMessages);
        }
        buffer.endStream();
        takeMessages(&buffer, &msg, &decoded.lMessages);
        dlt_message_free(&msg, 0);
        decoded.iDropped = buffer.droppedBytes();
    }
    decoded.iLogged = DropLineCounter::takeBytes();
    decoded.iEmptyLines = DropLineCounter::takeEmptyLines();
    return decoded;
}

// How much of what was sent a case may lose.
enum class Allowance {
    Exact,         // every message sent is shown
    HitMayGo,      // the message hit may be missing (a join inside its serial or storage header)
    HitMayGarble,  // the message hit may be missing or shown as the damage left it
    CutBound,      // the message cut short may be missing or garbled, and the one behind it may be missing too
    // A join inside a message: whole messages it carries (a gateway passing on DLT data) may be shown in front of
    // those sent. They lie back to back up to the cut message's end, and nothing in the stream tells them from
    // the stream's own once the carrier's header is gone.
    CarriedMayShow,
};

// One damaged stream: its bytes, the messages sent in it, the one the damage hit.
struct DamageCase
{
    QByteArray baBytes;
    QList<QByteArray> lSent;
    int iHit = -1;
    Allowance allowance = Allowance::Exact;
    int iPrefix = 0;
    // Bytes of the first message's frame that are not in the stream (a join inside its serial or storage header).
    qsizetype iMissingFront = 0;
    // Bytes at the stream's front that are the rest of a message a join cut.
    qsizetype iCutRest = 0;
    QString strWhat; // where the damage is, for a failure's text
};

// What a case cost.
struct DamageResult
{
    bool bWithinBound = false;
    bool bDropsAddUp = false; // drop lines and the counter say the bytes that formed no shown message
    int iLost = 0;    // messages sent and not shown
    int iMadeUp = 0;  // messages shown and never sent
};

inline QList<QByteArray> without(QList<QByteArray> lMessages, int i)
{
    if (i >= 0 && i < lMessages.size())
        lMessages.removeAt(i);
    return lMessages;
}

inline DamageResult judge(const DamageCase& damage, const Decoded& decoded)
{
    DamageResult result;
    const QList<QByteArray>& lShown = decoded.lMessages;
    const QSet<QByteArray> shown(lShown.cbegin(), lShown.cend());
    const QSet<QByteArray> sent(damage.lSent.cbegin(), damage.lSent.cend());
    for (const QByteArray& baSent : damage.lSent)
        result.iLost += shown.contains(baSent) ? 0 : 1;
    for (const QByteArray& baShown : lShown)
        result.iMadeUp += sent.contains(baShown) ? 0 : 1;

    const int iHit = damage.iHit;
    const QList<QByteArray> lWithoutHit = without(damage.lSent, iHit);
    const QList<QByteArray> lGarbled = without(lShown, iHit);
    switch (damage.allowance) {
    case Allowance::Exact:
        result.bWithinBound = lShown == damage.lSent;
        break;
    case Allowance::HitMayGo:
        result.bWithinBound = lShown == damage.lSent || lShown == lWithoutHit;
        break;
    case Allowance::HitMayGarble:
        result.bWithinBound = lShown == damage.lSent || lShown == lWithoutHit || lGarbled == lWithoutHit;
        break;
    case Allowance::CarriedMayShow: {
        const qsizetype iCarried = lShown.size() - damage.lSent.size();
        result.bWithinBound = lShown == damage.lSent
                              || (iCarried > 0 && lShown.mid(iCarried) == damage.lSent
                                  && damage.baBytes.left(damage.iCutRest).endsWith(lShown.mid(0, iCarried).join()));
        break;
    }
    case Allowance::CutBound: {
        const QList<QByteArray> lWithoutNext = without(lWithoutHit, iHit);
        result.bWithinBound = lShown == lWithoutHit || lShown == lWithoutNext || lGarbled == lWithoutHit
                              || lGarbled == lWithoutNext;
        break;
    }
    }

    // Every byte of the stream is part of a message shown (with its serial or storage header) or dropped. A
    // message shown garbled where serial or storage headers frame the stream may have taken bytes of the header
    // behind it: there the drops need only be counted where messages were lost. A join inside the first message's
    // serial or storage header leaves a torn one, which frames nothing: its rest is dropped, whether the message
    // behind it is shown or not.
    qsizetype iShownBytes = 0;
    for (const QByteArray& baShown : lShown)
        iShownBytes += baShown.size() + damage.iPrefix;
    if (damage.iMissingFront > 0 && !lShown.isEmpty() && !damage.lSent.isEmpty() && lShown.first() == damage.lSent.first())
        iShownBytes -= damage.iPrefix;
    // A message shown as the damage left it, no longer than it was, accounts for its bytes as any other. Where the
    // damage garbled the serial or storage header in front of a message shown whole, that header formed none and
    // is dropped.
    const qsizetype iNotShown = damage.baBytes.size() - iShownBytes;
    const bool bHitShownWhole = iHit >= 0 && iHit < damage.lSent.size() && shown.contains(damage.lSent.at(iHit));
    const bool bAddsUp = decoded.iDropped == iNotShown
                         || (bHitShownWhole && damage.iPrefix > 0 && decoded.iDropped == iNotShown + damage.iPrefix);
    const bool bAccounted =
        bAddsUp || (damage.iPrefix > 0 && result.iMadeUp > 0 && (result.iLost == 0 || decoded.iDropped > 0));
    result.bDropsAddUp = bAccounted && decoded.iLogged == decoded.iDropped && decoded.iEmptyLines == 0;
    return result;
}

// The tally of a table of cases, and its one line of summary.
struct DamageTally
{
    int iCases = 0;
    int iWrong = 0;
    int iDropsWrong = 0;
    qint64 iLost = 0;
    qint64 iMadeUp = 0;
    int iWorstLost = 0;
    QString strFirstWrong;
    QString strFirstDropsWrong;

    void add(const DamageCase& damage, const Decoded& decoded)
    {
        const DamageResult result = judge(damage, decoded);
        ++iCases;
        iLost += result.iLost;
        iMadeUp += result.iMadeUp;
        iWorstLost = qMax(iWorstLost, result.iLost);
        // One line per case, for comparing two decoders case by case.
        if (qEnvironmentVariableIsSet("VORANTIS_DLT_SHOW_CASES") && (result.iLost > 0 || result.iMadeUp > 0))
            qInfo("case %s: %d lost, %d made up", qPrintable(damage.strWhat), result.iLost, result.iMadeUp);
        if (!result.bWithinBound) {
            ++iWrong;
            if (qEnvironmentVariableIsSet("VORANTIS_DLT_SHOW_WRONG"))
                showWrong(damage, decoded);
            if (strFirstWrong.isEmpty()) {
                strFirstWrong = QStringLiteral("%1: %2 sent, %3 shown, %4 lost, %5 made up")
                                    .arg(damage.strWhat)
                                    .arg(damage.lSent.size())
                                    .arg(decoded.lMessages.size())
                                    .arg(result.iLost)
                                    .arg(result.iMadeUp);
            }
        }
        if (!result.bDropsAddUp) {
            ++iDropsWrong;
            if (strFirstDropsWrong.isEmpty()) {
                strFirstDropsWrong = QStringLiteral("%1: %2 bytes, dropped %3, the drop lines say %4 (%5 of no bytes)")
                                         .arg(damage.strWhat)
                                         .arg(damage.baBytes.size())
                                         .arg(decoded.iDropped)
                                         .arg(decoded.iLogged)
                                         .arg(decoded.iEmptyLines);
            }
        }
    }

    // Every case over its bound, message by message, for the one who replays a failure (the messages sent that
    // were not shown, those shown that were never sent, each by its first bytes).
    static void showWrong(const DamageCase& damage, const Decoded& decoded)
    {
        const QSet<QByteArray> shown(decoded.lMessages.cbegin(), decoded.lMessages.cend());
        const QSet<QByteArray> sent(damage.lSent.cbegin(), damage.lSent.cend());
        QString str = QStringLiteral("over the bound: %1 (message %2 hit)\n").arg(damage.strWhat).arg(damage.iHit);
        const auto line = [](const char* pszWhat, int i, const QByteArray& ba) {
            return QStringLiteral("  %1 %2, %3 bytes: %4\n").arg(QLatin1String(pszWhat)).arg(i).arg(ba.size())
                .arg(QString::fromLatin1(ba.left(24).toHex(' ')));
        };
        for (int i = 0; i < damage.lSent.size(); ++i) {
            if (!shown.contains(damage.lSent.at(i)))
                str += line("lost: sent", i, damage.lSent.at(i));
        }
        for (int i = 0; i < decoded.lMessages.size(); ++i) {
            if (!sent.contains(decoded.lMessages.at(i)))
                str += line("made up: shown", i, decoded.lMessages.at(i));
        }
        fputs(qPrintable(str), stderr);
    }

    QString summary() const
    {
        QString str = QStringLiteral("%1 cases, %2 over the bound (%3 per thousand), %4 lost (mean %5, worst %6), "
                                     "%7 made up, drops not adding up in %8")
                          .arg(iCases)
                          .arg(iWrong)
                          .arg(iCases ? 1000.0 * iWrong / iCases : 0.0, 0, 'f', 1)
                          .arg(iLost)
                          .arg(iCases ? double(iLost) / iCases : 0.0, 0, 'f', 3)
                          .arg(iWorstLost)
                          .arg(iMadeUp)
                          .arg(iDropsWrong);
        if (!strFirstWrong.isEmpty())
            str += QStringLiteral("; first over the bound: ") + strFirstWrong;
        if (!strFirstDropsWrong.isEmpty())
            str += QStringLiteral("; first drop count wrong: ") + strFirstDropsWrong;
        return str;
    }
};

// The cases, built from a clean framed stream.

// A link joined at byte iJoin, showing iWhole whole messages behind it before the stream ends.
inline DamageCase joinedAt(const FramedStream& stream, qsizetype iJoin, int iWhole)
{
    int iFirst = 0;
    while (stream.frameStart(iFirst) < iJoin)
        ++iFirst;
    DamageCase damage;
    damage.iPrefix = stream.iPrefix;
    const int iEnd = qMin(stream.count(), iFirst + iWhole);
    // Joined inside the serial or storage header of the message before: that message is whole from its standard
    // header on, and may be shown or not.
    int iSentFirst = iFirst;
    if (iFirst > 0 && iJoin < stream.frameStart(iFirst - 1) + stream.iPrefix) {
        iSentFirst = iFirst - 1;
        damage.iHit = 0;
        damage.allowance = Allowance::HitMayGo;
        damage.iMissingFront = iJoin - stream.frameStart(iFirst - 1);
    } else if (iJoin < stream.frameStart(iFirst)) {
        damage.allowance = Allowance::CarriedMayShow;
        damage.iCutRest = stream.frameStart(iFirst) - iJoin;
    }
    damage.baBytes = stream.baBytes.mid(iJoin, stream.frameStart(iEnd) - iJoin);
    damage.lSent = stream.lMessages.mid(iSentFirst, iEnd - iSentFirst);
    damage.strWhat = QStringLiteral("joined at byte %1 (message %2)").arg(iJoin).arg(iFirst);
    return damage;
}

enum class Glitch { Inserted, Overwriting };

// iCount random bytes inserted at, or overwriting from, byte iAt of the stream; the messages from iFirst up to
// iEnd are sent.
inline DamageCase glitchAt(const FramedStream& stream, int iFirst, int iEnd, qsizetype iAt, Glitch glitch,
                           const QByteArray& baNoise)
{
    DamageCase damage;
    damage.iPrefix = stream.iPrefix;
    damage.lSent = stream.lMessages.mid(iFirst, iEnd - iFirst);
    QByteArray baBytes = stream.frames(iFirst, iEnd);
    const qsizetype iOffset = iAt - stream.frameStart(iFirst);
    if (glitch == Glitch::Inserted) {
        baBytes.insert(iOffset, baNoise);
        // Noise between two messages spoils none; inside one it spoils that one.
        for (int i = iFirst; i < iEnd; ++i) {
            if (iAt > stream.frameStart(i) && iAt < stream.frameEnd(i))
                damage.iHit = i - iFirst;
        }
    } else {
        baBytes.replace(iOffset, baNoise.size(), baNoise);
        for (int i = iFirst; i < iEnd; ++i) {
            if (iAt < stream.frameEnd(i) && iAt + baNoise.size() > stream.frameStart(i))
                damage.iHit = i - iFirst;
        }
    }
    damage.baBytes = baBytes;
    damage.allowance = damage.iHit >= 0 ? Allowance::HitMayGarble : Allowance::Exact;
    damage.strWhat = QStringLiteral("%1 %2 byte(s) at byte %3 (%4)")
                         .arg(glitch == Glitch::Inserted ? QStringLiteral("inserted") : QStringLiteral("overwrote"))
                         .arg(baNoise.size())
                         .arg(iAt)
                         .arg(QString::fromLatin1(baNoise.toHex()));
    return damage;
}

// The message iCut cut to its first iKept bytes (frame included), the rest never sent; the messages from iFirst up
// to iEnd are sent.
inline DamageCase cutAt(const FramedStream& stream, int iFirst, int iEnd, int iCut, qsizetype iKept)
{
    DamageCase damage;
    damage.iPrefix = stream.iPrefix;
    damage.lSent = stream.lMessages.mid(iFirst, iEnd - iFirst);
    damage.baBytes = stream.frames(iFirst, iCut) + stream.baBytes.mid(stream.frameStart(iCut), iKept)
                     + (iCut + 1 < iEnd ? stream.frames(iCut + 1, iEnd) : QByteArray());
    damage.iHit = iCut - iFirst;
    damage.allowance = Allowance::CutBound;
    damage.strWhat = QStringLiteral("message %1 cut to %2 of %3 bytes").arg(iCut).arg(iKept).arg(stream.frameSize(iCut));
    return damage;
}

// The stream ends iKept bytes into message iCut (frame included), after the messages from iFirst on: exactly
// those are shown, and the unfinished rest is dropped.
inline DamageCase endsAt(const FramedStream& stream, int iFirst, int iCut, qsizetype iKept)
{
    DamageCase damage;
    damage.iPrefix = stream.iPrefix;
    damage.lSent = stream.lMessages.mid(iFirst, iCut - iFirst);
    damage.baBytes = stream.frames(iFirst, iCut) + stream.baBytes.mid(stream.frameStart(iCut), iKept);
    damage.strWhat = QStringLiteral("ends %1 of %2 bytes into message %3").arg(iKept).arg(stream.frameSize(iCut)).arg(iCut);
    return damage;
}

} // namespace dltfixture
