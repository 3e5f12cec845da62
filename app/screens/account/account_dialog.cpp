/*
 * Shows account sign-in and sign-out as a card over the main window, or in a window of its own
 * when there is none. The provider holds the account state: its changed signal runs _refresh,
 * which picks the visible body, restyles the widgets, updates the banner and ends by placing the
 * card again. User actions start coroutines that wait for the service and then report through
 * _setSuccess or _setError. Discord sign-in adds a timer that asks for a token until one arrives,
 * requests keep failing or the limit is reached. Closing goes through done, which stops that timer
 * and clears the password.
 */
#include "app/screens/account/account_dialog.h"

#include "app/common/async.h"
#include "app/common/json.h"
#include "app/common/web_address.h"
#include "app/config/api_endpoint.h"
#include "app/platform/link_opener.h"
#include "app/services/account_service.h"
#include "app/services/vantrel_provider.h"
#include "app/widgets/action_button.h"
#include "app/widgets/card_frame.h"
#include "app/widgets/dialog_result.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/logo_badge.h"
#include "app/widgets/sheet_dialog.h"
#include "app/widgets/theme.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel {

namespace {

using palette::white;

constexpr int kCardWidth = 420;
// Taller content scrolls inside the card instead of stretching it.
constexpr int kCardMaxHeight = 580;
constexpr int kCardPadding = 24;
constexpr int kCardRadius = 20;
// 54 % black, the documented barrier.
const QColor kBarrier(0, 0, 0, 138);

}  // namespace

// --- The dialog ---------------------------------------------------------------------------------------

AccountDialog::AccountDialog(VantrelProvider& provider, AccountDialogOptions options, QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint),
      _provider(&provider),
      _options(std::move(options)),
      _window(window) {
    setObjectName(QStringLiteral("accountDialog"));
    setWindowTitle(QStringLiteral("Mon Compte"));
    setModal(true);
    // The dialog covers the whole window and paints the barrier itself, so a click beside the card
    // lands here. Over a window it is a child of that window, drawn into the window's own surface: a
    // translucent window of its own shows solid black wherever no compositor blends it.
    if (_window)
        setWindowFlags(Qt::Widget);
    else
        setAttribute(Qt::WA_TranslucentBackground);
    // Qt must not fill the background first: paintEvent draws the barrier and whatever is left
    // around the card.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);

    // The widgets must exist before changed is connected and before the first _refresh, which uses
    // them without null checks.
    _build();
    connect(&provider, &VantrelProvider::changed, this, &AccountDialog::_refresh);
    if (_options.closeOnSignIn) {
        // Connected after _refresh, so the widgets already show the signed-in state when the
        // dialog accepts. The visibility test keeps later changes from accepting a dialog that is
        // already closed.
        connect(&provider, &VantrelProvider::changed, this, [this, watched = &provider] {
            if (watched->isAccountLoggedIn() && isVisible()) accept();
        });
    }
    // Without its provider the dialog has nothing to show or act on, so it closes as if cancelled.
    connect(&provider, &QObject::destroyed, this, &AccountDialog::reject);
    // Lets the dialog follow the window's size through eventFilter; done removes the filter again.
    if (_window) _window->installEventFilter(this);
    // The state comes first because it decides which body is visible, and so how tall the card has
    // to be when it is placed.
    _refresh();
    _placeOverWindow();
    if (!provider.isAccountLoggedIn()) _userController->setFocus();
}

// Covers a dialog destroyed without being closed, for instance along with its parent window. The
// child widgets still exist at this point, since QWidget deletes them after this body has run.
AccountDialog::~AccountDialog() {
    dispose();
}

// May run twice, from done and again from the destructor. The second run finds no timer and an
// empty field, so it changes nothing.
void AccountDialog::dispose() {
    _stopDiscordPoll();
    // The password should not outlive the dialog in memory.
    if (_passwordController) _passwordController->clear();
}

QWidget* AccountDialog::card() const {
    return _card;
}

// False before the first poll and again after _stopDiscordPoll, which sets the pointer to null.
bool AccountDialog::isDiscordPollRunning() const {
    return _discordPollTimer && _discordPollTimer->isActive();
}

// accept and reject both end here, so this is the one place that undoes what an open dialog keeps
// running. The poll is stopped before the base class hides the dialog and emits its finished
// signals.
void AccountDialog::done(int result) {
    if (_window) _window->removeEventFilter(this);
    dispose();
    QDialog::done(result);
}

