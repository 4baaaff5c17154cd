#pragma once

// Holds a thread from outside as a busy machine does (cores taken by others, a page fault): a signal whose handler
// sleeps, so that the thread does not run for that long, wherever it is. The thread is real and really held; only
// the moment is chosen by the test.

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include <pthread.h>
#include <signal.h>
#include <time.h>

inline std::atomic<int> g_iMachineHoldMs{0};

inline void holdThisThread(int)
{
    const int iSavedErrno = errno;
    const int iMs = g_iMachineHoldMs.load();
    timespec left{iMs / 1000, (iMs % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = iSavedErrno;
}

// Holds a thread iHolds times for iHoldMs each, each time once fnBusy() says that it runs what is to be held, with
// a pause of 300 ms between the holds.
class MachineHold
{
public:
    MachineHold(pthread_t thread, std::function<bool()> fnBusy, int iHolds, int iHoldMs)
    {
        g_iMachineHoldMs = iHoldMs;
        struct sigaction action{};
        action.sa_handler = holdThisThread;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &m_previous);
        m_holder = std::thread([this, thread, fnBusy = std::move(fnBusy), iHolds, iHoldMs]() {
            for (int i = 0; i < iHolds && !m_bStop; ++i) {
                while (!m_bStop && !fnBusy())
                    std::this_thread::sleep_for(std::chrono::microseconds(200));
                if (m_bStop)
                    return;
                pthread_kill(thread, SIGUSR2);
                ++m_iHeld;
                std::this_thread::sleep_for(std::chrono::milliseconds(iHoldMs + 300));
            }
        });
    }
    MachineHold(const MachineHold&) = delete;
    MachineHold& operator=(const MachineHold&) = delete;
    ~MachineHold()
    {
        m_bStop = true;
        m_holder.join();
        sigaction(SIGUSR2, &m_previous, nullptr);
    }
    // How many holds have begun.
    int held() const { return m_iHeld.load(); }

private:
    std::atomic<bool> m_bStop{false};
    std::atomic<int> m_iHeld{0};
    struct sigaction m_previous{};
    std::thread m_holder;
};
