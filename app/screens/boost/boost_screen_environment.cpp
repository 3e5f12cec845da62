/*
 * Default for hosts without storage: completes at once, ignoring its arguments.
 */
#include "app/screens/boost/boost_screen_environment.h"

namespace vantrel {

QCoro::Task<> BoostScreenEnvironment::setGameBoostPermanent(bool, QString, std::optional<SystemTime>) {
    co_return;
}

}  // namespace vantrel
