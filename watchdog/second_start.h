#pragma once

// A start of the watchdog that finds another watchdog's single-instance lock taken. Leaving silently
// locked the user out whenever the other one was stuck: nothing showed, however often they started it.
// Instead the start waits for a session that is quitting to end and then runs; otherwise it asks the
// running runner to bring its window forward; and when nobody answers it tells the user what is wrong.

#include <chrono>
#include <functional>
#include <string>

namespace vantrel::watchdog {

struct HeldLockServices {
    std::function<bool()> claim;            // tries the lock again; true once this start holds it
    std::function<bool()> quitUnderWay;     // the graceful-exit flag is up: the other session is quitting
    std::function<bool()> askRunnerToShow;  // true when the running runner brought its window forward
    std::function<void(const std::string& utf8)> tellUser;
    std::function<void(std::chrono::milliseconds)> sleep;
};

struct HeldLockTimings {
    // The other watchdog ends its runner quitGrace after the quit at the latest, waits killWait for it,
    // then the link's settle and stop waits: about 17 s in all.
    std::chrono::milliseconds quittingWait{30000};
    std::chrono::milliseconds poll{250};
};

enum class HeldLockOutcome {
    Claimed,  // the other session ended: this start runs
    Shown,    // the running runner brought its window forward
    Told,     // nobody answered: the user was told
};

HeldLockOutcome settleHeldLock(const HeldLockServices& services, const HeldLockTimings& timings = {});

// What the user is told when the running session does not answer (French, shown as is).
extern const char* const kNoAnswerTitle;
extern const char* const kNoAnswerText;

// The platform's side. How long the runner is given to answer: a runner still starting listens a few
// seconds after its watchdog took the lock.
inline constexpr std::chrono::milliseconds kShowAnswerWait{8000};
// Asks the runner that holds the runner's lock, over its hand-over pipe (Windows) or socket, to bring
// its window forward; true once it said it did.
bool askRunnerToShow(std::chrono::milliseconds wait = kShowAnswerWait);
// A message box on Windows (it waits for the user), a log line elsewhere.
void tellUser(const std::string& title, const std::string& utf8Text);

}  // namespace vantrel::watchdog
