// What a TCP connection takes from the link past the driver's own buffer while the receivers are behind.
#pragma once

#include <QByteArray>
#include <QtGlobal>

class QIODevice;

// A queue of bytes in memory that is mapped and populated in one go when first needed, so that the link is read
// into it as fast as it arrives: memory touched page by page as a burst comes in cost a page fault per 4 KiB (on a
// virtual machine 5-10 us each, 20-40 ms for 4 MiB against 1 ms populated at once), and a peer that closed right
// after streaming lost what the reader had not taken by then. Lives and is used in the driver's thread.
class LinkShare
{
public:
    explicit LinkShare(qint64 iCapacity = 0);
    ~LinkShare();
    LinkShare(const LinkShare&) = delete;
    LinkShare& operator=(const LinkShare&) = delete;

    // The most it holds; 0: none (the kernel holds the bursts).
    void setCapacity(qint64 iCapacity);
    qint64 capacity() const { return m_iCapacity; }
    qint64 size() const { return m_iEnd - m_iBegin; }
    bool isEmpty() const { return m_iEnd == m_iBegin; }
    // Moves what pSource holds, as far as there is room, behind what is queued. Returns how many bytes it took.
    qint64 takeFrom(QIODevice* pSource);
    // Reads the socket iSocket on behind what is queued, without waiting, as far as there is room and it has data.
    // The end of the link or a failure is left for the socket's owner to see at its next read.
    qint64 takeFromSocket(int iSocket);
    // Removes and returns the first iMax bytes at most.
    QByteArray takeFirst(qint64 iMax);
    // Forgets what it holds and gives its memory back.
    void clear();

private:
    // Maps the memory when first needed, and makes room at the back; returns whether there is room.
    bool makeRoom();

    char* m_pData = nullptr;
    qint64 m_iCapacity = 0;
    qint64 m_iBegin = 0;
    qint64 m_iEnd = 0;
};
