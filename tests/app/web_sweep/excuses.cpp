// The failed answers that rightly tell the user nothing more precise, each with its reason, and the
// requests without a row. Reviewed: an entry here is a decision, never a way to quiet the sweep.
#include "tests/app/web_sweep/web_sweep.h"

namespace vantrel::testing::websweep {

const std::vector<Excuse>& excuses() {
    static const std::vector<Excuse> k = {
        // The assistant's 503 is the service's documented "not configured": the user is told the
        // assistant is not set up yet, which is the service's own meaning of that status.
        {"Chat", Answer::Status503, "the service's documented meaning of 503: the assistant is not set up"},
        // A message is sent once the service answers 200, whatever its body: the body carries nothing
        // the user is shown. The user sees "sent", which the service's status confirms.
        {"FeedbackSend", Answer::WrongShape, "confirmed by the service's status 200; the body shows nothing"},
        // The service confirms a delete by its 2xx status alone (a 204 comes without a body); nothing of
        // its body is read or shown, so the result is gone online as the status says.
        {"BenchmarkDelete", Answer::WrongShape,
         "confirmed by the service's 2xx status; the body shows nothing"},
        // The usage report runs in the background and shows nothing. The time of the last report that
        // got any reply is kept whatever its status, as it is meant to be, and read nowhere.
        {"AppUsage", Answer::Status500,
         "a background report; its time is kept on any reply and shown nowhere"},
        {"AppUsage", Answer::Status503,
         "a background report; its time is kept on any reply and shown nowhere"},
        {"AppUsage", Answer::WrongShape,
         "a background report; its time is kept on any reply and shown nowhere"},
    };
    return k;
}

const std::vector<Unswept>& unswept() {
    static const std::vector<Unswept> k = {
        {"/api/account.php?action=logout",
         "the user asked to sign out and is signed out here whatever the service answers: the token is "
         "forgotten on this machine, which is all that is claimed"},
    };
    return k;
}

}  // namespace vantrel::testing::websweep
