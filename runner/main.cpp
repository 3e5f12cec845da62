/*
 * Hands the process arguments to runnerMain and returns its exit code.
 */
#include "runner/runner_main.h"

int main(int argc, char** argv) {
    return vantrel::runner::runnerMain(argc, argv);
}
