/*
 * Builds the settings page as a header over a scrolling column of cards and keeps it in step with
 * the provider. User actions start coroutines that await the provider, StartupService or a hook,
 * then report in the snackbar where there is something to say. Accent, icon scale and account
 * state come back through the provider's change signal and _refreshFromProvider, not from the
 * click handlers. The page can be destroyed during an await, so each coroutine that uses it
 * afterwards holds a QPointer to it and checks that first. The constructor must build every card
 * before the first refresh, which dereferences their widgets.
 */
#include "app/screens/settings/settings_screen.h"

#include "app/common/async.h"
#include "app/config/build_config.h"
#include "app/screens/settings/accent_color_picker_dialog.h"
#include "app/screens/settings/notifications_list.h"
#include "app/screens/settings/settings_parts.h"
#include "app/services/notification_service.h"
#include "app/services/startup_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/action_button.h"
#include "app/widgets/home_snackbar.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// The cards keep a comfortable line length on a wide window.
constexpr int kColumnMaxWidth = 760;
constexpr int kFieldHeight = 46;

// For captions inside a card: white at 70% opacity, so they read as secondary to the card's title
// and values.
QLabel* captionLabel(const QString& text, QWidget* parent) {
    return makeLabel(LabelLook::OwnSheet, text, 13, palette::white(0.7), 600, parent);
}

// The bar takes this width out of the scroll area's viewport, so the cards' own right margin is
// the lane less this: 20 - 8 = 12.
constexpr int kScrollBarWidth = 8;
// Room right of the column for the scroll bar and a gap before it.
constexpr int kScrollLane = 20;

// The widget in a column of at most kColumnMaxWidth, centred in what is left of the width after
// `rightMargin`.
QWidget* centred(QWidget* inner, int rightMargin) {
    // Made without a parent: the layout or scroll area that receives the box takes ownership of
    // it, and `inner` becomes its child through the row.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, rightMargin, 0);
    row->setSpacing(0);
    inner->setMaximumWidth(kColumnMaxWidth);
    // The two stretches have factor 0 and `inner` has 1, so `inner` grows first and the stretches
    // share only what its maximum width leaves. With 944 px available it gets 760 and each side
    // 92; with 700 px it fills the row.
    row->addStretch(0);
    row->addWidget(inner, 1);
    row->addStretch(0);
    return box;
}

// The one source of the version text, used by the updates card and the "up to date" message, so
// the two cannot differ.
QString versionText() {
    return QString::fromUtf8(config::kAppVersionText);
}

// The switch's state could not be read; `why` is the system's or the tool's own words, when known.
QString autoStartUnreadText(const QString& why) {
    // A reason goes in brackets before the full stop, as in "… au démarrage (raison)."; an empty
    // one leaves out the brackets as well.
    return QStringLiteral("Lecture impossible : Windows n'a pas dit si Vantrel se lance au démarrage") +
           (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) + QLatin1Char('.');
}

}  // namespace

