// Whether bytes can be a DLT header, a serial header or a storage header, judged on their own.
#include "translation/dltstreambuffer.h"
#include "translation/dltstreamfields.h"

#include <cstring>

using namespace dltstream;

int DltStreamBuffer::announcedHeaderSize(quint8 uHtyp)
{
    // These four only expose the shared dltstream checks under the class's names.
    return headerSize(uHtyp);
}

bool DltStreamBuffer::isPlausibleHeader(const uchar* p)
{
    return plausibleHeader(p);
}

bool DltStreamBuffer::isSerialHeader(const uchar* p)
{
    return serialHeader(p);
}

bool DltStreamBuffer::isStorageHeader(const uchar* p)
{
    return storageHeader(p);
}

bool DltStreamBuffer::vouchesForItself(const uchar* p, qsizetype iLength)
{
    const quint8 uHtyp = p[0];
    const int iHeaders = headerSize(uHtyp);
    // Only a message with an extended header can vouch for itself, and all of its headers must lie
    // within iLength.
    if (!(uHtyp & DLT_HTYP_UEH) || iLength < iHeaders)
        return false;
    const uchar* pExtended = p + iHeaders - kExtendedHeaderSize;
    // The message info byte holds the type in bits 1 to 3 and the subtype in bits 4 to 7, so 0x41
    // gives type 0 and subtype 4. Types above 3 fail before kMaxSubtype is indexed.
    const int iType = (pExtended[0] >> 1) & 0x07;
    const int iSubtype = (pExtended[0] >> 4) & 0x0F;
    if (iType > 3 || iSubtype < 1 || iSubtype > kMaxSubtype[iType])
        return false;
    return namesItsSources(p, iLength) == Verdict::Yes;
}

bool DltStreamBuffer::vouchesSoFar(const uchar* p, qsizetype iAvailable)
{
    const quint8 uHtyp = p[0];
    const int iHeaders = headerSize(uHtyp);
    const auto idSoFar = [&](qsizetype iAt) {
        // An id that starts past the available bytes passes, and a partly present one is judged on
        // its bytes so far.
        return iAvailable <= iAt || isIdSoFar(p + iAt, qMin<qsizetype>(DLT_ID_SIZE, iAvailable - iAt));
    };
    if ((uHtyp & DLT_HTYP_WEID) && !idSoFar(kStandardHeaderSize))
        return false;
    const qsizetype iExtended = iHeaders - kExtendedHeaderSize;
    // The message info byte is judged only once it has arrived.
    if (iAvailable > iExtended) {
        const int iType = (p[iExtended] >> 1) & 0x07;
        const int iSubtype = (p[iExtended] >> 4) & 0x0F;
        if (iType > 3 || iSubtype < 1 || iSubtype > kMaxSubtype[iType])
            return false;
    }
    // These are the application id and the context id, at offsets 2 and 6 of the extended header.
    return idSoFar(iExtended + 2) && idSoFar(iExtended + 6);
}

qsizetype DltStreamBuffer::storageHeaderInside(const uchar* p, qsizetype iAvailable)
{
    // At most three bytes more than a storage header are searched.
    return prefixOfSizeIn(p, qMin<qsizetype>(iAvailable, kStorageHeaderSize + 3), kStorageHeaderSize);
}

DltStreamBuffer::Verdict DltStreamBuffer::namesItsSources(const uchar* p, qsizetype iAvailable)
{
    // The answer is NeedMore until all headers are present. After that, a bad ECU id, application
    // id or context id gives No.
    if (iAvailable < kStandardHeaderSize)
        return Verdict::NeedMore;
    const int iHeaders = headerSize(p[0]);
    if (iAvailable < iHeaders)
        return Verdict::NeedMore;
    if ((p[0] & DLT_HTYP_WEID) && !isId(p + kStandardHeaderSize))
        return Verdict::No;
    if (p[0] & DLT_HTYP_UEH) {
        const uchar* pExtended = p + iHeaders - kExtendedHeaderSize;
        if (!isId(pExtended + 2) || !isId(pExtended + 6))
            return Verdict::No;
    }
    return Verdict::Yes;
}
