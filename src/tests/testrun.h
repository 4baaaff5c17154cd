// One recorded verdict of a run or of a test, as indices into the test object's lists.
#pragma once

// One recorded verdict: of a whole run (test index -1) or of a test. Both indices point into the lists of the
// test object the record belongs to.
struct TestRun
{
    int m_iTestIndex = -1;
    int m_iEventIndex = -1;
    int m_iState = 0;
};
