#pragma once

#include "app/screens/settings/settings_screen.h"
#include "app/services/notification_service.h"
#include "app/services/startup_service.h"
#include "tests/app/provider/provider_fixture.h"
#include "tests/support/boost_fakes.h"

#include <QCoroSignal>
#include <QTest>

#include <memory>
#include <optional>

namespace vantrel::testing {

// The logon task as the page sees it: `state` is what the system reports; a change applies only when
// `applies`, and reports `reportsSuccess` either way.
class FakeAutostart final : public StartupService::Backend {
public:
    QCoro::Task<bool> enable() override {
        calls << QStringLiteral("enable");
        if (holdChange) co_await qCoro(holdChange, &Gate::opened);
        if (applies) state = true;
        co_return reportsSuccess;
    }
    QCoro::Task<bool> disable() override {
        calls << QStringLiteral("disable");
        if (applies) state = false;
        co_return reportsSuccess;
    }
    QCoro::Task<std::optional<bool>> readEnabled() override {
        calls << QStringLiteral("read");
        if (!readable) co_return std::nullopt;
        co_return state;
    }
    QCoro::Task<> migrateLegacyAutostart() override { co_return; }
    QString failure() const override { return reportsSuccess ? QString() : refusal; }
    QString readFailure() const override { return readable ? QString() : unreadWhy; }

    bool state = false;
    // False: the system's answer cannot be read (the state is unknown).
    bool readable = true;
    bool applies = true;
    bool reportsSuccess = true;
    // Why an unread state was not read.
    QString unreadWhy = QStringLiteral("schtasks : ERREUR : Accès refusé");
    // What a change reported as failed says of its cause.
    QString refusal = QStringLiteral("schtasks : ERREUR : Accès refusé");
    QStringList calls;
    // Set: a change waits for the gate before it does anything.
    Gate* holdChange = nullptr;
};

// A settings page over the real state object and notification service (the fake web service behind
// them), the fake logon task and recording hooks.
class SettingsFixture : public ProviderTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signed in as `user` from the next start of the state object.
    void signIn(const QString& user = QStringLiteral("Nova"));
    // The announcements the next poll returns.
    void serveNotifications(const WireJson& items);
    void showScreen(int width = 980, int height = 1400);
    static void settle();

    template <typename T = QWidget>
    T* find(const char* name) const {
        return screen ? screen->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    QString labelText(const char* name) const;
    // The page's message, when one is shown: its text, and whether it is the red one.
    std::optional<QString> snackbarText() const;
    bool snackbarIsFailure() const;
    // The colour the message is drawn on.
    std::optional<QColor> snackbarColor() const;
    void click(const char* name);

    FakeAutostart autostart;
    std::unique_ptr<NotificationService> notifications;
    bool withNotificationService = true;
    std::unique_ptr<SettingsScreen> screen;

    // Hooks.
    int accountDialogs = 0;
    int feedbackDialogs = 0;
    bool feedbackSent = true;
    int updateChecks = 0;
    int updateDialogs = 0;
    SettingsUpdateCheck::Status checkAnswer = SettingsUpdateCheck::Status::SameVersion;
    bool holdCheck = false;
    Gate checkGate;
    int backs = 0;

private:
    QCoro::Task<SettingsUpdateCheck> fakeCheck();
};

}  // namespace vantrel::testing