SettingsScreen::SettingsScreen(VantrelProvider& provider, NotificationService* notifications, Hooks hooks,
                               std::function<void()> onBack, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _notifications(notifications),
      _hooks(std::move(hooks)),
      _onBack(std::move(onBack)) {
    // Set before the style sheet below, which is built from objectName().
    setObjectName(QStringLiteral("settingsScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the page colour would not show.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(theme::screenStyle(objectName(), QColor(palette::kPage)));

    auto* root = new QVBoxLayout(this);
    // No bottom margin, so the cards scroll right to the page's lower edge; the column brings its
    // own space at its end.
    root->setContentsMargins(24, 20, 12, 0);
    root->setSpacing(16);
    // The header sits over the cards' column: the same width, less the scroll bar's lane.
    root->addWidget(centred(_buildHeader(), kScrollLane));

    _scroll = new QScrollArea(this);
    _scroll->setObjectName(QStringLiteral("settingsScroll"));
    // The content follows the viewport's width, which lets centred() share out the space again on
    // each resize.
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there (transparent while nothing scrolls), so the column never shifts sideways.
    _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    _scroll->setStyleSheet(theme::thinScrollAreaStyle(kScrollBarWidth, palette::white(0.18), 4));
    auto* cards = new QWidget;
    auto* column = new QVBoxLayout(cards);
    // The 28 px below the last card scroll with the content and show only at the end of the page.
    column->setContentsMargins(0, 0, 0, 28);
    column->setSpacing(16);
    // The order of these calls is the order on screen. The builders give their cards this page as
    // parent, and adding them to the column moves them under `cards`.
    column->addWidget(_buildAccountCard());
    column->addWidget(_buildProfile());
    column->addWidget(_buildAppearance());
    column->addWidget(_buildSystem());
    column->addWidget(_buildFeedback());
    column->addWidget(_buildNotifications());
    column->addWidget(_buildUpdates());
    // Takes the spare height of a tall window, so the cards stay at the top instead of being
    // spread out.
    column->addStretch(1);
    // Matches the header's column. In a page 1000 px wide the margins leave 964: the header loses
    // 20, the cards lose 8 to the bar and 12 here, so both get 944 and centre alike.
    _scroll->setWidget(centred(cards, kScrollLane - kScrollBarWidth));
    root->addWidget(_scroll, 1);

    // Created after the header and the scroll area, so as a child of the page it stacks above
    // them.
    _snackbar = new HomeSnackbar(this);

    // With this page as the receiver, Qt drops the connection when the page is destroyed, even if
    // the provider lives on.
    connect(&_provider, &VantrelProvider::changed, this, &SettingsScreen::_refreshFromProvider);
    // Fills in what the builders leave open: the account card's text, the current chip and swatch,
    // and the name field's style.
    _refreshFromProvider();
    // Started last because it ends by updating the switch and its message label, which
    // _buildSystem makes.
    fireAndForget(_loadAutoStart(), "[Settings]");
}

SettingsScreen::~SettingsScreen() = default;

// Accent and Success share the snackbar's Success kind and differ only in colour. The accent is
// read when the message is shown, so it follows a colour just picked.
void SettingsScreen::showSnackbar(const QString& text, Tone tone) {
    switch (tone) {
        case Tone::Accent:
            _snackbar->showMessage(text, HomeSnackbar::Kind::Success, _provider.accentColor());
            break;
        case Tone::Success:
            _snackbar->showMessage(text, HomeSnackbar::Kind::Success, QColor(palette::kSuccess));
            break;
        case Tone::Failure:
            _snackbar->showMessage(text, HomeSnackbar::Kind::Error, QColor(palette::kErrorSnack));
            break;
    }
}

// --- Build ---

QWidget* SettingsScreen::_buildHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(14);
    auto* back = new QToolButton(header);
    back->setObjectName(QStringLiteral("settingsBack"));
    back->setToolTip(QStringLiteral("Retour"));
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(44, 44);
    back->setIcon(glyphIcon(Glyph::ArrowBack, Qt::white, 22));
    back->setIconSize(QSize(22, 22));
    back->setStyleSheet(theme::raisedToolButtonStyle(12));
    // The click runs a local copy of _onBack: the member goes away with the page, while the copy
    // keeps the callable alive until it returns. An empty callback makes the click do nothing.
    connect(back, &QToolButton::clicked, this, [this] {
        // The home screen drops this page in the callback: nothing of it is used afterwards.
        if (const std::function<void()> onBack = _onBack) onBack();
    });
    row->addWidget(back);
    auto* title = makeLabel(LabelLook::OwnSheet, QStringLiteral("Paramètres"), 24, Qt::white, 700, header);
    title->setObjectName(QStringLiteral("settingsTitle"));
    row->addWidget(title, 1);
    return header;
}

QWidget* SettingsScreen::_buildAccountCard() {
    _accountCard = new settings::AccountCard(this);
    // Nothing is awaited or read back here; a sign-in or sign-out reaches the card through
    // _refreshFromProvider.
    connect(_accountCard, &QPushButton::clicked, this, [this] {
        if (_hooks.showAccountDialog) _hooks.showAccountDialog(this);
    });
    return _accountCard;
}

QWidget* SettingsScreen::_buildProfile() {
    const QColor accent = _provider.accentColor();
    auto* section = new settings::Section(QStringLiteral("profileSection"), Glyph::Person,
                                          QStringLiteral("Profil"), accent, this);
    // Each builder with a titled card adds it to _sections, the list _refreshFromProvider
    // recolours. A card left out would keep the accent it was built with.
    _sections << section;
    section->content()->addWidget(captionLabel(QStringLiteral("Nom affiché"), section));
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The provider's name is read only here. _refreshFromProvider leaves the text alone, so a
    // change signal does not overwrite a name being typed.
    _nameController = new QLineEdit(_provider.userName(), section);
    _nameController->setObjectName(QStringLiteral("nameField"));
    _nameController->setPlaceholderText(QStringLiteral("Votre nom"));
    _nameController->setFixedHeight(kFieldHeight);
    _nameController->setTextMargins(8, 0, 8, 0);
    // Enter and the button below run the same save.
    connect(_nameController, &QLineEdit::returnPressed, this,
            [this] { fireAndForget(_saveName(), "[Settings]"); });
    row->addWidget(_nameController, 1);
    _saveNameButton =
        new ActionButton(QStringLiteral("Enregistrer"), accent, ActionButton::Look::Filled, section);
    _saveNameButton->setObjectName(QStringLiteral("saveNameButton"));
    _saveNameButton->setFixedWidth(150);
    connect(_saveNameButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_saveName(), "[Settings]"); });
    row->addWidget(_saveNameButton);
    section->content()->addLayout(row);
    return section;
}

