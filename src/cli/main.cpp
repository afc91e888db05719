/*
 * Passes the process's arguments to runMain and returns its exit status.
 */
#include "cli/run_loop.h"

int main(int argc, char** argv) { return runMain(argc, argv); }
