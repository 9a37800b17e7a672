// kr-runjob: one run of a program server library in a process of its own, for the job runner.
#include "suite/appserver/runner/LibraryCall.h"

int main(int argc, char** argv) { return RunJobHelperMain(argc, argv); }