QWidget* SettingsScreen::_buildAppearance() {
    const QColor accent = _provider.accentColor();
    auto* section = new settings::Section(QStringLiteral("appearanceSection"), Glyph::Palette,
                                          QStringLiteral("Apparence"), accent, this);
    _sections << section;
    section->content()->addWidget(captionLabel(QStringLiteral("Couleur d'accentuation"), section));
    // The callbacks only start the change. The marked swatch moves when the provider signals it
    // and _refreshFromProvider passes the new accent back to the selector.
    _colorSelector =
        new settings::ColorSelector([this](QColor color) { fireAndForget(_setAccent(color), "[Settings]"); },
                                    [this] { fireAndForget(_pickCustomAccent(), "[Settings]"); }, section);
    section->content()->addWidget(_colorSelector);

    auto* divider = new QFrame(section);
    divider->setFixedHeight(1);
    divider->setStyleSheet(theme::dividerStyle(palette::white(0.06)));
    section->content()->addSpacing(4);
    section->content()->addWidget(divider);
    section->content()->addSpacing(4);

    section->content()->addWidget(captionLabel(QStringLiteral("Taille des icônes"), section));
    // Works like the swatches: the checked chip follows the provider's scale, not the click
    // itself.
    _iconScaleSelector = new settings::IconScaleSelector(
        [this](double scale) { fireAndForget(_setIconScale(scale), "[Settings]"); }, section);
    section->content()->addWidget(_iconScaleSelector);
    auto* hint = makeLabel(
        LabelLook::OwnSheet,
        QStringLiteral("Réduit la taille des icônes/texte dans les tuiles (applique immédiatement)."), 12,
        palette::white(0.45), 400, section);
    hint->setObjectName(QStringLiteral("iconScaleHint"));
    hint->setWordWrap(true);
    section->content()->addWidget(hint);
    return section;
}

QWidget* SettingsScreen::_buildSystem() {
    const QColor accent = _provider.accentColor();
    auto* section = new settings::Section(QStringLiteral("systemSection"), Glyph::Desktop,
                                          QStringLiteral("Système"), accent, this);
    _sections << section;
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* label = makeLabel(LabelLook::OwnSheet, QStringLiteral("Lancer au démarrage de Windows"), 14,
                            Qt::white, 500, section);
    row->addWidget(label, 1);
    // The initial `false` is only a constructor argument; setUnknown() below replaces it before
    // any reading has arrived.
    _autoStartSwitch = new boostview::ToggleSwitch(
        false, accent, [this](bool on) { fireAndForget(_setAutoStart(on), "[Settings]"); }, section);
    _autoStartSwitch->setObjectName(QStringLiteral("autostartSwitch"));
    // Windows holds the state: the switch shows what it reads back, never the side hoped for, and
    // takes no click before the first reading.
    _autoStartSwitch->setShowsOnlyAnswers(true);
    _autoStartSwitch->setUnknown();
    _autoStartSwitch->setEnabled(false);
    row->addWidget(_autoStartSwitch);
    section->content()->addLayout(row);
    // Built with no reason and hidden; _showAutoStart puts in the reason and shows the label when
    // a reading fails.
    _autoStartUnread = makeLabel(LabelLook::OwnSheet, autoStartUnreadText(QString()), 12,
                                 QColor(palette::kErrorText), 400, section);
    _autoStartUnread->setObjectName(QStringLiteral("autostartUnread"));
    _autoStartUnread->setWordWrap(true);
    _autoStartUnread->hide();
    section->content()->addWidget(_autoStartUnread);
    return section;
}