void AccountDialog::_build() {
    // The card is not added to this layout: _placeCard sets its height and position by hand.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);

    _card = new CardFrame(kCardRadius, this);
    _card->setObjectName(QStringLiteral("accountCard"));
    // The width must stay equal to the one _placeCard uses when it asks the content for its
    // height.
    _card->setFixedWidth(kCardWidth);
    auto* cardLayout = new QVBoxLayout(_card);
    cardLayout->setContentsMargins(0, 0, 0, 0);

    _scroll = new QScrollArea(_card);
    _scroll->setObjectName(QStringLiteral("accountScroll"));
    _scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long labels wrap and no horizontal scrolling is
    // needed.
    _scroll->setWidgetResizable(true);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->setStyleSheet(theme::thinScrollAreaStyle(8, white(0.18), 2, QStringLiteral("14px 3px 14px 0")));
    _scroll->viewport()->setAutoFillBackground(false);
    cardLayout->addWidget(_scroll);

    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("accountContent"));
    content->setAutoFillBackground(false);
    // The card is sized from the content's height for its width; the scroll area must not grow the
    // content to the (taller) minimum that word-wrapped labels report without a width.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    auto* column = new QVBoxLayout(content);
    // Keeps the layout from forcing its own minimum size onto the content widget, which would undo
    // the size policy set above.
    column->setSizeConstraint(QLayout::SetNoConstraint);
    column->setContentsMargins(kCardPadding, 22, kCardPadding, kCardPadding);
    column->setSpacing(18);
    // The card must already exist here, because _buildHeader makes the close button a child of it.
    column->addWidget(_buildHeader());
    column->addWidget(_buildMessage());
    // Both bodies are built once and stay in the column; _refresh shows one and hides the other.
    _authBody = _buildAuthBody();
    _loggedInBody = _buildLoggedInBody();
    column->addWidget(_authBody);
    column->addWidget(_loggedInBody);
    // Takes up any spare height, so the header and the body stay at the top.
    column->addStretch(1);
    _scroll->setWidget(content);
    // The scroll area fills its page with the window colour; the card paints the surface itself.
    content->setAutoFillBackground(false);
}

