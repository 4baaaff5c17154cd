// Builds viewer lines into reused buffers: time stamps through a per-thread formatter, payloads as text
// or hexadecimal, and the bounded refresh batch.
#include "viewers/viewerline.h"

#include "app/characterboundary.h"
#include "app/localepochconverter.h"
#include "app/timestampformatter.h"

#include <QLoggingCategory>
#include <QStringMatcher>

#include <initializer_list>

namespace {

// Two of these part time, source and text in every line, which is why join reserves six units
// beyond its three parts.
const QString g_strSeparator = QStringLiteral(":  ");

// Indexed only by a nibble, 0 to 15, so the terminating null is never read.
const char g_acHexDigits[] = "0123456789ABCDEF";

} // namespace

QString ViewerLine::timeText(const Message& mMsg, bool bAbsolute, qint64 iStartTime)
{
    QString strTime;
    appendTimeText(strTime, mMsg, bAbsolute, iStartTime);
    return strTime;
}

void ViewerLine::appendTimeText(QString& str, const Message& mMsg, bool bAbsolute, qint64 iStartTime)
{
    if (bAbsolute) {
        // Each thread keeps its own formatter and with it its own cache of the current second, so
        // no lock is taken.
        thread_local TimeStampFormatter formatter;
        formatter.append(str, mMsg.m_tTimestamp);
        return;
    }
    thread_local LocalEpochConverter epoch;
    // Only a valid time stamp goes through the per-thread converter; an invalid one is left to
    // QDateTime itself.
    const qint64 iMs = mMsg.m_tTimestamp.isValid() ? epoch.toMSecsSinceEpoch(mMsg.m_tTimestamp)
                                                   : mMsg.m_tTimestamp.toMSecsSinceEpoch();
    // The difference is in milliseconds: a message at 12345 with iStartTime 10000 gives 2345, that
    // is 2.345 seconds.
    TimeStampFormatter::appendRelative(str, iMs - iStartTime);
}

QString ViewerLine::payloadText(const Message& mMsg)
{
    if (!mMsg.m_strPayload.isEmpty())
        return mMsg.m_strPayload;
    QString strHex;
    appendPayloadText(strHex, mMsg);
    return strHex;
}

void ViewerLine::appendPayloadText(QString& str, const Message& mMsg)
{
    if (!mMsg.m_strPayload.isEmpty()) {
        str += mMsg.m_strPayload;
        return;
    }
    const qsizetype iOld = str.size();
    // The buffer grows once by two units per byte and the digits are written in place, so no
    // temporary string is made.
    str.resize(iOld + 2 * mMsg.m_baPayload.size());
    char16_t* p = reinterpret_cast<char16_t*>(str.data()) + iOld;
    // Casting to quint8 keeps bytes of 0x80 and above from indexing below the table where char is
    // signed; 0xA7 gives 'A' (0xA7 >> 4 = 10) then '7' (0xA7 & 15 = 7).
    for (const char c : mMsg.m_baPayload) {
        *p++ = char16_t(g_acHexDigits[quint8(c) >> 4]);
        *p++ = char16_t(g_acHexDigits[quint8(c) & 15]);
    }
}

void ViewerLine::appendHead(QString& str, const Message& mMsg, bool bAbsolute, qint64 iStartTime)
{
    appendTimeText(str, mMsg, bAbsolute, iStartTime);
    str += g_strSeparator;
    str += mMsg.m_strSource;
    str += g_strSeparator;
}

void ViewerLine::logInformation(const Message& mMsg)
{
    // With info output disabled no line is built at all.
    if (!QLoggingCategory::defaultCategory()->isInfoEnabled())
        return;
    // The buffer is reused per thread and emptied on each call.
    thread_local QString strLine;
    strLine.resize(0);
    strLine += mMsg.m_strSource;
    strLine += g_strSeparator;
    strLine += mMsg.m_strPayload;
    qt_message_output(QtInfoMsg, QMessageLogContext(), strLine);
}