QWidget* SettingsScreen::_buildFeedback() {
    const QColor accent = _provider.accentColor();
    auto* section = new settings::Section(QStringLiteral("feedbackSection"), Glyph::Review,
                                          QStringLiteral("Feedback"), accent, this);
    _sections << section;
    auto* text = makeLabel(LabelLook::OwnSheet,
                           QStringLiteral("Une idée ? Un bug ? Donnez votre avis pour améliorer Vantrel."),
                           13, palette::white(0.7), 400, section);
    text->setWordWrap(true);
    section->content()->addWidget(text);
    _feedbackButton =
        new ActionButton(QStringLiteral("Envoyer un feedback"), accent, ActionButton::Look::Tonal, section);
    _feedbackButton->setObjectName(QStringLiteral("feedbackButton"));
    _feedbackButton->setGlyph(Glyph::Review);
    _feedbackButton->setFixedWidth(240);
    connect(_feedbackButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_showFeedbackDialog(), "[Settings]"); });
    // The button has a fixed width in a wider cell, and without the alignment the layout would
    // centre it.
    section->content()->addWidget(_feedbackButton, 0, Qt::AlignLeft);
    return section;
}

QWidget* SettingsScreen::_buildNotifications() {
    auto* section = new settings::Section(QStringLiteral("notificationsSection"), Glyph::Bell,
                                          QStringLiteral("Notifications"), _provider.accentColor(), this);
    _sections << section;
    // The list gets the provider and the service directly, so _refreshFromProvider has only the
    // card's accent to update here. The service pointer can be null.
    section->content()->addWidget(new NotificationsList(_provider, _notifications, section));
    return section;
}

QWidget* SettingsScreen::_buildUpdates() {
    const QColor accent = _provider.accentColor();
    auto* section = new settings::Section(QStringLiteral("updatesSection"), Glyph::Update,
                                          QStringLiteral("Mises à jour"), accent, this);
    _sections << section;
    auto* version = makeLabel(LabelLook::OwnSheet, QStringLiteral("Version actuelle : ") + versionText(), 13,
                              palette::white(0.7), 400, section);
    version->setObjectName(QStringLiteral("currentVersion"));
    section->content()->addWidget(version);
    _updateButton = new ActionButton(QStringLiteral("Vérifier les mises à jour"), accent,
                                     ActionButton::Look::Filled, section);
    _updateButton->setObjectName(QStringLiteral("updateButton"));
    _updateButton->setGlyph(Glyph::Update);
    _updateButton->setFixedWidth(260);
    connect(_updateButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_checkUpdate(), "[Settings]"); });
    section->content()->addWidget(_updateButton, 0, Qt::AlignLeft);
    return section;
}

// --- State ---

void SettingsScreen::_refreshFromProvider() {
    const QColor accent = _provider.accentColor();
    const bool signedIn = _provider.isAccountLoggedIn();
    // Signed out, the card shows a fixed title instead of a user name.
    _accountCard->refresh(signedIn, signedIn ? _provider.accountUsername() : QStringLiteral("Compte Vantrel"),
                          accent);
    _iconScaleSelector->refresh(_provider.iconScale(), accent);
    // The account and the icon scale can change while the accent stays the same, so they are
    // refreshed before this return. The rest depends on the accent alone and is skipped to avoid
    // restyling on unrelated changes. _shownAccent starts as an invalid colour, so the first call
    // with a valid accent goes through.
    if (accent == _shownAccent) return;
    _shownAccent = accent;
    for (settings::Section* section : std::as_const(_sections)) section->setAccent(accent);
    _colorSelector->refresh(accent.rgba());
    // The field's only styling: _buildProfile sets none and relies on the constructor's first
    // refresh.
    _nameController->setStyleSheet(theme::fieldStyle(accent));
    for (ActionButton* button : {_saveNameButton, _feedbackButton, _updateButton}) button->setColor(accent);
    _autoStartSwitch->setColor(accent);
}

