// A peer that never ends its line, through a line-framing collector: the check its tests share. They stream tens
// of megabytes each, so their rows are spread over test programs of their own that run side by side.
#pragma once

#include "app/messagecollector.h"
#include "boundedwait.h"

#include <QDateTime>
#include <QObject>
#include <QTest>

// "xé" is three bytes for two characters: chunks end inside characters, so a cut at the bound would too.
inline const QByteArray kMixedUnit("x\xc3\xa9");

// Once the line has passed the bound (16 Mi bytes, or characters of decoded text) it leaves in portions of 1 MiB,
// never cut inside a character, the part held so far too, and goes on so until it ends (a line end, or silence
// past the delimiter time-out), also when its end comes while much is still held; nothing is lost and what waits
// stays bounded. The next line is whole again.
inline void checkEndlessLine(const QString& strDelimiter, bool bFallsSilent, qsizetype iBytes, const QByteArray& baUnit)
{
    MessageCollector collector;
    collector.m_bLineMode = true;
    collector.m_strLineDelimiterReceive = strDelimiter;
    const auto bytesMessage = [](const QByteArray& baBytes) {
        return Message(QString(), QString(), QDateTime::currentDateTime(), baBytes, QString());
    };
    QString strJoined;
    qsizetype iLongest = 0;
    qsizetype iLines = 0;
    QObject::connect(&collector, &MessageCollector::signalMessage, [&](const Message& msg) {
        strJoined += msg.m_strPayload;
        iLongest = qMax(iLongest, msg.m_strPayload.size());
        ++iLines;
    });
    // A stream that never ends its line gives lines of 1 Mi, each taken in a share of a turn, and no line of the
    // stream's size.
    const QByteArray baSent = baUnit.repeated((iBytes + baUnit.size() - 1) / baUnit.size());
    const QString strSent = QString::fromUtf8(baSent);
    const qsizetype iChunk = 65536;
    const qsizetype iBound = 16 * 1024 * 1024;
    qsizetype iMostHeld = 0;
    qsizetype iSentBeforeFirst = -1;
    for (qsizetype i = 0; i < baSent.size(); i += iChunk) {
        collector.collect(QStringLiteral("S"), bytesMessage(baSent.mid(i, iChunk)), QString());
        if (iLines > 0 && iSentBeforeFirst < 0)
            iSentBeforeFirst = i + iChunk;
        if ((i / iChunk) % 16 == 0)
            iMostHeld = qMax(iMostHeld, collector.pendingBytes());
    }
    if (bFallsSilent) {
        // The held part leaves in portions, a turn each: the wait goes on while it comes (slowly on busy cores) and
        // fails once nothing more has come for 30 s.
        const std::function<qsizetype()> fnJoined = [&]() { return strJoined.size(); };
        QVERIFY2(waitWhileProgressing<qsizetype>([&]() { return strJoined.size() == strSent.size(); }, fnJoined,
                                                 30000, 240000),
                 qPrintable(QStringLiteral("%1 of %2 characters").arg(strJoined.size()).arg(strSent.size())));
    } else
        collector.collect(QStringLiteral("S"), bytesMessage("\n"), QString());
    // Nothing leaves before the line has passed the bound (in bytes, or in characters of three bytes at most).
    QVERIFY2(iSentBeforeFirst >= iBound, qPrintable(QString::number(iSentBeforeFirst)));
    QVERIFY2(iSentBeforeFirst <= 3 * iBound + iChunk, qPrintable(QString::number(iSentBeforeFirst)));
    QVERIFY2(iLongest <= 1024 * 1024 + iChunk, qPrintable(QString::number(iLongest)));
    QVERIFY(iLines >= baSent.size() / 3 / (1024 * 1024 + iChunk));
    QVERIFY(iMostHeld <= 3 * iBound + iChunk);
    QVERIFY(!strJoined.contains(QChar::ReplacementCharacter));
    QVERIFY(strJoined == strSent);

    // The line has ended: the next one, longer than a portion, is one message again.
    QStringList lNext;
    QObject::disconnect(&collector, &MessageCollector::signalMessage, nullptr, nullptr);
    QObject::connect(&collector, &MessageCollector::signalMessage,
                     [&lNext](const Message& msg) { lNext.append(msg.m_strPayload); });
    const QByteArray baNext(1100000, 'y');
    for (qsizetype i = 0; i < baNext.size(); i += iChunk)
        collector.collect(QStringLiteral("S"), bytesMessage(baNext.mid(i, iChunk)), QString());
    collector.collect(QStringLiteral("S"), bytesMessage("\n"), QString());
    QCOMPARE(lNext.size(), 1);
    QVERIFY(lNext.at(0) == QString::fromLatin1(baNext));
}
