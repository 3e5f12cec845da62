#include "app/widgets/snack_queue.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/palette.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/view_parts.h"
#include "tests/support/eventually.h"
#include "tests/support/snack_recorder.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

// Every message bar of a window takes its turn in one line, paced by the window's timer, which the
// tests run out instead of waiting.
namespace vantrel {
namespace {

using boostview::showSnack;
using boostview::SnackTone;
using testing::endShownSnack;
using testing::snackTimer;

// A shown window whose root is the message area, as the application's root view is.
class SnackQueueTest : public ::testing::Test {
protected:
    SnackQueueTest() {
        window.setProperty("vantrelMessageArea", true);
        window.resize(800, 600);
        window.show();
    }

    // The bar on screen now (any kind) and its text, or nothing.
    std::optional<QString> shownText() const {
        for (QWidget* bar : window.findChildren<QWidget*>()) {
            if (bar->isHidden()) continue;
            if (auto* label = qobject_cast<QLabel*>(bar);
                label && (bar->objectName() == QLatin1String("boostSnack") ||
                          bar->objectName() == QLatin1String("snackBar")))
                return label->text();
            if (auto* home = qobject_cast<HomeSnackbar*>(bar)) return home->text();
        }
        return std::nullopt;
    }
    // How long the bar shown now stays, as the window's timer counts it; -1 when nothing counts.
    int shownFor() const {
        QTimer* timer = snackTimer(&window);
        return timer && timer->isActive() ? timer->interval() : -1;
    }
    // Runs the line out, collecting each bar's text and time; an error still shown after its time is
    // closed with its button.
    QList<std::pair<QString, int>> drain() {
        QList<std::pair<QString, int>> seen;
        while (std::optional<QString> text = shownText()) {
            seen.append({*text, shownFor()});
            endShownSnack(&window);
            if (shownFor() == -1 && shownText()) testing::closeShownSnack(&window);
            if (seen.size() > 2 * kSnackMaxWaiting) break;
        }
        return seen;
    }