// A change that could not be stored still applies until the application ends: the page says so rather
// than that it was saved.
QCoro::Task<> SettingsScreen::_saveName() {
    // Cleared by Qt if the page is destroyed while the provider works; the coroutine then ends
    // without touching a member.
    QPointer self(this);
    // Spaces at both ends are dropped, so "  ab " is sent as "ab". A blank field gives an empty
    // name, which is passed on as it is.
    const QString name = _nameController->text().trimmed();
    const bool stored = co_await _provider.setUserName(name);
    if (!self) co_return;
    // Shows the trimmed text that was sent, whether or not it could be stored.
    _nameController->setText(name);
    if (stored)
        showSnackbar(QStringLiteral("Nom mis à jour"));
    else
        showSnackbar(
            QStringLiteral("Nom appliqué pour cette session seulement : il n'a pas pu être enregistré."),
            Tone::Failure);
}

// Not a coroutine itself: it calls the provider at once and hands the resulting task to
// _sayIfNotStored. Success gives no message, as the new colour is visible on the page.
QCoro::Task<> SettingsScreen::_setAccent(QColor color) {
    return _sayIfNotStored(
        _provider.setAccentColor(color),
        QStringLiteral("Couleur appliquée pour cette session seulement : elle n'a pas pu être enregistrée."));
}

QCoro::Task<> SettingsScreen::_setIconScale(double scale) {
    return _sayIfNotStored(
        _provider.setIconScale(scale),
        QStringLiteral("Taille appliquée pour cette session seulement : elle n'a pas pu être enregistrée."));
}

// The task and the message are taken by value so that they live in the coroutine's frame;
// references could dangle once the caller has returned.
QCoro::Task<> SettingsScreen::_sayIfNotStored(QCoro::Task<bool> change, QString message) {
    QPointer self(this);
    const bool stored = co_await std::move(change);
    if (self && !stored) showSnackbar(message, Tone::Failure);
}

QCoro::Task<> SettingsScreen::_pickCustomAccent() {
    QPointer self(this);
    const std::optional<QColor> chosen = co_await pickAccentColor(this, _provider.accentColor());
    // No colour chosen means the current accent stays and nothing is written.
    if (!self || !chosen) co_return;
    co_await _setAccent(*chosen);
}

QCoro::Task<> SettingsScreen::_showFeedbackDialog() {
    // Without a hook the button does nothing, not even show a message.
    if (!_hooks.showFeedbackDialog) co_return;
    QPointer self(this);
    const bool sent = co_await _hooks.showFeedbackDialog(this);
    // A dialog closed without sending leaves the page silent; only a sent feedback is thanked.
    if (!self || !sent) co_return;
    showSnackbar(QStringLiteral("Feedback envoyé ! Merci."), Tone::Success);
}

QCoro::Task<> SettingsScreen::_loadAutoStart() {
    QPointer self(this);
    // Compared after the await. If _setAutoStart runs meanwhile, the count goes from 0 to 1 and
    // this older reading is dropped, along with the setEnabled(true) below that would release the
    // switch in the middle of that change.
    const int changesBefore = _autoStartChanges;
    const std::optional<bool> enabled = co_await StartupService::readEnabled();
    // A change the user made meanwhile has read the state again on its own.
    if (!self || _autoStartChanges != changesBefore) co_return;
    _showAutoStart(enabled);
    // Enabled after a failed reading too, so the user can still ask for a state when the current
    // one is unknown.
    _autoStartSwitch->setEnabled(true);
}

// The one place that turns a reading into what the page shows: the two flags, the switch and the
// error label change together. An empty optional means the state could not be read, not that it is
// off.
void SettingsScreen::_showAutoStart(std::optional<bool> state) {
    _autoStartKnown = state.has_value();
    // False for "off" and for "unknown" alike; autoStartKnown() tells the two apart.
    _autoStartEnabled = state.value_or(false);
    if (state)
        _autoStartSwitch->setOn(*state);
    else
        _autoStartSwitch->setUnknown();
    // The reading's own words say why the system did not tell: a refusal, a tool that could not start,
    // a query that listed nothing.
    if (!state) _autoStartUnread->setText(autoStartUnreadText(StartupService::lastReadFailure()));
    _autoStartUnread->setVisible(!state);
}

