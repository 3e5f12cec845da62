#pragma once

#include <functional>
#include <memory>

#include "runner/engine.h"

namespace vantrel::runner {

class EngineHostWindow;

struct RunnerOptions {
    // Null: the application module in "data" beside the program.
    EngineFactory* factory = nullptr;
    // Runs after a second runner had the window brought forward (test programs report it).
    std::function<void(EngineHostWindow&)> afterBroughtToFront;
};

// The runner's whole life: single instance, main window, engine, message loop. Returns the exit code:
// 0 after the window closed or when another runner was already running, 1 when the window or its
// engine could not be created.
int runnerMain(int argc, char** argv, RunnerOptions options = {});

}  // namespace vantrel::runner
