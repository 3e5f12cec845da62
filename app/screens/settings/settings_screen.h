#pragma once

#include <QColor>
#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace vantrel {

class ActionButton;
class HomeSnackbar;
class NotificationService;
class NotificationsList;
class VantrelProvider;

namespace boostview {
class ToggleSwitch;
}
namespace settings {
class AccountCard;
class ColorSelector;
class IconScaleSelector;
class Section;
}  // namespace settings

// What the manual update check found. An update comes with the way to offer it.
struct SettingsUpdateCheck {
    enum class Status { UpdateAvailable, SameVersion, Failed };
    Status status = Status::Failed;
    // Opens the update dialog for the update found (the user may always put it off from here);
    // completes when it closes.
    std::function<QCoro::Task<>(QWidget* context)> showDialog;
};

// The settings page the home screen shows in place of its library: the account card, then the cards
// "Profil", "Apparence", "Système", "Feedback", "Notifications" and "Mises à jour". It reads and writes
// the state object, drives the logon task through StartupService and lists the notification service's
// announcements; what opens elsewhere (account, update and feedback dialogs) comes through its hooks.
//
// Object names: settingsScreen, settingsBack, accountCard, nameField, saveNameButton, colorSelector,
// iconScaleSelector, autostartSwitch, feedbackButton, notificationsList, updateButton, snackbar.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        // Not awaited: the state object tells the page what the dialog changed.
        std::function<void(QWidget* context)> showAccountDialog;
        // Never raises; a failure is a result of its own, never "same version".
        std::function<QCoro::Task<SettingsUpdateCheck>()> checkForUpdate;
        // Completes when the dialog closes: true when the feedback went through.
        std::function<QCoro::Task<bool>(QWidget* context)> showFeedbackDialog;
    };

    // `notifications` may be null (start-up stopped before making it).
    SettingsScreen(VantrelProvider& provider, NotificationService* notifications, Hooks hooks,
                   std::function<void()> onBack, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // Messages of the page: accent for information, green for a request that went through, red for
    // failures.
    enum class Tone { Accent, Success, Failure };
    void showSnackbar(const QString& text, Tone tone = Tone::Accent);

    bool checkingUpdate() const { return _checkingUpdate; }
    bool autoStartEnabled() const { return _autoStartEnabled; }
    // False while the logon task's state could not be read: the switch then shows no state.
    bool autoStartKnown() const { return _autoStartKnown; }

    // Operations of the page, public under their design names.
    QCoro::Task<> _checkUpdate();
    QCoro::Task<> _saveName();
    QCoro::Task<> _setAutoStart(bool enabled);
    QCoro::Task<> _pickCustomAccent();
    // A swatch or chip: the change, then a message when it could not be stored.
    QCoro::Task<> _setAccent(QColor color);
    QCoro::Task<> _setIconScale(double scale);
    // Awaits a change and, when it could not be stored, shows `message` as a failure.
    QCoro::Task<> _sayIfNotStored(QCoro::Task<bool> change, QString message);
    QCoro::Task<> _showFeedbackDialog();

private:
    QWidget* _buildHeader();
    QWidget* _buildAccountCard();
    QWidget* _buildProfile();
    QWidget* _buildAppearance();
    QWidget* _buildSystem();
    QWidget* _buildFeedback();
    QWidget* _buildNotifications();
    QWidget* _buildUpdates();
    QCoro::Task<> _loadAutoStart();
    void _showAutoStart(std::optional<bool> state);
    void _refreshFromProvider();
    void _showUpdateBusy(bool busy);

    VantrelProvider& _provider;
    QPointer<NotificationService> _notifications;
    Hooks _hooks;
    std::function<void()> _onBack;

    bool _checkingUpdate = false;
    bool _updateButtonHadFocus = false;  // given back once the check ends
    bool _autoStartEnabled = false;
    bool _autoStartKnown = false;
    // Counts the user's autostart changes, so a slow first reading does not undo one.
    int _autoStartChanges = 0;
    QColor _shownAccent;

    QScrollArea* _scroll = nullptr;
    settings::AccountCard* _accountCard = nullptr;
    QList<settings::Section*> _sections;
    QLineEdit* _nameController = nullptr;
    ActionButton* _saveNameButton = nullptr;
    settings::ColorSelector* _colorSelector = nullptr;
    settings::IconScaleSelector* _iconScaleSelector = nullptr;
    boostview::ToggleSwitch* _autoStartSwitch = nullptr;
    QLabel* _autoStartUnread = nullptr;
    ActionButton* _feedbackButton = nullptr;
    ActionButton* _updateButton = nullptr;
    HomeSnackbar* _snackbar = nullptr;
};

}  // namespace vantrel
