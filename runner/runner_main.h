#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "runner/engine.h"

namespace vantrel::runner {

class EngineHostWindow;

// How long a second runner waits for the first one's answer: a first runner that is rebuilding its
// engine after a device loss answers only afterwards (up to about 10.7 s later).
inline constexpr std::chrono::milliseconds kHandOverWait{12'000};

struct RunnerOptions {
    // Null: the application module in "data" beside the program.
    EngineFactory* factory = nullptr;
    // Runs after a second runner had the window brought forward (test programs report it).
    std::function<void(EngineHostWindow&)> afterBroughtToFront;
    // A second runner's wait for the first one's answer.
    std::chrono::milliseconds handOverWait = kHandOverWait;
};

// The runner's whole life: single instance, main window, engine, message loop. Returns the exit code:
// 0 after the window closed or when another runner was already running, 1 when the window or its
// engine could not be created.
int runnerMain(int argc, char** argv, RunnerOptions options = {});

}  // namespace vantrel::runner
