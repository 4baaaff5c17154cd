// The common base of the program's worker threads, so that they can be recognised and handled alike.
#pragma once

#include <QThread>

// Common base of the program's worker threads (device threads, simulation threads, the script watchdog), so
// that they can be recognised and handled alike.
class Thread : public QThread
{
    Q_OBJECT

public:
    using QThread::QThread;
};
