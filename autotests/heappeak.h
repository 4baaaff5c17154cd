#pragma once

// The most heap a piece of code holds at once beyond what was held before it ran, counted in bytes through
// the address sanitizer's allocator hooks: the same figure on every run, not a timing. Builds without the
// sanitizer have no hooks; available() is false there.

#include <QtGlobal>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define VORANTIS_HEAP_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORANTIS_HEAP_HOOKS 1
#endif
#endif

#ifdef VORANTIS_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#endif

namespace HeapPeak {

inline std::atomic<bool> g_bWatching{false};
inline std::atomic<qint64> g_iHeld{0};
inline std::atomic<qint64> g_iPeak{0};

#ifdef VORANTIS_HEAP_HOOKS
inline void onMalloc(const volatile void*, size_t uSize)
{
    if (!g_bWatching.load(std::memory_order_relaxed))
        return;
    const qint64 iHeld = g_iHeld.fetch_add(qint64(uSize)) + qint64(uSize);
    qint64 iPeak = g_iPeak.load();
    while (iHeld > iPeak && !g_iPeak.compare_exchange_weak(iPeak, iHeld)) {
    }
}

inline void onFree(const volatile void* pBlock)
{
    if (pBlock && g_bWatching.load(std::memory_order_relaxed))
        g_iHeld.fetch_sub(qint64(__sanitizer_get_allocated_size(const_cast<const void*>(pBlock))));
}
#endif

inline bool available()
{
#ifdef VORANTIS_HEAP_HOOKS
    static const bool s_bInstalled = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree) != 0;
    return s_bInstalled;
#else
    return false;
#endif
}

// Runs run() and returns the peak of what it allocated and had not freed yet; what it frees of the blocks held
// before counts against it, so the figure never exceeds the truth.
template <typename Run>
qint64 of(Run run)
{
    g_iHeld = 0;
    g_iPeak = 0;
    g_bWatching = true;
    run();
    g_bWatching = false;
    return g_iPeak.load();
}

// What run() left allocated when it returned, with the same counting.
inline qint64 lastHeld()
{
    return g_iHeld.load();
}

} // namespace HeapPeak
