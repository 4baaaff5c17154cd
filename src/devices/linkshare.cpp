// A populated queue of bytes: mapped at once when first written, given back when cleared.
#include "devices/linkshare.h"

#include <QIODevice>

#include <sys/mman.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

LinkShare::LinkShare(qint64 iCapacity)
    : m_iCapacity(iCapacity)
{
}

LinkShare::~LinkShare()
{
    clear();
}

void LinkShare::setCapacity(qint64 iCapacity)
{
    if (iCapacity == m_iCapacity)
        return;
    clear();
    m_iCapacity = iCapacity;
}

bool LinkShare::makeRoom()
{
    // A capacity of 0 or less means no queue: nothing is mapped, and takeFrom and takeFromSocket
    // take nothing.
    if (m_iCapacity <= 0)
        return false;
    if (!m_pData) {
        // MAP_POPULATE brings every page in during this mmap call, so later reads into the queue
        // touch no new pages; the mapping lasts until clear.
        void* pMapped = ::mmap(nullptr, size_t(m_iCapacity), PROT_READ | PROT_WRITE,
                               MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pMapped == MAP_FAILED)
            return false;
        m_pData = static_cast<char*>(pMapped);
    }
    // What has been taken from the front makes room at the back.
    if (m_iBegin > 0 && m_iEnd == m_iCapacity) {
        // Compaction happens only once the back is full. For example, with capacity 8, begin 5 and
        // end 8, the 3 queued bytes move to 0..3 and end becomes 3, which leaves 5 bytes free.
        std::memmove(m_pData, m_pData + m_iBegin, size_t(size()));
        m_iEnd -= m_iBegin;
        m_iBegin = 0;
    }
    return m_iEnd < m_iCapacity;
}

qint64 LinkShare::takeFrom(QIODevice* pSource)
{
    if (!pSource || pSource->bytesAvailable() <= 0 || !makeRoom())
        return 0;
    const qint64 iRead = pSource->read(m_pData + m_iEnd, qMin(pSource->bytesAvailable(), m_iCapacity - m_iEnd));
    if (iRead <= 0)
        return 0;
    m_iEnd += iRead;
    return iRead;
}

qint64 LinkShare::takeFromSocket(int iSocket)
{
    qint64 iTaken = 0;
    while (iSocket >= 0 && makeRoom()) {
        const ssize_t iRead = ::recv(iSocket, m_pData + m_iEnd, size_t(m_iCapacity - m_iEnd), MSG_DONTWAIT);
        // A signal interrupted recv before any data arrived, so it is tried again rather than
        // stopping.
        if (iRead < 0 && errno == EINTR)
            continue;
        // 0 is the peer's end and -1 with EAGAIN means nothing more is waiting; both stop the
        // loop.
        if (iRead <= 0)
            break;
        m_iEnd += iRead;
        iTaken += iRead;
    }
    return iTaken;
}

QByteArray LinkShare::takeFirst(qint64 iMax)
{
    const qint64 iTaken = qMin(iMax, size());
    QByteArray baFirst(m_pData + m_iBegin, qsizetype(iTaken));
    m_iBegin += iTaken;
    // Once the queue is empty, both indexes go back to 0 so the next write starts at the front
    // without a memmove.
    if (m_iBegin == m_iEnd)
        m_iBegin = m_iEnd = 0;
    return baFirst;
}

void LinkShare::clear()
{
    // munmap needs the length the memory was mapped with, which is why setCapacity calls clear
    // before it changes m_iCapacity.
    if (m_pData)
        ::munmap(m_pData, size_t(m_iCapacity));
    m_pData = nullptr;
    m_iBegin = m_iEnd = 0;
}