QString ViewerLine::join(const QString& strTime, const QString& strSource, const QString& strText)
{
    QString strLine;
    // Six units for the two separators, so the appends do not reallocate.
    strLine.reserve(strTime.size() + strSource.size() + strText.size() + 6);
    strLine += strTime;
    strLine += g_strSeparator;
    strLine += strSource;
    strLine += g_strSeparator;
    strLine += strText;
    return strLine;
}

namespace {

const QString g_strDoNotCut = QStringLiteral("donotcut");

// Whether the text holds "donotcut". Qt's matcher skips ahead by its table, so a line of megabytes is not
// looked at character by character for it.
bool containsDoNotCut(QStringView str)
{
    // Built once and reused by every call.
    static const QStringMatcher matcher(g_strDoNotCut);
    return matcher.indexIn(str) >= 0;
}

// Whether the parts joined hold "donotcut", also across the joins, without joining them.
bool holdsDoNotCut(std::initializer_list<QStringView> lParts)
{
    // Seven units: one less than "donotcut", the most of it that can end one part while the rest
    // begins the next.
    const qsizetype iOverlap = g_strDoNotCut.size() - 1;
    QString strJoin;
    for (const QStringView part : lParts) {
        if (containsDoNotCut(part))
            return true;
        // What ends the parts so far and begins this one.
        strJoin += part.left(iOverlap);
        if (strJoin.contains(g_strDoNotCut))
            return true;
        // A part shorter than the overlap keeps the earlier tail; "xxdono" then "tcutyy" joins to
        // "xxdonotcutyy" on the second pass and is found.
        strJoin = part.size() >= iOverlap ? part.right(iOverlap).toString() : strJoin.right(iOverlap);
    }
    return false;
}

// The first iLength units of the parts joined, one less where the last character would lose its second half.
QString joinedStart(std::initializer_list<QStringView> lParts, qsizetype iLength)
{
    QString str;
    // The extra room takes the suffix that shownOfParts may append.
    str.reserve(iLength + 32);
    for (const QStringView part : lParts) {
        const qsizetype iTake = characterBoundary(part, iLength - str.size());
        str += part.left(iTake);
        // Stops at the first part not taken whole: the length was reached in it, or a two-unit
        // character was left out.
        if (iTake < part.size())
            break;
    }
    return str;
}

} // namespace

QString ViewerLine::shownOfParts(std::initializer_list<QStringView> lParts)
{
    qsizetype iSize = 0;
    for (const QStringView part : lParts)
        iSize += part.size();
    // Shorter than 2048 in all: shown whole, whatever bCut of shown would say.
    if (iSize < s_iCutLength)
        return joinedStart(lParts, iSize);
    // A 3000-unit line without "donotcut" gives its first 2048 units and "...".
    if (!holdsDoNotCut(lParts))
        return joinedStart(lParts, s_iCutLength) + QStringLiteral("...");
    if (iSize <= s_iMaxShownLength)
        return joinedStart(lParts, iSize);
    // A 70000-unit line holding "donotcut" gives 65536 units and "... (70000 characters)".
    return joinedStart(lParts, s_iMaxShownLength) + QStringLiteral("... (%1 characters)").arg(iSize);
}

QString ViewerLine::shown(const QString& strLine, bool bCut)
{
    // Exactly 2048 units is already cut: the result is 2048 units (or 2047 at a split pair) and
    // "...".
    if (!bCut || strLine.size() < s_iCutLength || containsDoNotCut(strLine))
        return strLine;
    QString strShown;
    strShown.reserve(s_iCutLength + 3);
    strShown += QStringView(strLine).left(characterBoundary(strLine, s_iCutLength));
    strShown += QStringLiteral("...");
    return strShown;
}

void ViewerLine::appendBounded(QStringList& lLines, QString strLine, qsizetype iMax)
{
    // A non-positive bound keeps nothing, not even the new line.
    if (iMax <= 0) {
        lLines.clear();
        return;
    }
    lLines.append(std::move(strLine));
    // With the list within iMax beforehand this drops at most one: iMax 3 holding 3 lines drops
    // the oldest after the append.
    while (lLines.size() > iMax)
        lLines.removeFirst();
}
