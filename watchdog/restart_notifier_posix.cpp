/*
 * Stands in for the balloon by writing title and text as one log line, so it needs no window and
 * is always available.
 */
#include <string>

#include "watchdog/log.h"
#include "watchdog/restart_notifier.h"

namespace vantrel::watchdog {

struct RestartNotifier::Impl {};

RestartNotifier::RestartNotifier() : _impl(std::make_unique<Impl>()) {}
RestartNotifier::~RestartNotifier() = default;

bool RestartNotifier::available() const {
    return true;
}

void RestartNotifier::showRestartBalloon(std::string_view title, std::string_view text) {
    logLine(std::string(title) + ": " + std::string(text));
}

}  // namespace vantrel::watchdog
