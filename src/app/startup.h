#pragma once

// The program's start-up and shut-down; the body of main().
int runVorantis(int argc, char* argv[]);
