// Fixes the C library's threshold for giving a block a mapping of its own.
#include "app/largeallocations.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void mapLargeAllocations()
{
#if defined(__GLIBC__)
    // glibc raises this threshold on its own once large blocks have been freed (a closed window, a cleared
    // view); from then on a container of tens of MiB is copied on every growth, which held the GUI thread for
    // over 100 ms. A fixed threshold keeps such blocks mapped, and realloc then moves their pages.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}
