#pragma once

#include "app/app_entry.h"
#include "app/shell/app_engine.h"

namespace vantrel {

// The engine's options for what a host program hands over through the module's C entry: its window,
// its arguments and its two callbacks. Seams for tests keep their defaults.
AppEngine::Options hostEngineOptions(const VantrelAppEngineConfig& config);

}  // namespace vantrel
