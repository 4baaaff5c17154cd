// The byte layout of DLT headers and of the serial and storage headers in front of them, and the bounds of the
// stream buffer's rules, shared by the files that make up the buffer.
#pragma once

#include "translation/dltstreambuffer.h"

#include <array>
#include <cstring>

namespace dltstream {

constexpr uchar kSerialHeader[4] = {0x44, 0x4C, 0x53, 0x01};
// "DLT" 0x01, then seconds, microseconds and the ECU id.
constexpr uchar kStoragePattern[4] = {0x44, 0x4C, 0x54, 0x01};
constexpr int kStorageHeaderSize = 16;
constexpr int kStandardHeaderSize = 4;
constexpr int kExtendedHeaderSize = 10;
// Messages that must line up, a candidate counted, in step and after a glitch.
constexpr int kInStepLevels = 3;
constexpr int kResyncLevels = 8;
// Length up to which a message in step whose fields cannot vouch for it is taken on its run alone (many
// streams send short messages without an extended header).
constexpr qsizetype kShortMessage = 256;
// Messages in a row, inside a header that cannot vouch for itself, that prove it a glitch.
constexpr int kCoveredRunLength = 4;
// Messages a covered run is followed for before it counts as not proving anything.
constexpr int kMaxCoveredWalk = 16;
// How far (0.1 ms) a message's time stamp may lie ahead of a later message's of the same ECU: ten seconds.
constexpr quint32 kClockSlack = 100000;
// Up to where (0.1 ms) an ECU's clock counts as started again by a reset: a minute.
constexpr quint32 kRestartedClock = 600000;

// Highest subtype of each message type: log levels, trace kinds, network kinds, control kinds.
constexpr int kMaxSubtype[4] = {6, 5, 5, 3};

inline quint16 bigEndian16(const uchar* p)
{
    return quint16((p[0] << 8) | p[1]);
}

inline int versionOf(quint8 uHtyp)
{
    return (uHtyp >> 5) & 0x07;
}

// The version and the headers a message carries; the byte order of its payload may change from one to the next.
inline quint8 headerFlags(quint8 uHtyp)
{
    return quint8(uHtyp & ~DLT_HTYP_MSBF);
}

// The message type in the extended header of the message at p, whose headers are iHeaders long.
inline int messageType(const uchar* p, int iHeaders)
{
    return (p[iHeaders - kExtendedHeaderSize] >> 1) & 0x07;
}

// The first iCount bytes of an ECU, application or context id: printable characters, padded with spaces (as some
// ECUs do) and then zero bytes. An id does not start with a space.
inline bool isIdSoFar(const uchar* p, qsizetype iCount)
{
    if (iCount > 0 && p[0] == ' ')
        return false;
    qsizetype i = 0;
    while (i < iCount && p[i] >= 0x21 && p[i] <= 0x7E)
        ++i;
    while (i < iCount && p[i] == ' ')
        ++i;
    while (i < iCount && p[i] == 0)
        ++i;
    return i == iCount;
}

inline bool isId(const uchar* p)
{
    return isIdSoFar(p, DLT_ID_SIZE);
}

// The session id of the message at p, of which iAvailable bytes are here; nullptr where it carries none or the
// bytes are not here.
inline const uchar* sessionOf(const uchar* p, qsizetype iAvailable)
{
    if (!(p[0] & DLT_HTYP_WSID))
        return nullptr;
    const qsizetype iSession = kStandardHeaderSize + ((p[0] & DLT_HTYP_WEID) ? DLT_ID_SIZE : 0);
    return iAvailable >= iSession + DLT_ID_SIZE ? p + iSession : nullptr;
}

// Where a session id falls in the filter of those seen.
inline int sessionSlot(const uchar* pId)
{
    quint32 uId = 0;
    std::memcpy(&uId, pId, DLT_ID_SIZE);
    return int((uId * 2654435761u) >> 20);
}

// Whether two time stamps (0.1 ms) lie no further apart than one ECU's clock runs between messages close together.
inline bool onOneClock(quint64 uFirst, quint64 uSecond)
{
    return uFirst + kClockSlack >= uSecond && uSecond + kClockSlack >= uFirst;
}

// The time stamp (0.1 ms) of the message at p, whose headers are here and announce one.
inline quint32 timeStampOf(const uchar* p)
{
    const uchar* pStamp = p + kStandardHeaderSize + ((p[0] & DLT_HTYP_WEID) ? DLT_ID_SIZE : 0)
                          + ((p[0] & DLT_HTYP_WSID) ? DLT_ID_SIZE : 0);
    return quint32(pStamp[0]) << 24 | quint32(pStamp[1]) << 16 | quint32(pStamp[2]) << 8 | pStamp[3];
}

// Where the four bytes at pId first occur in the iSize bytes at p (nullptr: nowhere). Called for every message in
// step on short stretches, where a general search's setup would cost more than the scan.
inline const uchar* findId(const uchar* p, qsizetype iSize, const uchar* pId)
{
    const uchar* pEnd = p + iSize - (DLT_ID_SIZE - 1);
    while (p < pEnd) {
        p = static_cast<const uchar*>(std::memchr(p, pId[0], size_t(pEnd - p)));
        if (!p)
            return nullptr;
        if (std::memcmp(p + 1, pId + 1, DLT_ID_SIZE - 1) == 0)
            return p;
        ++p;
    }
    return nullptr;
}

// The headers the HTYP byte announces, standard header included. Asked several times for every message a run
// passes: looked up rather than added up.
inline int headerSize(quint8 uHtyp)
{
    static constexpr std::array<quint8, 256> kSizes = [] {
        std::array<quint8, 256> aSizes = {};
        for (int i = 0; i < 256; ++i) {
            int iSize = kStandardHeaderSize;
            for (const int iField : {DLT_HTYP_WEID, DLT_HTYP_WSID, DLT_HTYP_WTMS})
                iSize += (i & iField) ? 4 : 0;
            aSizes[size_t(i)] = quint8(iSize + ((i & DLT_HTYP_UEH) ? kExtendedHeaderSize : 0));
        }
        return aSizes;
    }();
    return kSizes[uHtyp];
}

// Version 1, and a length that holds the headers announced.
inline bool plausibleHeader(const uchar* p)
{
    return versionOf(p[0]) == 1 && bigEndian16(p + 2) >= headerSize(p[0]);
}

inline bool serialHeader(const uchar* p)
{
    return std::memcmp(p, kSerialHeader, sizeof(kSerialHeader)) == 0;
}

inline bool storageHeader(const uchar* p)
{
    return std::memcmp(p, kStoragePattern, sizeof(kStoragePattern)) == 0;
}

// Bytes of the serial or storage header that begins with the four bytes at p; 0 when there is none.
inline int prefixSize(const uchar* p)
{
    if (serialHeader(p))
        return 4;
    return storageHeader(p) ? kStorageHeaderSize : 0;
}

// Where a serial or storage header of iPrefix bytes begins after the first of the iEnd bytes at p, its four marking
// bytes among them (0: nowhere).
inline qsizetype prefixOfSizeIn(const uchar* p, qsizetype iEnd, int iPrefix)
{
    for (qsizetype i = 1; i + 4 <= iEnd; ++i) {
        if (p[i] == kSerialHeader[0] && prefixSize(p + i) == iPrefix)
            return i;
    }
    return 0;
}

} // namespace dltstream
