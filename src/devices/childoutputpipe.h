// A child process's output read by our own code in bounded steps, so that a child that writes faster than we
// read is held up by the kernel instead of filling memory.
#pragma once

#include <QByteArray>

#include <vector>

// One output channel of a child process (its standard output or standard error), read by our own code in
// bounded steps. While nobody reads, what the child writes waits in the kernel's pipe buffer and a child that
// writes faster is held up by the kernel; no library buffer grows behind the reader's back.
//
// Both ends are created close-on-exec; the child gets the write end as its fd 1 or 2 (dup2 clears the flag on the
// copy), and the parent closes its own copy once the child has been started, so that the read end sees the end of
// the output when the child (and whatever it started) has closed it.
class ChildOutputPipe
{
public:
    ChildOutputPipe() = default;
    ~ChildOutputPipe();
    ChildOutputPipe(const ChildOutputPipe&) = delete;
    ChildOutputPipe& operator=(const ChildOutputPipe&) = delete;

    // Creates a new pipe (closing an earlier one); false when the system refuses.
    bool create();
    // For the child, between fork and exec: only async-signal-safe calls may touch it there.
    int writeEnd() const { return m_iWriteFd; }
    void closeWriteEnd();
    // At most iMaxBytes that are ready now, without waiting; empty when nothing is ready or the output has ended.
    QByteArray read(qsizetype iMaxBytes);
    // Every writer has closed its end (the child and whatever inherited it): what waits is all that will come.
    bool writersGone() const;
    // The read end is open and the output has not ended.
    bool isOpen() const { return m_iReadFd >= 0; }
    void close();

private:
    int m_iReadFd = -1;
    int m_iWriteFd = -1;
    std::vector<char> m_vcBuffer;
};