QWidget* AccountDialog::_buildHeader() {
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("accountHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The logo while signed out, a person once signed in, on a gradient of the accent colour.
    _logoBadge = new LogoBadge(42, 12, true, Glyph::Bolt, header);
    _logoBadge->setObjectName(QStringLiteral("accountLogo"));
    row->addWidget(_logoBadge, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->setContentsMargins(0, 0, 0, 0);
    _title = makeLabel(LabelLook::OwnSheet, QStringLiteral("Mon Compte"), 19, Qt::white, 700, header);
    _title->setObjectName(QStringLiteral("accountTitle"));
    _subtitle = makeLabel(LabelLook::OwnSheet, QStringLiteral("Connectez-vous pour accéder à votre compte"),
                          12, white(0.6), 400, header);
    _subtitle->setObjectName(QStringLiteral("accountSubtitle"));
    _subtitle->setWordWrap(true);
    texts->addStretch(1);
    texts->addWidget(_title);
    texts->addWidget(_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);

    // The close button sits in the card's corner, outside the scrolling content, so the header's texts
    // keep the width and the button stays reachable when the content scrolls.
    row->addSpacing(18);
    // A child of the card that no layout manages; _placeCard moves it to the corner and raises it
    // above the scroll area.
    _closeButton = new QToolButton(_card);
    _closeButton->setObjectName(QStringLiteral("closeButton"));
    _closeButton->setToolTip(QStringLiteral("Fermer"));
    _closeButton->setAccessibleName(QStringLiteral("Fermer"));
    _closeButton->setCursor(Qt::PointingHandCursor);
    _closeButton->setFixedSize(30, 30);
    _closeButton->setIcon(glyphIcon(Glyph::Close, white(0.7), 18));
    _closeButton->setIconSize(QSize(18, 18));
    _closeButton->setStyleSheet(theme::bareToolButtonStyle(15));
    connect(_closeButton, &QToolButton::clicked, this, &AccountDialog::reject);
    return header;
}

// Builds the banner hidden and empty. _refreshMessage later gives it colour, icon and text, and
// decides whether it shows.
QWidget* AccountDialog::_buildMessage() {
    _banner = new QFrame;
    _banner->setObjectName(QStringLiteral("messageBanner"));
    auto* row = new QHBoxLayout(_banner);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(10);
    _bannerIcon = new QLabel(_banner);
    _bannerIcon->setObjectName(QStringLiteral("messageIcon"));
    _bannerIcon->setFixedSize(20, 20);
    styleLabel(_bannerIcon, 0, Qt::white);
    row->addWidget(_bannerIcon, 0, Qt::AlignTop);
    _bannerText = makeLabel(LabelLook::OwnSheet, QString(), 13, Qt::white, 400, _banner);
    _bannerText->setObjectName(QStringLiteral("messageText"));
    _bannerText->setWordWrap(true);
    // Messages can carry text from the service or an address, which must appear as written and not
    // be read as markup.
    _bannerText->setTextFormat(Qt::PlainText);
    // Matches the icon's height, so a single line of text sits level with it.
    _bannerText->setMinimumHeight(20);
    // A message may carry an address to copy (no browser could open it).
    _bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    row->addWidget(_bannerText, 1, Qt::AlignVCenter);
    _banner->hide();
    return _banner;
}

// Makes the parts both sign-in fields share. The hint doubles as the accessible name, because a
// placeholder disappears once text is typed. The accent style is left to _refresh, which knows the
// current colour.
QLineEdit* AccountDialog::_inputDeco(const QString& hint, Glyph glyph, const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setPlaceholderText(hint);
    field->setAccessibleName(hint);
    field->setFixedHeight(48);
    QFont f = field->font();
    f.setPixelSize(14);
    field->setFont(f);
    field->addAction(glyphIcon(glyph, white(0.55), 18), QLineEdit::LeadingPosition);
    QPalette pal = field->palette();
    pal.setColor(QPalette::PlaceholderText, white(0.4));
    field->setPalette(pal);
    // Return in either field does the same as the sign-in button; a field still empty is caught by
    // the check in _login.
    connect(field, &QLineEdit::returnPressed, this, [this] { fireAndForget(_login(), "[Account]"); });
    return field;
}

QWidget* AccountDialog::_buildAuthBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("authBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    _userController =
        _inputDeco(QStringLiteral("Nom d'utilisateur ou Email"), Glyph::Person, QStringLiteral("userField"));
    column->addWidget(_userController);

    _passwordController =
        _inputDeco(QStringLiteral("Mot de passe"), Glyph::Lock, QStringLiteral("passwordField"));
    _passwordController->setEchoMode(QLineEdit::Password);
    _passwordController->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                             Qt::ImhNoPredictiveText);
    // Created without an icon or text: _refreshPasswordEcho sets both, first from the
    // constructor's _refresh and then on each press.
    _eyeAction = _passwordController->addAction(QIcon(), QLineEdit::TrailingPosition);
    _eyeAction->setObjectName(QStringLiteral("passwordVisibilityToggle"));
    connect(_eyeAction, &QAction::triggered, this, [this] {
        _showPassword = !_showPassword;
        _refreshPasswordEcho();
    });
    column->addWidget(_passwordController);
    column->addSpacing(4);

    // No colour is given here because _refresh applies the provider's accent, and does so again
    // whenever the provider changes.
    _loginButton =
        new ActionButton(QStringLiteral("Se connecter"), QColor(), ActionButton::Look::Filled, body);
    _loginButton->setObjectName(QStringLiteral("loginButton"));
    _loginButton->setGlyph(Glyph::SignIn);
    connect(_loginButton, &QPushButton::clicked, this, [this] { fireAndForget(_login(), "[Account]"); });
    column->addWidget(_loginButton);

    _registerButton = new ActionButton(QStringLiteral("Créer un compte Vantrel"), QColor(),
                                       ActionButton::Look::Tonal, body);
    _registerButton->setObjectName(QStringLiteral("registerButton"));
    _registerButton->setGlyph(Glyph::PersonAdd);
    connect(_registerButton, &QPushButton::clicked, this, &AccountDialog::_openRegistration);
    column->addWidget(_registerButton);
    // The page's address is always there to read and copy: a desktop may open nothing and say it did.
    _registerAddress =
        makeLabel(LabelLook::OwnSheet, QStringLiteral("Inscription : ") + registrationAddress(), 12,
                  white(0.55), 400, body);
    _registerAddress->setObjectName(QStringLiteral("registerAddress"));
    // Shown literally, so that what the user copies is exactly the address the button opens.
    _registerAddress->setTextFormat(Qt::PlainText);
    _registerAddress->setWordWrap(true);
    _registerAddress->setAlignment(Qt::AlignHCenter);
    _registerAddress->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(_registerAddress);

    auto* divider = new QWidget(body);
    divider->setObjectName(QStringLiteral("orDivider"));
    auto* dividerRow = new QHBoxLayout(divider);
    dividerRow->setContentsMargins(0, 6, 0, 6);
    dividerRow->setSpacing(12);
    const auto line = [divider] {
        auto* l = new QFrame(divider);
        l->setFixedHeight(1);
        l->setStyleSheet(theme::dividerStyle(white(0.1)));
        return l;
    };
    dividerRow->addWidget(line(), 1, Qt::AlignVCenter);
    auto* ou = makeLabel(LabelLook::OwnSheet, QStringLiteral("ou"), 12, white(0.45), 400, divider);
    ou->setObjectName(QStringLiteral("orLabel"));
    dividerRow->addWidget(ou, 0, Qt::AlignVCenter);
    dividerRow->addWidget(line(), 1, Qt::AlignVCenter);
    column->addWidget(divider);

    // Keeps the Discord colour; unlike the buttons above, it is not recoloured by _refresh when
    // the accent changes.
    _discordButton = new ActionButton(QStringLiteral("Se connecter avec Discord"), QColor(palette::kDiscord),
                                      ActionButton::Look::Filled, body);
    _discordButton->setObjectName(QStringLiteral("discordButton"));
    _discordButton->setGlyph(Glyph::Discord);
    connect(_discordButton, &QPushButton::clicked, this,
            [this] { fireAndForget(_openDiscordLogin(), "[Account]"); });
    column->addWidget(_discordButton);
    return body;
}

// Builds the signed-in view without any account data. The name and the icon's picture are filled
// in by _refresh, so they also follow a change of user or accent.
QWidget* AccountDialog::_buildLoggedInBody() {
    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("loggedInBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* card = new QFrame(body);
    card->setObjectName(QStringLiteral("accountInfoCard"));
    card->setStyleSheet(
        theme::panelStyle(QStringLiteral("accountInfoCard"), QColor(palette::kField), 14, white(0.06)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(14);
    auto* icon = new QLabel(card);
    // _refresh looks this label up by its object name and uses the result unchecked, so the two
    // names must stay the same.
    icon->setObjectName(QStringLiteral("accountInfoIcon"));
    icon->setFixedSize(44, 44);
    icon->setAlignment(Qt::AlignCenter);
    row->addWidget(icon, 0, Qt::AlignVCenter);
    _accountName = makeLabel(LabelLook::OwnSheet, QString(), 15, Qt::white, 700, card);
    _accountName->setObjectName(QStringLiteral("accountName"));
    // A user name is shown as typed, even if it contains characters that look like markup.
    _accountName->setTextFormat(Qt::PlainText);
    _accountName->setWordWrap(true);
    row->addWidget(_accountName, 1, Qt::AlignVCenter);
    column->addWidget(card);

    _logoutButton = new ActionButton(QStringLiteral("Se déconnecter"), QColor(palette::kError),
                                     ActionButton::Look::Outlined, body);
    _logoutButton->setObjectName(QStringLiteral("logoutButton"));
    _logoutButton->setGlyph(Glyph::SignOut);
    connect(_logoutButton, &QPushButton::clicked, this, [this] { fireAndForget(_logout(), "[Account]"); });
    column->addWidget(_logoutButton);
    return body;
}

// Follows the state object: which body, the header, the busy states and the accent.
void AccountDialog::_refresh() {
    if (!_provider) return;
    const VantrelProvider& provider = *_provider;
    const bool signedIn = provider.isAccountLoggedIn();
    const bool busy = provider.isAccountBusy();
    const QColor accent = provider.accentColor();

    _logoBadge->setAccent(accent);
    // No glyph means the badge shows the logo.
    _logoBadge->setGlyph(signedIn ? std::optional<Glyph>(Glyph::Person) : std::nullopt);
    _card->setAccent(accent);
    _title->setTextFormat(Qt::PlainText);
    _title->setText(signedIn ? provider.accountUsername() : QStringLiteral("Mon Compte"));
    _subtitle->setVisible(!signedIn);
    _authBody->setVisible(!signedIn);
    _loggedInBody->setVisible(signedIn);

    _loginButton->setColor(accent);
    _loginButton->setEnabled(!busy);
    _loginButton->setBusy(busy);
    _registerButton->setColor(accent);
    // Follows the dialog's own waiting flag, not the provider's busy state, so the password form
    // stays usable while Discord authorisation is pending.
    _discordButton->setEnabled(!_discordWaiting);
    _discordButton->setBusy(_discordWaiting, QStringLiteral("En attente d'autorisation..."));
    _logoutButton->setEnabled(!busy);
    _accountName->setText(provider.accountUsername());
    auto* infoIcon = _loggedInBody->findChild<QLabel*>(QStringLiteral("accountInfoIcon"));
    infoIcon->setPixmap(glyphPixmap(Glyph::Account, 26, theme::readableAccent(accent), devicePixelRatioF()));
    infoIcon->setStyleSheet(theme::roundPatchStyle(withAlphaSet(accent, 0.18), 22));

    const QString fieldStyle = theme::fieldStyle(accent);
    // Setting a style sheet makes Qt restyle the widget, so it is skipped when the accent has not
    // changed. Checking one field is enough, since both receive the same style together.
    if (_userController->styleSheet() != fieldStyle) {
        _userController->setStyleSheet(fieldStyle);
        _passwordController->setStyleSheet(fieldStyle);
    }
    _refreshPasswordEcho();
    // Comes last because it ends in _placeCard, which measures the content after the bodies and
    // texts above have changed.
    _refreshMessage();
}

// Brings the masking, the icon and the tooltip in line with _showPassword. The toggle changes the
// flag and calls this directly, without a full _refresh.
void AccountDialog::_refreshPasswordEcho() {
    _passwordController->setEchoMode(_showPassword ? QLineEdit::Normal : QLineEdit::Password);
    // The eye shows what a press would do: hide the text while it is visible, show it while masked.
    _eyeAction->setIcon(glyphIcon(_showPassword ? Glyph::EyeOff : Glyph::Eye, white(0.6), 18));
    const QString tip = _showPassword ? QStringLiteral("Masquer le mot de passe")
                                      : QStringLiteral("Afficher le mot de passe");
    _eyeAction->setToolTip(tip);
    _eyeAction->setText(tip);
}

void AccountDialog::_refreshMessage() {
    // Signed out by the service: said until the user signs in again, unless the dialog has news of its own.
    std::optional<QString> expired;
    if (_provider && !_provider->isAccountLoggedIn() && !_errorText && !_successText)
        expired = _provider->sessionExpiredNotice();
    const bool isError = _errorText.has_value() || expired.has_value();
    // The setters leave at most one of the two texts set, and the expiry notice is fetched just
    // when both are empty, so the three never compete. With none of them the banner is hidden.
    const std::optional<QString>& text = expired ? expired : (_errorText ? _errorText : _successText);
    if (!text) {
        _banner->hide();
    } else {
        const QColor color(isError ? palette::kError : palette::kSuccess);
        _banner->setProperty("kind", isError ? QStringLiteral("error") : QStringLiteral("success"));
        _banner->setStyleSheet(theme::bannerStyle(QStringLiteral("messageBanner"), color));
        _bannerIcon->setPixmap(glyphPixmap(isError ? Glyph::Error : Glyph::CheckCircle, 20,
                                           color.lighter(125), devicePixelRatioF()));
        styleLabel(_bannerText, 13, QColor(isError ? palette::kErrorText : palette::kSuccessText));
        _bannerText->setText(*text);
        _banner->show();
    }
    // Needed in both cases: showing, hiding or rewording the banner changes the content's height.
    _placeCard();
}

// Clears the error, so that the banner has one message to show. _refresh also reads the other
// flags, so callers change _discordWaiting before calling this or _setError.
void AccountDialog::_setSuccess(const QString& text) {
    _successText = text;
    _errorText.reset();
    _refresh();
}

void AccountDialog::_setError(const QString& text) {
    _errorText = text;
    _successText.reset();
    _refresh();
}

// With both texts gone, _refreshMessage may show the session expiry notice again while the user is
// still signed out.
void AccountDialog::_clearMessages() {
    _errorText.reset();
    _successText.reset();
    _refresh();
}

// --- Placement ---------------------------------------------------------------------------------------

void AccountDialog::_placeOverWindow() {
    QRect area;
    if (_window) {
        // As a child the dialog uses the window's own coordinates, so this rectangle starts at 0,0
        // and covers it completely.
        area = _window->rect();
        raise();
    } else {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The fixed size stands in when no screen is reported, so there is still a centre to place
        // the dialog on.
        const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
        // The free-standing dialog is 420 + 96 = 516 wide and 580 + 96 = 676 high, which leaves 48
        // on each side of a card of full height.
        area = QRect(QPoint(0, 0), QSize(kCardWidth + 96, kCardMaxHeight + 96));
        area.moveCenter(available.center());
    }
    setGeometry(area);
    _placeCard();
}

// Sizes the card to its content within the limits and centres it. It runs after each message or
// state change as well as after a resize, so it must work from current measurements.
void AccountDialog::_placeCard() {
    if (!_card || !_scroll || !_scroll->widget()) return;
    QWidget* content = _scroll->widget();
    // Applies pending layout changes first; otherwise the height could be that of the content
    // before a label or body changed.
    if (content->layout()) content->layout()->activate();
    const int contentHeight =
        content->hasHeightForWidth() ? content->heightForWidth(kCardWidth) : content->sizeHint().height();
    // Leaves 24 free above and below the card. The floor of 200 stops a very low window from
    // squeezing it to nothing, even if the card then reaches past the edges.
    const int room = std::max(200, height() - 48);
    // In a dialog 676 high, room is 628: content of 400 gives a card of 402, while content of 700
    // is held at 580 and scrolls. In one 500 high, room is 452 and becomes the limit.
    const int cardHeight = std::min({contentHeight + 2, kCardMaxHeight, room});
    _card->setFixedHeight(cardHeight);
    _card->move((width() - kCardWidth) / 2, (height() - cardHeight) / 2);
    if (_closeButton) {
        // With the button 30 wide this is 420 - 14 - 30 = 376 from the card's left edge.
        _closeButton->move(kCardWidth - 14 - _closeButton->width(), 16);
        _closeButton->raise();
    }
    // The backdrop is painted around the card's rectangle, so it has to be redrawn when that
    // rectangle changes.
    update();
}

// Watches the parent window, which already has its new size when the Resize event arrives. The
// event is passed on to the base class and not consumed, so the window still handles it.
bool AccountDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _window && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        _placeOverWindow();
    return QDialog::eventFilter(watched, event);
}

void AccountDialog::paintEvent(QPaintEvent*) {
    paintSheetBackdrop(this, _card ? QRectF(_card->geometry()) : QRectF(), kBarrier, kCardRadius);
}

// Lets Qt move the focus first, then checks where it went and brings it back if it left the
// dialog.
bool AccountDialog::focusNextPrevChild(bool next) {
    const bool moved = QDialog::focusNextPrevChild(next);
    // Inside the main window the focus chain runs on into the screen beneath: keep it in the dialog.
    if (!isWindow()) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || !isAncestorOf(focused)) {
            // Walks the chain from the dialog to the first visible descendant that accepts Tab,
            // which skips the fields of the hidden body. Arriving back at the dialog ends the
            // search with the focus left as it is.
            QWidget* first = nextInFocusChain();
            while (first && first != this &&
                   (!isAncestorOf(first) || !first->isVisible() || !(first->focusPolicy() & Qt::TabFocus)))
                first = first->nextInFocusChain();
            if (first && first != this) first->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        }
    }
    return moved;
}

// A press beside the card cancels the dialog. The position and the card's geometry share the
// dialog's coordinates, because the card is its direct child.
void AccountDialog::mousePressEvent(QMouseEvent* event) {
    if (_card && !_card->geometry().contains(event->position().toPoint())) {
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

// --- Operations --------------------------------------------------------------------------------------

QCoro::Task<> AccountDialog::_login() {
    // The dialog can be destroyed while the coroutine is suspended, so members may be touched
    // after a co_await only if this pointer is still set.
    QPointer self(this);
    // The texts are copied before the wait, so later edits in the fields do not affect the
    // request. Spaces around the name are dropped: " bob " is sent as "bob", and blanks alone
    // count as missing.
    const QString user = _userController->text().trimmed();
    const QString password = _passwordController->text().trimmed();
    if (user.isEmpty() || password.isEmpty()) {
        _setError(QStringLiteral("Nom d'utilisateur ou email et mot de passe requis"));
        co_return;
    }
    _clearMessages();
    QPointer<VantrelProvider> provider = _provider;
    if (!provider) co_return;
    const bool ok = co_await provider->loginAccount(user, password);
    // Both are checked again, since either the dialog or the provider may have gone during the
    // wait.
    if (!self || !provider) co_return;
    if (ok) {
        _setSuccess(QStringLiteral("Connecté en tant que ") + provider->accountUsername());
        // Cleared on success; after a failure the text stays, so the user can correct it.
        _passwordController->clear();
    } else {
        _setError(provider->errorMessage().value_or(QStringLiteral("Échec de connexion")));
    }
}

QCoro::Task<> AccountDialog::_openDiscordLogin() {
    QPointer self(this);
    AccountService::Answer reply;
    try {
        // An exception becomes a failure text, so a broken answer takes the same route as a
        // refused one and the user sees a message either way.
        reply = co_await AccountService::getDiscordOAuthUrlWithPoll();
    } catch (...) {
        reply.failure = QStringLiteral("Réponse illisible du service Vantrel.");
    }
    // Nothing happens for a dialog that was closed meanwhile: no browser opens behind the user's back.
    if (!self) co_return;
    // A missing answer and an answer without "url" both end as no address.
    const std::optional<QString> urlText = reply.object ? jsonString(*reply.object, "url") : std::nullopt;
    if (!urlText) {
        // Why matters: a service that is down is not a Discord sign-in that was never set up.
        _setError(QStringLiteral("Configuration Discord non disponible. ") + reply.failure);
        co_return;
    }
    // The address comes from the network and goes to the desktop's "open": only a web page may be opened
    // that way, never a file or another program's scheme.
    const std::optional<QUrl> url = webAddress(*urlText, QUrl::StrictMode);
    if (!url) {
        qDebug().noquote() << "[Account] Discord sign-in address refused";
        _setError(
            QStringLiteral("Configuration Discord non disponible. Le service Vantrel a donné une adresse "
                           "de connexion qui n'est pas une page web."));
        co_return;
    }
    const bool opened = linkOpener().open(*url);
    if (!self) co_return;
    // A missing poll_id and an empty one are treated alike: no poll is started.
    const QString pollId = jsonString(*reply.object, "poll_id").value_or(QString());
    if (!pollId.isEmpty()) {
        // Set before _setSuccess, whose _refresh reads the flag to disable the button and show it
        // as waiting.
        _discordWaiting = true;
        _setSuccess(QStringLiteral("Autorisez sur Discord... la connexion se fera automatiquement."));
        _startDiscordPoll(pollId);
    } else {
        _setSuccess(QStringLiteral("Autorisez sur Discord, puis collez le jeton ici."));
    }
    // No page opened (a bare Wine, a kiosk): "autorisez sur Discord" would point at nothing. The
    // address opened by hand still completes the sign-in, which the poll then picks up.
    if (!opened) {
        // This error replaces the success text set just above but leaves the poll and the waiting
        // state running. The reason is put in brackets only when the opener gives one.
        const QString why = linkOpener().failureText().trimmed();
        _setError(QStringLiteral("Impossible d'ouvrir la page de connexion Discord dans un navigateur") +
                  (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
                  QStringLiteral(". Ouvrez cette adresse pour autoriser la connexion : ") + url->toString());
    }
}

// Starts a fresh run: any earlier timer is stopped, and the counters and last failure are reset.
// The first request goes out after one full period, not at once.
void AccountDialog::_startDiscordPoll(QString pollId) {
    _stopDiscordPoll();
    _discordPollTicks = 0;
    _discordPollFailure.clear();
    _discordPollFailures = 0;
    // Each run has its own flag, shared with its requests. A late request from an earlier run
    // keeps the old flag and cannot mark the new run as done.
    _discordTokenTaken = std::make_shared<bool>(false);
    _discordPollTimer = new QTimer(this);
    _discordPollTimer->setObjectName(QStringLiteral("discordPollTimer"));
    _discordPollTimer->setInterval(_options.discordPollPeriod);
    connect(_discordPollTimer, &QTimer::timeout, this, [this, pollId] { _onDiscordPollTick(pollId); });
    _discordPollTimer->start();
}

void AccountDialog::_stopDiscordPoll() {
    if (!_discordPollTimer) return;
    _discordPollTimer->stop();
    // This can be called from the timer's own timeout signal, where deleting it directly would
    // destroy the sender while it is still emitting.
    _discordPollTimer->deleteLater();
    // Null means "no poll", which isDiscordPollRunning and _onDiscordPollAnswer rely on.
    _discordPollTimer = nullptr;
}

// Counts failures in a row: failure, failure, success, failure counts 1, 2, 0, 1. An answer that
// arrives after the poll has stopped is recorded but does not replace the message on screen.
void AccountDialog::_onDiscordPollAnswer(const QString& failure) {
    _discordPollFailure = failure;
    _discordPollFailures = failure.isEmpty() ? 0 : _discordPollFailures + 1;
    // A service that keeps failing will not bring the token: the user hears why now, not minutes later.
    if (_discordPollFailures < kDiscordPollFailuresToStop || !_discordPollTimer) return;
    _stopDiscordPoll();
    _discordWaiting = false;
    _setError(QStringLiteral("Connexion Discord interrompue. ") + failure);
}

void AccountDialog::_onDiscordPollTick(QString pollId) {
    ++_discordPollTicks;
    // With a limit of 3, ticks 1 to 3 each send a request and tick 4 ends the run, which gives the
    // last request one more period to answer.
    if (_discordPollTicks > _options.discordPollMaxRequests) {
        _stopDiscordPoll();
        _discordWaiting = false;
        // The last failed look says why no authorisation came, when one failed.
        _setError(_discordPollFailure.isEmpty()
                      ? QStringLiteral("Délai d'attente dépassé. Réessayez.")
                      : QStringLiteral("Délai d'attente dépassé. ") + _discordPollFailure);
        return;
    }
    // The next tick does not wait for this answer, so slow requests can overlap; the shared flag
    // lets one of them sign in.
    fireAndForget(_pollDiscordOnce(std::move(pollId), _discordTokenTaken), "[Account]");
}

// One request of the poll. It may outlive the dialog: a token that arrives after the dialog was closed
// still signs the user in, only without a message.
QCoro::Task<> AccountDialog::_pollDiscordOnce(QString pollId, std::shared_ptr<bool> tokenTaken) {
    QPointer self(this);
    // Taken before the wait, because the sign-in below must work without reading a member of a
    // dialog that may be gone.
    QPointer<VantrelProvider> provider = _provider;
    AccountService::DiscordPoll poll;
    try {
        poll = co_await AccountService::pollDiscordToken(pollId);
    } catch (...) {
        poll.failure = QStringLiteral("Réponse illisible du service Vantrel.");
    }
    // Reported before the token is looked at, so a good answer without a token also resets the
    // failure count.
    if (self) self->_onDiscordPollAnswer(poll.failure);
    const std::optional<QString> token = poll.token;
    // No token yet is the normal case while the user is still authorising; the next tick asks
    // again.
    if (!token || token->isEmpty()) co_return;
    // Overlapping requests of the same run may both bring the token; one sign-in is enough.
    if (*tokenTaken) co_return;
    *tokenTaken = true;
    // Stops further requests before the sign-in starts. _discordWaiting stays set until the result
    // is known, so the button remains busy.
    if (self) self->_stopDiscordPoll();
    if (!provider) co_return;
    const bool ok = co_await provider->loginWithDiscordToken(*token);
    if (!self || !provider) co_return;
    _discordWaiting = false;
    if (ok)
        _setSuccess(QStringLiteral("Connecté en tant que ") + provider->accountUsername());
    else
        _setError(provider->errorMessage().value_or(QStringLiteral("Jeton Discord invalide")));
}

// The option, when set, takes the place of the configured site. Trailing slashes are removed
// first, so a base ending in "//" still gives a single slash before "inscription".
QString AccountDialog::registrationAddress() const {
    if (!_options.siteBaseUrl) return ApiEndpoint::sitePage(QStringLiteral("/inscription")).toString();
    QString base = *_options.siteBaseUrl;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QStringLiteral("/inscription");
}

void AccountDialog::_openRegistration() {
    const QString address = registrationAddress();
    // Without a browser (a bare Wine, a kiosk) the address shown under the button is the way left.
    if (linkOpener().open(QUrl(address))) return;
    // Reached when no page could be opened. The message repeats the full address, which can be
    // selected and copied from the banner.
    const QString why = linkOpener().failureText().trimmed();
    _setError(QStringLiteral("Impossible d'ouvrir la page d'inscription dans un navigateur") +
              (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')) +
              QStringLiteral(". Ouvrez cette adresse pour créer votre compte : ") + address);
}

QCoro::Task<> AccountDialog::_logout() {
    QPointer self(this);
    QPointer<VantrelProvider> provider = _provider;
    if (!provider) co_return;
    co_await provider->logoutAccount();
    // The provider is not used after the wait, so the dialog alone needs checking.
    if (!self) co_return;
    // Having a message of its own also keeps the session expiry notice from appearing after a
    // deliberate sign-out.
    _setSuccess(QStringLiteral("Déconnecté"));
}

// --- Showing it -------------------------------------------------------------------------------------

QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider) {
    // The options are passed by value, so the coroutine keeps its own copy and does not depend on
    // this temporary.
    return showAccountDialog(context, provider, AccountDialogOptions{});
}

QCoro::Task<> showAccountDialog(QWidget* context, VantrelProvider& provider, AccountDialogOptions options) {
    // The top-level window is used, not the given widget, so the barrier covers the whole window.
    // Without a context the dialog stands alone on the screen.
    QWidget* window = context ? context->window() : nullptr;
    // Owned by the window if there is one, which may delete the dialog during the wait; the
    // pointer then becomes null and the final deletion is skipped.
    QPointer<AccountDialog> dialog = new AccountDialog(provider, std::move(options), window);
    // open returns at once instead of running a nested event loop; the coroutine waits for the
    // result on the next line.
    dialog->open();
    co_await dialogResult(dialog);
    // Deletion is left to the event loop, since the dialog may still be inside the signal that
    // resumed this coroutine.
    if (dialog) dialog->deleteLater();
}

}  // namespace vantrel
