// Collects received DLT bytes and cuts whole messages from them, skipping garbage without losing the
// good messages behind it.
#pragma once

#include "devices/dropreport.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <bitset>

#include <dlt/dlt_common.h>

// Collects received DLT link bytes and cuts complete DLT messages from their front. Consumed bytes are passed by a
// read offset and removed once per append, so cutting many small messages from one chunk stays linear.
// The bound every rule serves: a clean stream, and one behind serial or storage headers, is shown one for one. At a
// join or after a glitch in a bare stream, chance bytes or what a carrier carries may show only in front of the
// first proven run of the stream's own messages, and the loss ends there, at a damaged message's length at most.
// Every byte not shown is counted in a drop line. Every decision depends on the bytes alone, never on how they
// arrive: it looks no further than kMaxHeld bytes from the message it decides on, waits for bytes it needs, and the
// stream's end decides with what is here.
// The rules, in order:
// 1. In step a message whose run behind lines up is taken whatever it holds: what looks like messages inside it is
//    its payload. A message of an ECU not shown yet is one more ECU's once the message behind it lines up.
// 2. Serial and storage headers, where the stream has them, decide where messages begin.
// 3. The front of a stream, before it has shown a message, is judged once whole: on its own bytes where they speak
//    for it, else on the first run of kResyncLevels messages from it.
// 4. A message whose run behind does not line up, or a header cut within itself, is searched for a run of the
//    stream's own messages inside it: the run proves it cut short or a stray header, and decoding goes on there.
// 5. After a glitch a run of kResyncLevels messages is taken on its lining up, and what a cut carrier carried is
//    not taken for the stream's.
// 6. At the stream's end every held message is decided; the one the end cuts is the unfinished rest, dropped.
class DltStreamBuffer
{
public:
    // Largest DLT message: LEN is a 16-bit field.
    static constexpr qsizetype kMaxMessage = 0xFFFF;
    // What a decision may look at from the message it decides on; held bytes stay below it.
    static constexpr qsizetype kMaxHeld = 64 * 1024 + 4;

    // Work the search for covered messages may do for each byte decoded or dropped, and what it may save up.
    static constexpr qint64 kCheckCreditPerByte = 8;
    static constexpr qint64 kMaxCheckCredit = 32 * kMaxHeld;

    DltStreamBuffer();

    void append(const char* pData, qsizetype iSize);
    void append(const QByteArray& baData) { append(baData.constData(), baData.size()); }
    // Fills pMsg with the next complete message and drops its bytes; false when none is complete yet.
    bool nextMessage(DltMessage* pMsg);
    // The stream has ended (the peer left, the link stops): the next calls of nextMessage decide on every held
    // message with the bytes here, and drop the unfinished rest. Appending starts a stream again.
    void endStream();
    void clear();
    // Bytes held that are not yet cut into messages.
    qsizetype size() const { return m_baData.size() - m_iOffset; }
    // Bytes held in memory, consumed ones included; stays within one message and the last chunk.
    qsizetype heldBytes() const { return m_baData.size(); }
    // Counters of what was dropped since construction, for tests and log lines: each byte that formed no message
    // once (a serial or storage header with the bytes behind it), each stretch of such bytes one run.
    qsizetype droppedBytes() const { return m_iDroppedBytes; }
    int droppedRuns() const { return m_iDroppedRuns; }

    // Headers the HTYP byte announces, standard header included.
    static int announcedHeaderSize(quint8 uHtyp);
    // Whether the four bytes at p could be the start of a DLT version 1 message.
    static bool isPlausibleHeader(const uchar* p);
    static bool isSerialHeader(const uchar* p);
    static bool isStorageHeader(const uchar* p);
    // Whether the iLength bytes of the message at p carry an extended header whose type, subtype and ids (and
    // ECU id, when there is one) look like a real message's.
    static bool vouchesForItself(const uchar* p, qsizetype iLength);
    // Whether the first iAvailable bytes of a header with an extended header, fewer than its headers, fit one
    // that vouches for itself.
    static bool vouchesSoFar(const uchar* p, qsizetype iAvailable);

private:
    // The held bytes from one message on, as far as a decision on it may look.
    struct View;
    // The last ids of a kind the stream's messages carried; a new one takes the oldest slot once all are used.
    struct RecentIds
    {
        static constexpr int kMaxIds = 16;
        std::array<quint32, kMaxIds> aIds = {};
        int iCount = 0;
        int iNext = 0;

