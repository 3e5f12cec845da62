/*
 * Sets up a settings page over fake outside services and gives tests the means to drive and read
 * it. SetUp installs the fakes, the test then chooses stored settings, answers and flags, and
 * showScreen starts the state object, the notification service and the page in that order. What
 * these read on starting must therefore be set before showScreen. The hooks given to the page
 * count their calls in the fixture, and widgets are reached by object name.
 */
#include "tests/app/settings/settings_fixture.h"

#include "app/widgets/home_snackbar.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>

namespace vantrel::testing {

void SettingsFixture::SetUp() {
    ProviderTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked for here.
    if (IsSkipped() || HasFatalFailure()) return;
    StartupService::installBackend(&autostart);
    serveNotifications(WireJson::array());
}

void SettingsFixture::TearDown() {
    // The page was given a raw pointer to the service and a reference to the state object, so it
    // goes first.
    screen.reset();
    notifications.reset();
    StartupService::installBackend(nullptr);
    ProviderTest::TearDown();
}

void SettingsFixture::signIn(const QString& user) {
    storage.setAccountToken(QStringLiteral("jeton-de-test"));
    storage.setAccountUser(user);
    WireJson me{{"ok", true}, {"user", {{"username", user.toStdString()}}}};
    on("GET", "/api/account.php?action=me", Reply::json(me));
}

void SettingsFixture::serveNotifications(const WireJson& items) {
    on("GET", "/api/notifications.php?action=list", Reply::json(WireJson{{"ok", true}, {"items", items}}));
    on("POST", "/api/notifications.php?action=read", Reply::json(WireJson{{"ok", true}}));
}

QCoro::Task<SettingsUpdateCheck> SettingsFixture::fakeCheck() {
    ++updateChecks;
    // checkAnswer is read after the gate, so a held check gives the answer set by the time it
    // resumes.
    if (holdCheck) co_await qCoro(&checkGate, &Gate::opened);
    SettingsUpdateCheck result;
    result.status = checkAnswer;
    if (checkAnswer == SettingsUpdateCheck::Status::UpdateAvailable) {
        result.showDialog = [this](QWidget*) -> QCoro::Task<> {
            ++updateDialogs;
            co_return;
        };
    }
    co_return result;
}

void SettingsFixture::showScreen(int width, int height) {
    // A test that needs the state object earlier may have started it itself.
    if (!provider) start();
    if (withNotificationService && !notifications)
        notifications = std::make_unique<NotificationService>(storage);
    SettingsScreen::Hooks hooks;
    hooks.showAccountDialog = [this](QWidget*) { ++accountDialogs; };
    hooks.checkForUpdate = [this] { return fakeCheck(); };
    hooks.showFeedbackDialog = [this](QWidget*) -> QCoro::Task<bool> {
        ++feedbackDialogs;
        co_return feedbackSent;
    };
    screen = std::make_unique<SettingsScreen>(*provider, notifications.get(), std::move(hooks),
                                              [this] { ++backs; });
    screen->resize(width, height);
    screen->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
    settle();
}

void SettingsFixture::settle() {
    // Handling one event can post others, so a single pass may not be enough.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    QTest::qWait(1);
}

QString SettingsFixture::labelText(const char* name) const {
    const auto* label = find<QLabel>(name);
    return label ? label->text() : QString();
}

std::optional<QString> SettingsFixture::snackbarText() const {
    const auto* bar = find<HomeSnackbar>("snackbar");
    if (!bar || !bar->isVisible()) return std::nullopt;
    return bar->text();
}

bool SettingsFixture::snackbarIsFailure() const {
    const auto* bar = find<HomeSnackbar>("snackbar");
    return bar && bar->kind() == HomeSnackbar::Kind::Error;
}

std::optional<QColor> SettingsFixture::snackbarColor() const {
    auto* bar = find<HomeSnackbar>("snackbar");
    if (!bar || !bar->isVisible()) return std::nullopt;
    // A point near the top edge, in the middle, to hit the background rather than the text.
    return bar->grab().toImage().pixelColor(bar->width() / 2, 2);
}

void SettingsFixture::click(const char* name) {
    auto* button = find<QAbstractButton>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
    settle();
}

}  // namespace vantrel::testing
