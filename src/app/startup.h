// The program's start-up and shut-down, which main() hands over to.
#pragma once

// The program's start-up and shut-down; the body of main().
int runVorantis(int argc, char* argv[]);
