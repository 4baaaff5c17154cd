// Marks for ThreadSanitizer at the hand-overs between threads that it cannot see inside Qt.
#pragma once

// ThreadSanitizer cannot see the synchronisation inside a Qt library that was not built with it: QSemaphore and
// QMutex wait on futexes, and QThread::wait() joins through them. These marks tell it about the hand-overs our
// own code relies on (semaphore release -> acquire, end of a worker -> wait for it). Without ThreadSanitizer they
// compile to nothing.

// GCC names a ThreadSanitizer build with __SANITIZE_THREAD__; clang before version 18 only through __has_feature.
#if defined(__SANITIZE_THREAD__)
#define VORANTIS_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VORANTIS_THREAD_SANITIZER 1
#endif
#endif

#if defined(VORANTIS_THREAD_SANITIZER)
extern "C" void __tsan_acquire(void* pAddress);
extern "C" void __tsan_release(void* pAddress);
inline void markHandOver(const void* pChannel)
{
    __tsan_release(const_cast<void*>(pChannel));
}
inline void markTakeOver(const void* pChannel)
{
    __tsan_acquire(const_cast<void*>(pChannel));
}
#else
inline void markHandOver(const void*) {}
inline void markTakeOver(const void*) {}
#endif