        bool contains(const uchar* pId) const;
        // Whether one of the ids starts with the iCount bytes at pId.
        bool containsPrefix(const uchar* pId, qsizetype iCount) const;
        // Takes the id in where it is not among them yet.
        void add(const uchar* pId);
    };
    // NeedMore: the answer needs bytes that are not here yet. Undecided: a run that reaches past what a decision
    // may look at.
    enum class Verdict { Yes, No, Undecided, NeedMore };
    // Which starts a search for covered messages follows: those of the stream's own messages, which may lead
    // past the candidate, those that count only inside it, or both.
    enum class Starts { Known, Inside, All };

    // Whether the bytes at iPos start a message and, for iLevels above 1, the messages behind it too, of a run
    // of iAllLevels. bStrict: the message type must be a known one (always so for the messages behind the first).
    static Verdict runFrom(const View& view, qsizetype iPos, int iLevels, bool bStrict, int iAllLevels);
    // Where the message behind the one at iPos (past a serial or storage header in front of it) begins, where the
    // one at iPos is a start with its header here; -1 where it is not.
    static qsizetype nextInRun(const View& view, qsizetype iPos);
    // Whether a run of messages proving the message at the front a stray header could start at iPos inside it,
    // of length iLength: its first message vouches for itself, or is followed by a second one inside.
    // *pbStrong: the start is one of the stream's own messages (a known ECU id, or vouching with the stream's
    // header flags), so its run may be followed past the message. NeedMore where the bytes here fit a start but
    // do not settle it.
    static Verdict startsCoveredRun(const View& view, qsizetype iPos, qsizetype iLength, bool* pbStrong);
    // Whether the run starting at iStart proves the message at the front, whose run behind starts at aRun,
    // a stray header. A run that is not bStrong is judged on the message's own bytes.
    static Verdict provesStray(const View& view, qsizetype iStart, qsizetype iLength, const qsizetype* pRun,
                               int iRunSize, Verdict eProven, bool bStrong);
    // Where a run of messages inside the message at the front, of length iLength, starts that proves it a stray
    // header (0: none), or NeedMore; eProven is whether the run behind it lines up (NeedMore: not known yet).
    // Resumes where the last call for the same message stopped.
    Verdict coveredRun(const View& view, qsizetype iLength, int iLevels, Verdict eProven, Starts starts,
                       qsizetype* piStart);
    // Whether a position inside the complete message could start a run of the stream's own messages that proves
    // it a stray header, as far as the bytes here tell. Resumes where the last call for the same message stopped.
    bool hidesAStart(const View& view, qsizetype iLength);
    // After a glitch: whether the candidate of length iLength carries a session id that none of the stream's
    // messages carried, while the first message of its run behind that carries one they did comes from another
    // source, or its run breaks, or the stream's own messages start inside what the run passed over. A glitch that
    // cut a message carrying others (a gateway's) lands on what it carries, which lines up up to the cut; an
    // application that starts right after a glitch, or an ECU after its reset, keeps its messages.
    Verdict isCarriedPayload(const View& view, qsizetype iLength);
    // Where one of the stream's messages, with a run behind it that lines up, starts after iFrom and before iTo,
    // elsewhere than at the iWalked starts at pWalked and not as what one of those messages carries (a run inside it
    // ending right on its end), judged on the bytes up to iTo alone (0: nowhere); bEarliest: the first such start.
    // Charged to the search's work.
    qsizetype ownRunInside(const View& view, qsizetype iFrom, qsizetype iTo, const qsizetype* pWalked, int iWalked,
                           bool bEarliest);
    // Whether the messages at pFirst and pSecond, whose headers are here, come from different sources: the first
    // carries an ECU id none of the stream's messages did and the second another one or none, or both are of one
    // ECU (or both without) and the first's time stamp lies far from the later second's, ahead or behind.
    // Undecided: they are of different ECUs of the stream, or one without ECU id, whose clocks tell nothing.
    Verdict fromAnotherSource(const uchar* pFirst, const uchar* pSecond) const;

