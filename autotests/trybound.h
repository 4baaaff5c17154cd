#pragma once

// Every test program includes this first (the build puts it before the source). QTRY_VERIFY and QTRY_COMPARE
// wait 5 s by default, which a test on two cores that other processes keep busy can need without anything being
// wrong: a child process or a shell script to start, a window to lay out under the sanitizers. What these waits
// tell apart is a fault (what is waited for never happens) from slowness, so their bound is generous; a wait that
// needs another bound gives it itself (the _WITH_TIMEOUT forms).

#include <QtTest/qtestcase.h>

inline constexpr int kTryBoundMs = 30000;

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTryBoundMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression) QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kTryBoundMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTryBoundMs)
