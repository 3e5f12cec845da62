/*
 * Checks the French sentence a tab shows when its reading failed. Each case throws one kind of
 * failure, catches it as an exception pointer, has readFailure sort it into a cause and a retry
 * flag, and compares the text unreadSentence builds from these with the whole expected sentence.
 * The final test skips the exception and gives unreadSentence the cause and flag directly.
 */
#include "app/screens/boost/tweak_writes.h"
#include "app/services/boost/runner.h"
#include "tests/support/async.h"

#include <gtest/gtest.h>

#include <functional>

// A tab whose reading failed says why, and offers "Actualiser" only where asking again can help. One
// sentence used to end every such text with "Réessayez", even where PowerShell could not start at all
// (always under Linux; on Windows when it is blocked), which no retry mends.
namespace vantrel::testing {
namespace {

using BoostService::PsResult;
using BoostService::PsRunError;
using BoostService::PsStatus;

// Completed defaults to true, so a case for a script that was cut short or never executed has to
// pass false. It separates ranNothing from failedReading, which share the status Error.
PsResult run(PsStatus status, const QString& error, bool completed = true) {
    PsResult result;
    result.status = status;
    result.error = error;
    result.completed = completed;
    return result;
}

struct UnreadCase {
    // Becomes the last part of the test's name, so googletest needs it unique and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void()> raise;
    QString said;
};

// The leading :: is needed: inside vantrel::testing, a plain testing:: finds the project's own
// namespace before googletest's.
class UnreadSentence : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(UnreadSentence, SaysWhyAndOffersARetryOnlyWhereItCanHelp) {
    const std::exception_ptr error = testing::raised(GetParam().raise);
    // Stops here on a null pointer, so that readFailure is only handed a real exception.
    ASSERT_TRUE(error);
    EXPECT_EQ(boosttabs::unreadSentence(QStringLiteral("Impossible de lire les processus"),
                                        boosttabs::readFailure(error)),
              GetParam().said);
}

// The first four cases end at the cause, the other five add the retry. In the last one "boom" is
// absent from the sentence: the message of an unrelated exception is not shown to the user.
INSTANTIATE_TEST_SUITE_P(
    Statuses, UnreadSentence,
    ::testing::Values(
        UnreadCase{
            "notStarted",
            [] { throw ProcessStartError(QStringLiteral("powershell"), QStringLiteral("absent")); },
            QStringLiteral("Impossible de lire les processus : PowerShell n'a pas pu être lancé (absent).")},
        UnreadCase{"notStartedRead",
                   [] {
                       // The same failure by the second route, turned into a reading failure
                       // first. It must still offer no retry, and an empty error must leave no
                       // empty parentheses, where notStarted above shows "(absent)".
                       throw BoostService::ReadingUnavailable(
                           BoostService::_readFailure(run(PsStatus::NotStarted, {})));
                   },
                   QStringLiteral("Impossible de lire les processus : PowerShell n'a pas pu être lancé.")},
        UnreadCase{
            "ranNothing",
            [] { throw PsRunError(run(PsStatus::Error, BoostService::kRanNothingMessage, false)); },
            QStringLiteral("Impossible de lire les processus : PowerShell s'est terminé sans exécuter le "
                           "script.")},
        UnreadCase{"windowsOnly",
                   [] { throw BoostService::ReadingUnavailable(BoostService::_windowsOnlyFailure()); },
                   QStringLiteral("Impossible de lire les processus : disponible uniquement sous Windows.")},
        UnreadCase{"timedOut", [] { throw PsRunError(run(PsStatus::TimedOut, {}, false)); },
                   QStringLiteral("Impossible de lire les processus : Windows n'a pas répondu à temps. "
                                  "Réessayez avec «\u00A0Actualiser\u00A0».")},
        UnreadCase{"declined",
                   [] { throw PsRunError(run(PsStatus::Declined, QStringLiteral("annulé"), false)); },
                   QStringLiteral("Impossible de lire les processus : l'autorisation administrateur a été "
                                  "refusée. Réessayez avec «\u00A0Actualiser\u00A0».")},
        UnreadCase{"failedReading",
                   [] { throw PsRunError(run(PsStatus::Error, QStringLiteral("Accès refusé"))); },
                   QStringLiteral("Impossible de lire les processus : la lecture a échoué : Accès refusé. "
                                  "Réessayez avec «\u00A0Actualiser\u00A0».")},
        UnreadCase{"unreadableOutput",
                   [] { throw BoostService::ReadingUnavailable(QStringLiteral("réponse illisible")); },
                   QStringLiteral("Impossible de lire les processus : réponse illisible. Réessayez avec "
                                  "«\u00A0Actualiser\u00A0».")},
        UnreadCase{"anythingElse", [] { throw std::runtime_error("boom"); },
                   QStringLiteral("Impossible de lire les processus : la lecture a échoué. Réessayez avec "
                                  "«\u00A0Actualiser\u00A0».")}),
    [](const auto& info) { return std::string(info.param.name); });

// The third argument replaces the default button name, "Actualiser". The filter UnreadSentence.*
// runs this test alone, since the cases above are listed under Statuses/UnreadSentence.
TEST(UnreadSentence, NamesTheButtonThatReadsAgain) {
    EXPECT_EQ(
        boosttabs::unreadSentence(QStringLiteral("Les cartes graphiques n'ont pas pu être lues"),
                                  {QStringLiteral("Windows n'a pas répondu à temps"), true},
                                  QStringLiteral("Re-détecter le GPU")),
        QStringLiteral("Les cartes graphiques n'ont pas pu être lues : Windows n'a pas répondu à temps. "
                       "Réessayez avec «\u00A0Re-détecter le GPU\u00A0»."));
}

}  // namespace
}  // namespace vantrel::testing
