// Creates the close-on-exec pipe and reads what is ready without waiting.
#include "devices/childoutputpipe.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

ChildOutputPipe::~ChildOutputPipe()
{
    close();
}

bool ChildOutputPipe::create()
{
    close();
    int aFds[2] = {-1, -1};
    if (::pipe2(aFds, O_CLOEXEC) != 0)
        return false;
    m_iReadFd = aFds[0];
    m_iWriteFd = aFds[1];
    // Only the reading side is ours to keep from blocking; the child's writes block as a pipe's do.
    ::fcntl(m_iReadFd, F_SETFL, ::fcntl(m_iReadFd, F_GETFL) | O_NONBLOCK);
    return true;
}

void ChildOutputPipe::closeWriteEnd()
{
    if (m_iWriteFd >= 0)
        ::close(m_iWriteFd);
    m_iWriteFd = -1;
}

QByteArray ChildOutputPipe::read(qsizetype iMaxBytes)
{
    if (m_iReadFd < 0 || iMaxBytes <= 0)
        return QByteArray();
    // Read into a buffer that is kept, and hand over only what came: a short read must not hold a whole bound.
    if (m_vcBuffer.size() < size_t(iMaxBytes))
        m_vcBuffer.resize(size_t(iMaxBytes));
    ssize_t iRead = -1;
    do {
        iRead = ::read(m_iReadFd, m_vcBuffer.data(), size_t(iMaxBytes));
    } while (iRead < 0 && errno == EINTR);
    if (iRead > 0)
        return QByteArray(m_vcBuffer.data(), qsizetype(iRead));
    // 0: every writer has gone; an error other than "nothing yet" ends the channel too.
    if (iRead == 0 || errno != EAGAIN)
        ::close(std::exchange(m_iReadFd, -1));
    return QByteArray();
}

// A pipe reports a hang-up once its last writer has gone, also while data still waits in it.
bool ChildOutputPipe::writersGone() const
{
    if (m_iReadFd < 0)
        return false;
    pollfd descriptor{m_iReadFd, POLLIN, 0};
    return ::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLHUP | POLLERR)) != 0;
}

void ChildOutputPipe::close()
{
    closeWriteEnd();
    if (m_iReadFd >= 0)
        ::close(m_iReadFd);
    m_iReadFd = -1;
}