    QWidget window;
};

TEST_F(SnackQueueTest, MessagesAskedInARowShowInOrderEachForItsDurationWhateverTheirKind) {
    testing::SnackRecorder recorder;
    showSnack(&window, QStringLiteral("Premier"));
    showSnack(&window, QStringLiteral("Second"), SnackTone::Error);
    SnackBar::show(&window, QStringLiteral("Lien copié."), 4000);
    EXPECT_EQ(shownText(), QStringLiteral("Premier"));
    EXPECT_EQ(window.findChildren<QLabel*>(QStringLiteral("boostSnack")).size(), 1);

    const QList<std::pair<QString, int>> expected{{QStringLiteral("Premier"), 2000},
                                                  {QStringLiteral("Second"), boostview::kErrorSnackMs},
                                                  {QStringLiteral("Lien copié."), 4000}};
    EXPECT_EQ(drain(), expected);
    EXPECT_EQ(shownFor(), -1);
    EXPECT_TRUE(window.findChildren<QLabel*>(QStringLiteral("boostSnack")).isEmpty());
    EXPECT_EQ(recorder.shown, (QStringList{QStringLiteral("Premier"), QStringLiteral("Second")}));

    // The line empty, the next message shows at once.
    showSnack(&window, QStringLiteral("Troisième"));
    EXPECT_EQ(shownText(), QStringLiteral("Troisième"));
}

TEST_F(SnackQueueTest, TheBarStaysAtTheBottomWhenTheWindowIsResized) {
    showSnack(&window, QStringLiteral("Premier"));
    window.resize(1000, 700);
    auto* bar = window.findChild<QLabel*>(QStringLiteral("boostSnack"));
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->y(), 600);
    EXPECT_LE(bar->geometry().bottom(), 700);
    EXPECT_NEAR(bar->geometry().center().x(), 500, 2);
}

// The error tone is the error red; the neutral one is the dark bar. Same text in the two tones: two
// messages.
TEST_F(SnackQueueTest, AnErrorShowsInTheErrorColour) {
    showSnack(&window, QStringLiteral("Action non appliquée"));
    showSnack(&window, QStringLiteral("Action non appliquée"), SnackTone::Error);
    const QColor neutral = testing::shownSnackColour(&window);
    EXPECT_LT(std::max({neutral.red(), neutral.green(), neutral.blue()}), 60) << neutral.name().toStdString();
    endShownSnack(&window);
    EXPECT_EQ(shownText(), QStringLiteral("Action non appliquée"));
    EXPECT_EQ(testing::shownSnackColour(&window), QColor(palette::kErrorSnack));
}

// An error is not gone before it was read: it stays its whole time even in a burst, then for as long as
// nothing else has to be said, until its close button is pressed; a message asked then replaces it at
// once. A neutral message has no button and lets clicks through.
TEST_F(SnackQueueTest, AnErrorStaysUntilClosedOrReplacedAndIsNeverHurried) {
    showSnack(&window, QStringLiteral("Premier"));
    showSnack(&window, QStringLiteral("Échec"), SnackTone::Error);
    for (int i = 0; i < 2 * kSnackBacklogToHurry; ++i) showSnack(&window, QStringLiteral("Après %1").arg(i));
    auto* neutral = window.findChild<QLabel*>(QStringLiteral("boostSnack"));
    ASSERT_NE(neutral, nullptr);
    EXPECT_EQ(neutral->findChild<QAbstractButton*>(QStringLiteral("boostSnackClose")), nullptr);
    EXPECT_TRUE(neutral->testAttribute(Qt::WA_TransparentForMouseEvents));
    endShownSnack(&window);
    EXPECT_EQ(shownText(), QStringLiteral("Échec"));
    EXPECT_EQ(shownFor(), boostview::kErrorSnackMs);

    // Its time up with messages waiting: the next one comes.
    endShownSnack(&window);
    EXPECT_EQ(shownText(), QStringLiteral("Après 0"));
    while (snacksWaiting(&window) > 0) endShownSnack(&window);
    endShownSnack(&window);
    EXPECT_EQ(shownText(), std::nullopt);

    // Alone in the line, it outlasts its time.
    showSnack(&window, QStringLiteral("Échec"), SnackTone::Error);
    endShownSnack(&window);
    QTest::qWait(50);
    EXPECT_EQ(shownText(), QStringLiteral("Échec"));
    // The next message takes its place at once.
    showSnack(&window, QStringLiteral("Suivant"));
    EXPECT_EQ(shownText(), QStringLiteral("Suivant"));
    EXPECT_EQ(shownFor(), boostview::kNeutralSnackMs);
    endShownSnack(&window);

    // The close button ends it before its time, and the line goes on.
    showSnack(&window, QStringLiteral("Échec"), SnackTone::Error);
    showSnack(&window, QStringLiteral("Ensuite"));
    auto* bar = window.findChild<QLabel*>(QStringLiteral("boostSnack"));
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* close = bar->findChild<QAbstractButton*>(QStringLiteral("boostSnackClose"));
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->isVisible());
    EXPECT_TRUE(bar->rect().contains(close->geometry()));
    EXPECT_TRUE(testing::closeShownSnack(&window));
    VANTREL_EVENTUALLY_WITHIN(shownText() == QStringLiteral("Ensuite"), 1000);
}

