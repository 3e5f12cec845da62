/*
 * Settles a start that finds the lock held, in up to three steps: wait out a session that is
 * quitting, ask the running runner to show its window, and last tell the user. Everything outside
 * is reached through the services, so this code holds only the order of the steps and the polling.
 */
#include "watchdog/second_start.h"

#include "watchdog/log.h"

namespace vantrel::watchdog {

const char* const kNoAnswerTitle = "Vantrel";
const char* const kNoAnswerText =
    "Vantrel est déjà lancé, mais il n'a pas répondu à la demande d'afficher sa fenêtre.\n\n"
    "S'il vient d'être ouvert, patientez quelques secondes, puis ouvrez à nouveau vantrel_watchdog.exe.\n\n"
    "S'il ne répond plus : fermez vantrel_launcher.exe et vantrel_watchdog.exe dans le Gestionnaire des "
    "tâches (onglet « Détails »), puis ouvrez à nouveau vantrel_watchdog.exe.";

HeldLockOutcome settleHeldLock(const HeldLockServices& services, const HeldLockTimings& timings) {
    if (services.quitUnderWay()) {
        logLine("watchdog: another watchdog's session is quitting; waiting for it to end");
        // Time is counted in polls slept, not read from a clock: with the defaults, 30000 / 250
        // gives at most 120 tries, the first after 250 ms.
        for (auto waited = std::chrono::milliseconds(0); waited < timings.quittingWait;
             waited += timings.poll) {
            services.sleep(timings.poll);
            if (services.claim()) {
                logLine("watchdog: the other watchdog has ended; starting");
                return HeldLockOutcome::Claimed;
            }
        }
        logLine("watchdog: the other watchdog has not ended " + std::to_string(timings.quittingWait.count()) +
                " ms after its session quit");
    }
    // Also reached when the wait above ran out: the quitting session may still have a runner that
    // answers.
    if (services.askRunnerToShow()) {
        logLine("watchdog: another watchdog runs; its runner brought its window forward");
        return HeldLockOutcome::Shown;
    }
    logLine(
        "watchdog: another watchdog holds the single-instance lock and its runner does not answer; "
        "telling the user");
    services.tellUser(kNoAnswerText);
    return HeldLockOutcome::Told;
}

}  // namespace vantrel::watchdog
