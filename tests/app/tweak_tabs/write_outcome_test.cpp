/*
 * Checks how a write that did not happen is put into words. The parameterised suite raises one
 * exception per case, captures it as an exception_ptr and compares the French sentence
 * notAppliedText builds from it. The last test goes one level up: it hands finished or failing
 * coroutines to applied and reads the done flag, failure text and mayHaveChanged flag of the
 * outcome.
 */
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/maintenance_error.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <functional>

// A change that did not happen says why, as the runner saw it: nothing could start, the prompt was
// refused, Windows did not answer in time or reported an error. One sentence used to stand for all of
// them and blamed a refused prompt when PowerShell had not even started.
namespace vantrel::testing {
namespace {

using BoostService::PsResult;
using BoostService::PsRunError;
using BoostService::PsStatus;

// Only the status and the error text are set; the rest of the PsResult keeps its defaults, so the
// cases differ in these two values alone.
PsRunError runError(PsStatus status, const QString& error) {
    PsResult result;
    result.status = status;
    result.error = error;
    return PsRunError(result);
}

struct CauseCase {
    const char* name;
    // Throws instead of returning an exception, which lets cases with unrelated exception types
    // share one signature.
    std::function<void()> raise;
    QString said;
};

class WriteCause : public ::testing::TestWithParam<CauseCase> {};

TEST_P(WriteCause, NamesWhatTheRunnerSaw) {
    const std::exception_ptr error = testing::raised(GetParam().raise);
    // Stops here when nothing was raised, since a null exception_ptr carries no cause to describe.
    ASSERT_TRUE(error);
    EXPECT_EQ(boosttabs::notAppliedText(error), GetParam().said);
}

// The texts also fix the punctuation. A reason goes in brackets without its own full stop, so
// "code 1." ends as "code 1)."; an empty reason drops the brackets. Declined leaves its error text
// out, and a MaintenanceError keeps its own sentence, without the prefix, and gains a full stop.
INSTANTIATE_TEST_SUITE_P(
    Causes, WriteCause,
    ::testing::Values(
        CauseCase{"notStarted",
                  [] { throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("absent")); },
                  QStringLiteral("Action non appliquée : PowerShell n'a pas pu être lancé (absent).")},
        CauseCase{"declined",
                  [] { throw runError(PsStatus::Declined, QStringLiteral("L'opération a été annulée")); },
                  QStringLiteral("Action non appliquée : l'autorisation administrateur a été refusée.")},
        CauseCase{"timedOut", [] { throw runError(PsStatus::TimedOut, QString()); },
                  QStringLiteral("Action non appliquée : Windows n'a pas répondu à temps.")},
        CauseCase{"errorWithReason",
                  [] { throw runError(PsStatus::Error, QStringLiteral("Accès au registre refusé")); },
                  QStringLiteral(
                      "Action non appliquée : Windows a signalé une erreur (Accès au registre refusé).")},
        CauseCase{
            "errorEndingItsSentence",
            [] { throw runError(PsStatus::Error, QStringLiteral("PowerShell a terminé avec le code 1.")); },
            QStringLiteral("Action non appliquée : Windows a signalé une erreur (PowerShell a terminé avec "
                           "le code 1).")},
        CauseCase{"errorWithoutReason", [] { throw runError(PsStatus::Error, QString()); },
                  QStringLiteral("Action non appliquée : Windows a signalé une erreur.")},
        CauseCase{"ownSentence",
                  [] { throw BoostService::MaintenanceError(QStringLiteral("Cache DNS non vidé : code 1")); },
                  QStringLiteral("Cache DNS non vidé : code 1.")}),
    [](const auto& info) { return std::string(info.param.name); });

QCoro::Task<bool> answers(bool done) {
    co_return done;
}

// The unreachable co_return is what makes this a coroutine: the exception is kept in the task and
// comes out when applied awaits it, not at the call.
QCoro::Task<> cannotStart() {
    throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("absent"));
    co_return;
}

TEST(WriteOutcome, AnUnconfirmedElevatedWriteBlamesNoCauseItCannotKnow) {
    const boosttabs::WriteOutcome done = await(boosttabs::applied(answers(true)));
    EXPECT_TRUE(done.done);
    EXPECT_TRUE(done.failure.isEmpty());
    const boosttabs::WriteOutcome unconfirmed = await(boosttabs::applied(answers(false)));
    EXPECT_FALSE(unconfirmed.done);
    EXPECT_EQ(unconfirmed.failure, boosttabs::kActionNotApplied);
    // Steps of it may have landed: the screen reads the setting again.
    EXPECT_TRUE(unconfirmed.mayHaveChanged);
    const boosttabs::WriteOutcome notRun = await(boosttabs::applied(cannotStart()));
    EXPECT_FALSE(notRun.done);
    EXPECT_EQ(notRun.failure,
              QStringLiteral("Action non appliquée : PowerShell n'a pas pu être lancé (absent)."));
    EXPECT_FALSE(notRun.mayHaveChanged);
}

}  // namespace
}  // namespace vantrel::testing