// The same message right behind itself shows once; its time starts again when it is the one on screen.
struct DuplicateCase {
    const char* name;
    QStringList asked;
    QStringList shown;
};
class SnackDuplicates : public SnackQueueTest, public ::testing::WithParamInterface<DuplicateCase> {};
TEST_P(SnackDuplicates, FollowTheRule) {
    for (const QString& text : GetParam().asked) showSnack(&window, text);
    QStringList shown;
    for (const auto& [text, ms] : drain()) shown << text;
    EXPECT_EQ(shown, GetParam().shown);
}
INSTANTIATE_TEST_SUITE_P(
    Cases, SnackDuplicates,
    ::testing::Values(DuplicateCase{"SameAsShown", {"A", "A"}, {"A"}},
                      DuplicateCase{"SameAsLastWaiting", {"A", "B", "B", "B"}, {"A", "B"}},
                      DuplicateCase{"NotRightBehind", {"A", "B", "A"}, {"A", "B", "A"}},
                      DuplicateCase{"AfterItsTurn", {"A", "B", "A", "A", "C"}, {"A", "B", "A", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SnackQueueTest, TheSameMessageAgainRestartsTheTimeOfTheOneShown) {
    showSnack(&window, QStringLiteral("Copié"));
    QTimer* timer = snackTimer(&window);
    ASSERT_NE(timer, nullptr);
    QTest::qWait(300);
    const int before = timer->remainingTime();
    showSnack(&window, QStringLiteral("Copié"));
    EXPECT_GT(timer->remainingTime(), before);
    EXPECT_EQ(shownText(), QStringLiteral("Copié"));
}

// A burst keeps every message and its order; while more than a few wait, each comes up for a shorter
// time. A runaway loop stops being queued at the cap.
TEST_F(SnackQueueTest, ABurstIsReadFasterAndNothingIsLostUpToTheCap) {
    const int burst = 10;
    for (int i = 0; i < burst; ++i) showSnack(&window, QStringLiteral("Message %1").arg(i));
    const QList<std::pair<QString, int>> seen = drain();
    ASSERT_EQ(seen.size(), burst);
    for (int i = 0; i < burst; ++i) {
        EXPECT_EQ(seen[i].first, QStringLiteral("Message %1").arg(i));
        // The first came up with nothing waiting; then `burst - 1 - i` wait behind message i.
        const bool hurried = i > 0 && burst - 1 - i > kSnackBacklogToHurry;
        EXPECT_EQ(seen[i].second, hurried ? kSnackHurriedMs : 2000) << i;
    }

    const int runaway = kSnackMaxWaiting + 10;
    for (int i = 0; i < runaway; ++i) showSnack(&window, QStringLiteral("Boucle %1").arg(i));
    const QList<std::pair<QString, int>> capped = drain();
    ASSERT_EQ(capped.size(), 1 + kSnackMaxWaiting);
    EXPECT_EQ(capped.back().first, QStringLiteral("Boucle %1").arg(kSnackMaxWaiting));
}

// An error stays as long as its words take to read (200 words a minute, a good reader), on the boost
// side and on the home side, and the home side's error closes with its button too.
TEST_F(SnackQueueTest, ALongErrorStaysAsLongAsItTakesToReadOnEitherSide) {
    const QString longError = QStringLiteral(
        "Sauvegarde vide. Rien à restaurer : ni le registre, ni les services Windows, ni le plan "
        "d'alimentation n'ont pu être enregistrés. Le point de restauration Windows reste disponible.");
    const int words = int(longError.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
    const int readingMs = words * 60000 / 200;
    showSnack(&window, longError, SnackTone::Error);
    EXPECT_GE(shownFor(), readingMs);
    EXPECT_EQ(shownFor(), readingTimeMs(longError, boostview::kErrorSnackMs));
    EXPECT_TRUE(testing::closeShownSnack(&window));
    EXPECT_EQ(shownText(), std::nullopt);

    auto* screen = new QWidget(&window);
    screen->resize(window.size());
    screen->show();
    auto* home = new HomeSnackbar(screen);
    home->showMessage(longError, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
    EXPECT_GE(shownFor(), readingMs);
    // Its time up and nothing else to say: it stays until closed.
    endShownSnack(&window);
    QTest::qWait(20);
    EXPECT_EQ(shownText(), longError);
    auto* close = home->findChild<QAbstractButton*>(QStringLiteral("snackbarClose"));
    ASSERT_NE(close, nullptr);
    ASSERT_TRUE(close->isVisible());
    EXPECT_TRUE(home->rect().contains(close->geometry()));
    home->showMessage(QStringLiteral("Suivant"), HomeSnackbar::Kind::Success, Qt::darkGreen);
    EXPECT_EQ(shownText(), QStringLiteral("Suivant"));
    EXPECT_FALSE(close->isVisible());
    endShownSnack(&window);
    home->showMessage(QStringLiteral("Échec"), HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
    home->showMessage(QStringLiteral("Ensuite"), HomeSnackbar::Kind::Success, Qt::darkGreen);
    close->click();
    EXPECT_EQ(shownText(), QStringLiteral("Ensuite"));
}

// Sent to the tray and back: an error not yet read is there again, for its whole time; neutral messages
// went with the window.
TEST_F(SnackQueueTest, HidingTheWindowKeepsTheErrorNotYetRead) {
    showSnack(&window, QStringLiteral("Échec du lancement"), SnackTone::Error);
    showSnack(&window, QStringLiteral("Copié"));
    showSnack(&window, QStringLiteral("Autre échec"), SnackTone::Error);
    window.hide();
    EXPECT_EQ(shownFor(), -1);
    window.show();
    EXPECT_EQ(shownText(), QStringLiteral("Échec du lancement"));
    EXPECT_EQ(shownFor(), boostview::kErrorSnackMs);
    endShownSnack(&window);
    EXPECT_EQ(shownText(), QStringLiteral("Autre échec"));
    EXPECT_TRUE(testing::closeShownSnack(&window));

    // A neutral message on screen goes with the window; the error behind it waits for the window.
    showSnack(&window, QStringLiteral("Copié"));
    showSnack(&window, QStringLiteral("Échec caché"), SnackTone::Error);
    window.hide();
    EXPECT_EQ(shownFor(), -1);
    window.show();
    EXPECT_EQ(shownText(), QStringLiteral("Échec caché"));
    EXPECT_EQ(shownFor(), boostview::kErrorSnackMs);
}

// A message of one part of the window (a tab) leaves with it, shown or waiting; the window's own stay.
TEST_F(SnackQueueTest, AMessageOfAPartLeavesWithThatPart) {
    showSnack(&window, QStringLiteral("Échec A"), SnackTone::Error, QStringLiteral("tab:1"));
    showSnack(&window, QStringLiteral("Fenêtre"));
    showSnack(&window, QStringLiteral("Échec A bis"), SnackTone::Error, QStringLiteral("tab:1"));
    showSnack(&window, QStringLiteral("Échec B"), SnackTone::Error, QStringLiteral("tab:2"));
    dropSnacksOutside(&window, QStringLiteral("tab:2"));
    QStringList shown;
    for (const auto& [text, ms] : drain()) shown << text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Fenêtre"), QStringLiteral("Échec B")}));
}

TEST_F(SnackQueueTest, ClosingTheWindowDropsWhatWaitsQuietly) {
    showSnack(&window, QStringLiteral("Premier"));
    showSnack(&window, QStringLiteral("Second"));
    SnackBar::show(&window, QStringLiteral("Troisième"), 4000);
    window.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shownFor(), -1);
    EXPECT_TRUE(window.findChildren<QLabel*>(QStringLiteral("boostSnack")).isEmpty());

    window.show();
    showSnack(&window, QStringLiteral("Après"));
    EXPECT_EQ(drain(), (QList<std::pair<QString, int>>{{QStringLiteral("Après"), 2000}}));
}

TEST(SnackQueueWindowGone, ADeletedWindowTakesItsLineWithIt) {
    auto window = std::make_unique<QWidget>();
    window->show();
    showSnack(window.get(), QStringLiteral("Premier"));
    showSnack(window.get(), QStringLiteral("Second"));
    QPointer<QTimer> timer = snackTimer(window.get());
    window.reset();
    QTest::qWait(50);
    EXPECT_TRUE(timer.isNull());
}

// A lasting bar (the home screen's) is hidden at the end of its turn and shown again for its next one,
// with that message's kind; a bar whose screen goes away hands over at once.
TEST_F(SnackQueueTest, TheHomeScreensBarTakesItsTurnsAndItsScreenClosingHandsOver) {
    auto* screen = new QWidget(&window);
    screen->resize(window.size());
    screen->show();
    auto* home = new HomeSnackbar(screen);
    home->showMessage(QStringLiteral("Enregistré"), HomeSnackbar::Kind::Success, Qt::darkGreen);
    home->showMessage(QStringLiteral("Échec de l'import"), HomeSnackbar::Kind::Error,
                      QColor(palette::kErrorSnack), 6000);
    EXPECT_EQ(shownText(), QStringLiteral("Enregistré"));
    EXPECT_EQ(shownFor(), 4000);
    endShownSnack(&window);
    EXPECT_TRUE(home->isVisible());
    EXPECT_EQ(home->text(), QStringLiteral("Échec de l'import"));
    EXPECT_EQ(home->kind(), HomeSnackbar::Kind::Error);
    EXPECT_EQ(shownFor(), kHomeErrorSnackMs);

    showSnack(&window, QStringLiteral("Après l'accueil"));
    delete screen;
    VANTREL_EVENTUALLY_WITHIN(shownText() == QStringLiteral("Après l'accueil"), 1000);
    EXPECT_EQ(shownFor(), 2000);
}

// A message whose place is gone by its turn is skipped, not shown elsewhere.
TEST_F(SnackQueueTest, AMessageWhoseScreenIsGoneIsSkipped) {
    auto* screen = new QWidget(&window);
    auto* home = new HomeSnackbar(screen);
    showSnack(&window, QStringLiteral("Premier"));
    home->showMessage(QStringLiteral("Jamais vu"), HomeSnackbar::Kind::Success, Qt::darkGreen);
    showSnack(&window, QStringLiteral("Dernier"));
    delete screen;
    QStringList shown;
    for (const auto& [text, ms] : drain()) shown << text;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Premier"), QStringLiteral("Dernier")}));
}

TEST(SnackQueueNoPlace, NothingIsQueuedWithoutAnAnchorOrAMessageArea) {
    EXPECT_FALSE(queueSnack(nullptr, {.text = QStringLiteral("x"), .durationMs = 1000}));
    QWidget window;
    EXPECT_FALSE(SnackBar::show(&window, QStringLiteral("Sans zone"), 1000));
    EXPECT_EQ(snackTimer(&window), nullptr);
}

}  // namespace
}  // namespace vantrel