QCoro::Task<> SettingsScreen::_setAutoStart(bool enabled) {
    QPointer self(this);
    // Raised before the first await, so a first reading still in progress finds the count changed
    // when it resumes.
    ++_autoStartChanges;
    // One change at a time: the switch waits for the system's answer.
    _autoStartSwitch->setEnabled(false);
    if (enabled)
        co_await StartupService::enable();
    else
        co_await StartupService::disable();
    // Copied before the next await, while it still belongs to the operation just finished. From
    // the first await to the check of `self`, only StartupService and locals are used, since the
    // page may be gone.
    const QString failure = StartupService::lastFailure();
    // The operation's own verdict can be wrong both ways (a task made but not readable, a Run value
    // left behind); what the system reports now is what the switch shows.
    const std::optional<bool> actual = co_await StartupService::readEnabled();
    // Without the page there is nothing to show, but the change has already been asked of the
    // system and is not undone.
    if (!self) co_return;
    _showAutoStart(actual);
    _autoStartSwitch->setEnabled(true);
    // Three outcomes: no reading gives "not confirmed", a reading that differs from the request
    // gives an error, and a matching one gives no message, even if the operation reported a
    // failure. Asked for on, read as off and with no reason given, the text ends "… indique
    // toujours qu'il est désactivé."
    if (!actual) {
        const QString why = StartupService::lastReadFailure();
        showSnackbar(QStringLiteral("Lancement au démarrage non confirmé : son état n'a pas pu être relu") +
                         (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                         QLatin1Char('.'),
                     Tone::Failure);
    } else if (*actual != enabled)
        showSnackbar(
            QStringLiteral("Impossible de modifier le lancement au démarrage : ") +
                (failure.isEmpty() ? QStringLiteral("le système indique toujours qu'il est ") +
                                         (*actual ? QStringLiteral("activé") : QStringLiteral("désactivé"))
                                   : failure) +
                QLatin1Char('.'),
            Tone::Failure);
}

void SettingsScreen::_showUpdateBusy(bool busy) {
    // Also the guard _checkUpdate tests, so flag and button always change together here.
    _checkingUpdate = busy;
    _updateButton->setBusy(busy);
    // A focused widget that is disabled hands the focus to the next one, and the page would scroll to
    // it: the button lets the focus go first and takes it back when it can be pressed again. Its window's
    // focused widget counts, not the application's: a window that is not the active one (no window
    // manager activated it) keeps its focused widget, and disabling it moved the focus all the same.
    if (busy && _updateButton->window()->focusWidget() == _updateButton) {
        _updateButtonHadFocus = true;
        _updateButton->clearFocus();
    }
    // On the way back this must come before setFocus(), because a disabled widget does not take
    // the focus.
    _updateButton->setEnabled(!busy);
    if (!busy && _updateButtonHadFocus) {
        // Reset here, so a later check started without the focus on the button does not claim it.
        _updateButtonHadFocus = false;
        _updateButton->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<> SettingsScreen::_checkUpdate() {
    // The flag is set below before anything is awaited, so a second call during a check ends here
    // instead of starting another.
    if (_checkingUpdate) co_return;
    QPointer self(this);
    _showUpdateBusy(true);
    // The status starts as Failed, so a page without the hook reports a failure, not that the
    // application is up to date.
    SettingsUpdateCheck result;
    if (_hooks.checkForUpdate) result = co_await _hooks.checkForUpdate();
    if (!self) co_return;
    // The busy state covers the check only; the button is released before a dialog or message
    // appears.
    _showUpdateBusy(false);
    switch (result.status) {
        case SettingsUpdateCheck::Status::UpdateAvailable:
            // `result` stays in the coroutine's frame until the dialog closes, which keeps the
            // function alive while it runs. No member is used after this await, so `self` needs no
            // second check.
            if (result.showDialog) co_await result.showDialog(this);
            break;
        case SettingsUpdateCheck::Status::SameVersion:
            showSnackbar(QStringLiteral("Vous êtes à jour (") + versionText() + QLatin1Char(')'));
            break;
        case SettingsUpdateCheck::Status::Failed:
            showSnackbar(result.failure.isEmpty()
                             ? QStringLiteral("Impossible de vérifier les mises à jour.")
                             : QStringLiteral("Impossible de vérifier les mises à jour. ") + result.failure,
                         Tone::Failure);
            break;
    }
}

}  // namespace vantrel

// Generated meta-object code in this object file, not in the shared one.
#include "moc_settings_screen.cpp"
