// The program's entry: everything from the command line to the end of the event loop is in runVorantis.
#include "app/startup.h"

int main(int argc, char* argv[])
{
    return runVorantis(argc, argv);
}
