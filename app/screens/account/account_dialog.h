#pragma once

#include "app/widgets/icons.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QScrollArea;
class QTimer;
class QToolButton;

namespace vantrel {

class ActionButton;
class CardFrame;
class LogoBadge;
class VantrelProvider;

struct AccountDialogOptions {
    // The Discord hand-over asks the web service this often and gives up after this many requests
    // (2 s × 90: a little over three minutes for the user to authorise).
    std::chrono::milliseconds discordPollPeriod{2000};
    int discordPollMaxRequests = 90;
    // The web site holding the sign-up page; none: the makers' web site (a build setting).
    std::optional<QString> siteBaseUrl;
    // Asked on the way to something that needs an account: the dialog closes (accepted) as soon as the
    // user is signed in, so the way goes on.
    bool closeOnSignIn = false;
};

// Shows the account dialog modally over the window of `context` (dimmed behind it) and completes when
// it is closed: the close button, a click beside the card, or Escape.
QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider);
QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider, AccountDialogOptions options);

// The account dialog: the sign-in form (user name or e-mail and password, sign-up link, Discord) while
// signed out, the account card with sign-out while signed in. It keeps no account data: it follows the
// state object and switches bodies whenever the object notifies.
class AccountDialog : public QDialog {
    Q_OBJECT
public:
    AccountDialog(VantrelProvider& provider, AccountDialogOptions options, QWidget* window);
    ~AccountDialog() override;

    // --- for the views that observe the dialog (and the tests) ---
    bool isDiscordWaiting() const { return _discordWaiting; }
    bool isDiscordPollRunning() const;
    std::optional<QString> errorText() const { return _errorText; }
    std::optional<QString> successText() const { return _successText; }
    bool showsPasswordInClear() const { return _showPassword; }
    QWidget* card() const;

    QCoro::Task<> _login();
    QCoro::Task<> _openDiscordLogin();
    void _startDiscordPoll(QString pollId);
    void _openRegistration();
    // The sign-up page: "/inscription" on the web site.
    QString registrationAddress() const;
    QCoro::Task<> _logout();
    void _setSuccess(const QString& text);
    void _setError(const QString& text);
    void _clearMessages();

    void done(int result) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build();
    QWidget* _buildHeader();
    QWidget* _buildMessage();
    QWidget* _buildAuthBody();
    QWidget* _buildLoggedInBody();
    QLineEdit* _inputDeco(const QString& hint, Glyph glyph, const QString& objectName);
    void _refresh();
    void _refreshMessage();
    void _refreshPasswordEcho();
    void _placeOverWindow();
    void _placeCard();
    void _onDiscordPollTick(QString pollId);
    // One look's answer: after kDiscordPollFailuresToStop failed looks in a row the wait ends with why.
    void _onDiscordPollAnswer(const QString& failure);
    static constexpr int kDiscordPollFailuresToStop = 3;
    QCoro::Task<> _pollDiscordOnce(QString pollId, std::shared_ptr<bool> tokenTaken);
    void _stopDiscordPoll();
    void dispose();

    QPointer<VantrelProvider> _provider;
    AccountDialogOptions _options;
    QPointer<QWidget> _window;

    bool _showPassword = false;
    bool _discordWaiting = false;
    std::optional<QString> _errorText;
    std::optional<QString> _successText;
    QTimer* _discordPollTimer = nullptr;
    int _discordPollTicks = 0;
    QString _discordPollFailure;   // why the last look failed; empty while the service is just waiting
    int _discordPollFailures = 0;  // failed looks in a row
    // Shared with the requests still under way, so that overlapping replies sign in only once per run.
    std::shared_ptr<bool> _discordTokenTaken;
    QLineEdit* _userController = nullptr;
    QLineEdit* _passwordController = nullptr;

    CardFrame* _card = nullptr;
    QScrollArea* _scroll = nullptr;
    LogoBadge* _logoBadge = nullptr;
    QLabel* _title = nullptr;
    QLabel* _subtitle = nullptr;
    QToolButton* _closeButton = nullptr;
    QFrame* _banner = nullptr;
    QLabel* _bannerIcon = nullptr;
    QLabel* _bannerText = nullptr;
    QWidget* _authBody = nullptr;
    QWidget* _loggedInBody = nullptr;
    QAction* _eyeAction = nullptr;
    ActionButton* _loginButton = nullptr;
    ActionButton* _registerButton = nullptr;
    QLabel* _registerAddress = nullptr;
    ActionButton* _discordButton = nullptr;
    ActionButton* _logoutButton = nullptr;
    QLabel* _accountName = nullptr;
};

}  // namespace vantrel
