#pragma once

// What the DLT cut tests check of a stream with one message cut short: which lengths are tried, what a cut may
// cost, and how the messages of a stream get session ids and time stamps of their own.

#include "dltfixture.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTest>

namespace dltfixture {

// Whether a cut of a message of iSize bytes (its serial or storage header included) to iKept bytes is tried:
// every length where the cut or the end it announces lands in or near a header (the first and the last 48
// bytes), and one in three in between, where only payload bytes differ from one length to the next, picked
// with a fixed seed.
inline bool isTried(qsizetype iKept, qsizetype iSize, quint32 uSeed)
{
    if (iKept <= 48 || iKept >= iSize - 48)
        return true;
    quint32 uHash = quint32(iKept) * 2654435761u ^ (uSeed * 2246822519u);
    uHash ^= uHash >> 15;
    uHash *= 2246822519u;
    uHash ^= uHash >> 13;
    return uHash % 3 == 0;
}

// The stream's messages with the session id and time stamp stampOf(i) gives the i-th: as the link carries them
// (*plFramed) and from the standard header on (*plSent).
template <typename StampOf>
inline void stamp(const KindStream& base, QList<QByteArray>* plFramed, QList<QByteArray>* plSent, StampOf stampOf)
{
    for (int i = 0; i < base.lMessages.size(); ++i) {
        const auto [uSession, uTime] = stampOf(i);
        const QByteArray baMessage = withSessionAndTime(base.lMessages[i], uSession, uTime);
        plFramed->append(base.lFramed[i].left(base.lFramed[i].size() - base.lMessages[i].size()) + baMessage);
        plSent->append(baMessage);
    }
}

// Which sent messages lTexts lacks and how many of them were never sent, for a failure's text.
template <typename List>
inline QString lostAndMadeUp(const List& lTexts, const List& lSent)
{
    QStringList lLost;
    for (int i = 0; i < lSent.size(); ++i) {
        if (!lTexts.contains(lSent[i]))
            lLost.append(QString::number(i));
    }
    int iMadeUp = 0;
    for (const auto& text : lTexts)
        iMadeUp += lSent.contains(text) ? 0 : 1;
    return QStringLiteral("%1 shown, lost %2, %3 made up").arg(lTexts.size()).arg(lLost.join(QLatin1Char(','))).arg(iMadeUp);
}

// Whether lTexts are the sent texts but the one of the message cut short (iCut) and at most the one behind it;
// the cut one may be shown garbled, where its length reaches over the start behind it.
template <typename List>
inline bool costsAtMostTheNext(const List& lTexts, const List& lSent, int iCut)
{
    List lExpected = lSent;
    lExpected.removeAt(iCut);
    List lWithoutNext = lExpected;
    lWithoutNext.removeAt(iCut);
    List lGarbledShown = lTexts;
    if (lTexts.size() > iCut)
        lGarbledShown.removeAt(iCut);
    return lTexts == lExpected || lTexts == lWithoutNext || lGarbledShown == lExpected
        || lGarbledShown == lWithoutNext;
}

// Whether lTexts are the sent texts in order but for what a cut of message iCut may cost where messages carry
// DLT data: the cut message and up to four behind it, whose bytes a cut length may pass over, may be lost, and what
// was never sent (the cut one garbled, what a carrier carries) may show only in front of the first message shown
// from behind them. The decoder's bound: the loss ends where the stream's own messages are proven again.
template <typename List>
inline bool costsAtMostItsReach(const List& lTexts, const List& lSent, int iCut)
{
    const int iReachEnd = iCut + 5;
    const auto mayBeLost = [&](int i) { return i >= iCut && i < iReachEnd; };
    int iNext = 0;
    bool bPastReach = false;
    for (const auto& text : lTexts) {
        const int iAt = int(lSent.indexOf(text, iNext));
        if (iAt < 0) {
            if (bPastReach)
                return false;
            continue;
        }
        for (; iNext < iAt; ++iNext) {
            if (!mayBeLost(iNext))
                return false;
        }
        iNext = iAt + 1;
        bPastReach = iAt >= iReachEnd;
    }
    for (; iNext < lSent.size(); ++iNext) {
        if (!mayBeLost(iNext))
            return false;
    }
    return true;
}

// What a cut may cost: the cut message and at most the next, or, where messages carry DLT data, its reach.
enum class CutBound { TheNext, TheReach };

// Messages 2, 3, 4 and 9 of the stream, each cut short at the lengths isTried picks: the cut costs at most what
// the bound allows, and a link that pauses after every message gives the same messages.
inline void verifyEveryCutCostsAtMost(const KindStream& stream, CutBound bound)
{
    QCOMPARE(stream.lTexts.size(), 20);
    int iCuts = 0;
    int iWrong = 0;
    QString strFirstWrong;
    QString strPauseDependent;
    // A message with an extended header, one without in front of a carrier, and the carriers of both ECUs.
    for (const int iCut : {2, 3, 4, 9}) {
        for (qsizetype iKept = 1; iKept < stream.lFramed[iCut].size(); ++iKept) {
            if (!isTried(iKept, stream.lFramed[iCut].size(), quint32(iCut)))
                continue;
            ++iCuts;
            QByteArray baStream;
            for (int i = 0; i < stream.lFramed.size(); ++i)
                baStream += i == iCut ? stream.lFramed[i].left(iKept) : stream.lFramed[i];
            const QList<QByteArray> lShown = messagesOf(QList<QByteArray>{baStream});
            // The same messages come out when the link pauses after every message, the cut one complete at
            // a pause (a share of the lengths, to keep the test short).
            if (iKept % 5 == 0) {
                QList<QByteArray> lPaused;
                for (int i = 0; i < stream.lFramed.size(); ++i)
                    lPaused.append(i == iCut ? stream.lFramed[i].left(iKept) : stream.lFramed[i]);
                if (messagesOf(lPaused) != lShown && strPauseDependent.isEmpty())
                    strPauseDependent = QStringLiteral("message %1 cut to %2 bytes").arg(iCut).arg(iKept);
            }
            const bool bWithin = bound == CutBound::TheNext ? costsAtMostTheNext(lShown, stream.lMessages, iCut)
                                                             : costsAtMostItsReach(lShown, stream.lMessages, iCut);
            if (!bWithin) {
                ++iWrong;
                if (strFirstWrong.isEmpty())
                    strFirstWrong = QStringLiteral("message %1 cut to %2 of %3 bytes: %4")
                                        .arg(iCut)
                                        .arg(iKept)
                                        .arg(stream.lFramed[iCut].size())
                                        .arg(lostAndMadeUp(lShown, stream.lMessages));
            }
        }
    }
    QVERIFY2(iWrong == 0,
             qPrintable(QStringLiteral("%1 of %2 cuts cost more; first: %3").arg(iWrong).arg(iCuts).arg(strFirstWrong)));
    QVERIFY2(strPauseDependent.isEmpty(), qPrintable(strPauseDependent + QStringLiteral(": other messages with pauses")));
}

} // namespace dltfixture