    // Whether the ECU id and the extended header's ids of the header at p, of which iAvailable bytes are here, read
    // as names (Yes where it carries neither); NeedMore where its headers are not all here.
    static Verdict namesItsSources(const uchar* p, qsizetype iAvailable);
    // Whether the header at p, of which iAvailable bytes are here, looks like the stream's own messages: one of
    // their ECU ids, or without one the header flags of those without; the first message of a stream is its own. A
    // glitch right behind a message may start like a header, but hardly like these.
    bool looksOwn(const uchar* p, qsizetype iAvailable) const;
    bool isStreamEcu(const uchar* pId) const;
    // Whether the message at iPos of the view carries a session id that no message taken carried.
    static bool isOfUnseenSession(const View& view, qsizetype iPos);
    // Whether the message at p carries a valid ECU id the stream has not shown: one more ECU of a gateway, or among
    // messages without ECU id a daemon's own, which vouches for itself.
    bool isNewEcu(const uchar* p, qsizetype iAvailable) const;
    // Whether the message at p, of which iAvailable bytes are here, comes from the candidate's source: its ECU id,
    // or without one its session id and header flags.
    static bool isSameSource(const uchar* pCandidate, const uchar* p, qsizetype iAvailable);
    // Whether a header with uHtyp carries no ECU id and the header flags of the stream's messages without one.
    bool hasFlagsWithoutEcu(quint8 uHtyp) const;
    // Whether the header at p, without ECU id, carries one of the session ids and the header flags of the stream's
    // messages without one.
    bool isStreamSession(const uchar* p) const;
    // The same for a header of which only iCount bytes of the session id are here.
    bool isStreamSessionSoFar(const uchar* p, qsizetype iCount) const;
    // Whether a message taken carried the session id at pId, as far as the filter of those seen tells.
    bool hasSeenSession(const uchar* pId) const;
    // Whether the header at p, with a session id and without ECU id, whose headers are here and which is not the
    // stream's first, carries a session id that no message taken carried, and no time stamp, or one neither near
    // the last one the stream's messages without ECU id carried nor that of a clock started again.
    bool isNewSessionOffClock(const uchar* p) const;
    // Whether the header at p, whose headers are here, carries a session id and a time stamp near the one the last
    // message taken carried, and a valid ECU id if any: an application starting among the messages of its daemon,
    // which share its ECU's clock. Chance bytes hardly read as such a time stamp.
    bool keepsToStreamClock(const uchar* p) const;
    // Whether the message behind the candidate of length iLength, which carries a session id without ECU id,
    // carries a session id a message taken did, or the candidate's, or none.
    Verdict nextOfKnownSession(const View& view, qsizetype iLength) const;
    // Whether the session id at pSession is one a message taken carried, or the candidate's.
    bool isSeenOrCandidates(const View& view, const uchar* pSession) const;
    // eRun, the run behind the candidate of length iLength, where the message right behind it looks like the
    // stream's own, the candidate's source or one more ECU; else No: a message cut short announces an end on
    // chance bytes, which hardly look like them, and from there runs on through whatever lines up (the messages a
    // later message carries), so the messages its length covers are searched as where its run does not line up.
    Verdict lineUp(const View& view, qsizetype iLength, Verdict eRun);
    // Where the run behind the candidate of length iLength, one of the stream's own, reaches past what a decision may
    // look at (two long messages in a row): Yes where the message behind is one of the stream's own too, of a
    // session it has seen or the candidate's; else Undecided.
    Verdict ownPastHeldBytes(const View& view, qsizetype iLength);
    // Whether a serial or storage header at iPos starts a message whose end lines up with another of its kind (or
    // the stream's end).
    static Verdict framedRunAt(const View& view, qsizetype iPos);
    // Before the stream has shown a message, at a bare header: where a serial or storage header that frames the
    // stream begins behind the rest of a message a join cut (Yes, *piStart), or No where the stream is bare.
    Verdict framedStartAhead(const View& view, qsizetype* piStart);
    // Before the stream has shown a message: whether the whole message at the front of length iLength is shown on
    // its own bytes, as a message complete at a pause with nothing behind it is: it names its sources, hides no
    // start of a run of the stream's own, and vouches for itself or, in step, its own bytes prove nothing against it.
    bool standsOnItsOwn(const View& view, qsizetype iLength, bool bResynchronising);
    // Where the first run of bare messages starts before iTo (0: nowhere; -1: its bytes are not here yet).
    static qsizetype firstBareRun(const View& view, qsizetype iTo);
    // Whether the messages from iFrom on lead, one behind the other, over iAt: one of them holds it.
    static bool leadsOver(const View& view, qsizetype iFrom, qsizetype iAt);
    // Whether a run of kCoveredRunLength messages lies inside the first iLength bytes of the view, or a run of two or
    // more ends right on iLength.
    static bool holdsARun(const View& view, qsizetype iLength);
    // Whether a serial or storage header inside the first iLength bytes of the view fronts a plausible header.
    static bool framesAMessageInside(const View& view, qsizetype iLength);
    // Before the stream has shown a message: where the run of kResyncLevels bare messages from the front ends, the
    // view of a decision on the front; -1 where it breaks or reaches past the view, 0 where its bytes are not here.
    static qsizetype firstRunEnd(const View& view);
    // Whether a run of bare messages starts at iPos, each plausible and none behind a serial or storage header, and
    // where it ends (*piEnd).
    static Verdict bareRunAt(const View& view, qsizetype iPos, qsizetype* piEnd);
    // Before the stream has shown a message, at a bare header of length iLength: where a run of messages starts
    // inside it that meets its run behind, where the header looks like none of the messages behind the meeting
    // (without ECU id, with a time stamp: neither on their clock nor of their sessions) and the run's first does,
    // and the run shares a session with them or the header alone lacks an ECU id (0: nowhere); messages with ECU
    // id in front of that first that lead to it start the run. A chance header in the rest of a message a join cut
    // may announce an end on a real message, or on what one carries; what a message carries ends on its end too,
    // but the message itself looks like the stream's.
    static qsizetype mergingRunInside(const View& view, qsizetype iLength);
    // The held bytes from the message at p on, of which iAvailable are here, as a decision on it sees them.
    View viewOf(const uchar* p, qsizetype iAvailable, bool bResynchronising) const;
    // At the stream's end, in step, at a header of an ECU the stream has not shown that the end cuts: where a run of
    // the stream's own messages starts inside it that reaches the end (0: nowhere), which shows it chance bytes
    // behind a message cut short rather than the unfinished rest of one more ECU's message.
    qsizetype ownRunToTheEnd(const View& view);
    // For a header without ECU id like the stream's own, where the stream's messages carry a serial or storage
    // header, which decides where messages begin: where one of that kind inside it starts a run of messages that
    // reaches the end, the first like the stream's own (0: nowhere). What a gateway's message carries may bear
    // headers of that kind too, but hardly looks like the messages of a stream without ECU ids.
    qsizetype framedRunToTheEnd(const View& view);
    // In a bare stream, for a header like the stream's own that the end cuts before the stream has shown a run of
    // its own: where a run of at least kCoveredRunLength whole messages starts inside it that lines up right to the
    // end (0: nowhere). The header was chance bytes in front of what the peer sent last; the flags it shares were
    // taught by chance bytes at the join, so the run is not asked to look like them.
    qsizetype bareRunToTheEnd(const View& view);
    // In a bare stream: where a run of kCoveredRunLength messages starts inside the standard header of the
    // candidate at p of length iLength, all starting inside it, the first naming its sources (0: nowhere; -1: the
    // bytes are not here yet).
    qsizetype ownRunInsideHeader(const uchar* p, qsizetype iAvailable, qsizetype iLength) const;
    // Whether the messages from iFrom on line up to the end, or for a few whole messages.
    bool runReachesTheEnd(const View& view, qsizetype iFrom);
    // Where a serial or storage header of the kind the stream's messages carry begins inside the first iHeaders
    // bytes of the header at p (0: nowhere).
    qsizetype prefixInHeaders(const uchar* p, qsizetype iHeaders) const;
    // Where another storage header begins inside the one at p, of which iAvailable bytes are here (0: nowhere).
    static qsizetype storageHeaderInside(const uchar* p, qsizetype iAvailable);
    void rememberOwn(const uchar* p);
    bool cutNextMessage(DltMessage* pMsg);
    void compact();
    // Passes iCount bytes, which earns work for the search.
    void advance(qsizetype iCount);
    // Drops bytes from the read offset up to the next possible start.
    void dropToNextStart();
    // Drops iCount bytes from the read offset, and the serial or storage header passed in front of them, counted
    // for the log.
    void drop(qsizetype iCount);
    qint64 frontPosition() const { return m_iPassed + m_iOffset; }

