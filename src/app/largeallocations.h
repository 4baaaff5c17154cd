// How the C library places large blocks, set once at start-up.
#pragma once

// Keeps blocks from 1 MiB up in mappings of their own, so that a growing large container (a plotter's point
// series, a long document) is moved page by page when it grows instead of being copied. Call before anything
// large is allocated; harmless where the C library has no such setting.
void mapLargeAllocations();
