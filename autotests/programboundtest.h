#pragma once

// A test whose rows run the real program: every wait of a row ends by what is left of the whole program's bound
// (simulationprojects.h), and once the rows before have used it up, each row fails at once. A test class derives
// from it and includes "moc_programboundtest.cpp" once.

#include "simulationprojects.h"

class ProgramBoundTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { g_programDeadline.setRemainingTime(kProgramBoundMs); }

    void init()
    {
        if (programTimeUsedUp())
            QFAIL("the rows before used up the test program's time");
    }
};