    QByteArray m_baData;
    qsizetype m_iOffset = 0;
    qint64 m_iPassed = 0; // stream bytes removed from the front of m_baData
    bool m_bResynchronising = false; // bytes were dropped and no message was taken since
    int m_iFrontPrefix = 0; // the serial or storage header passed right before the read offset (0: none)
    int m_iStreamPrefix = 0; // the serial or storage header in front of the last message taken (0: none)
    qint64 m_iDropEnd = -1; // stream position where the last run of dropped bytes ended
    bool m_bEnded = false;
    // What the stream's messages look like: the ECU ids the messages taken carried (a stream may interleave
    // several ECUs, a gateway passing on others' messages), the session ids of those without ECU id, the header
    // flags of those without ECU id and of all, and the header flags of the last message taken (0: none yet).
    RecentIds m_streamEcus;
    RecentIds m_streamSessions;
    // Every session id the messages taken carried, as a filter (an id that shares a slot with one seen passes for
    // seen): a daemon passes on the messages of hundreds of applications, more than the recent ids hold.
    std::bitset<4096> m_bsSeenSessions;
    std::bitset<256> m_bsFlagsWithoutEcu;
    // The time stamp of the last message taken without ECU id: one ECU's clock, where a stream has no ECU ids.
    quint32 m_uClockWithoutEcu = 0;
    bool m_bClockWithoutEcu = false;
    // The time stamp of the last message taken that carried one, with or without ECU id.
    quint32 m_uLastClock = 0;
    bool m_bLastClock = false;
    std::bitset<256> m_bsStreamFlags;
    quint8 m_uStreamFlags = 0;
    qsizetype m_iDroppedBytes = 0;
    int m_iDroppedRuns = 0;
    DropReport m_dropReport{QStringLiteral("DltStreamBuffer"),
                            QStringLiteral("dropped %1 byte(s) in %2 run(s) that form no DLT message")};
    qint64 m_iCheckCredit = kCheckCreditPerByte * kMaxHeld;
    // How many messages the stream has taken since it began.
    qint64 m_iTaken = 0;
    // The search for covered messages of the message at m_iSearchFront, with the starts it follows and what was
    // known of the run behind: where it goes on, and whether it ran out of work; up to where the message at
    // m_iHidesFront hides no start.
    qint64 m_iSearchFront = -1;
    Starts m_eSearchStarts = Starts::All;
    Verdict m_eSearchProven = Verdict::No;
    qsizetype m_iSearchNext = 1;
    bool m_bSearchSpent = false;
    qint64 m_iHidesFront = -1;
    qsizetype m_iHidesNext = 1;
    // Up to where the search for a header that frames the stream found none, for the front at m_iFramingFront.
    qint64 m_iFramingFront = -1;
    qsizetype m_iFramingNext = 1;
    // Up to where the search for a run of bare messages found none, for the same front.
    qsizetype m_iBareNext = 1;
};
