#pragma once

#include "app/screens/boost/boost_state_store.h"

namespace vantrel {

// What outlives one boost screen: the engine owns one session and every boost screen it shows reaches
// the same one (BoostScreenEnvironment::session()). A tab keeps such state as a type of its own in its
// folder and asks for it with get<T>(): the one-click routine's run, the first-launch backup guard, the
// controller's picture cache. It ends with the engine, so a rebuilt engine starts without it.
class BoostSession final : public BoostStateStore {};

}  // namespace vantrel
