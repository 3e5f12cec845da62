/*
 * Sets up the root view: it names and themes itself, then fills its area with the home screen from
 * the factory or with a placeholder page. Colours go through applyTheme, at construction and for
 * each step of the accent animation; it records the colour on show so that a new fade can begin
 * from there.
 */
#include "app/shell/vantrel_app.h"

#include "app/widgets/theme.h"
#include "app/widgets/tooltip_bounds.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace vantrel {

VantrelApp::VantrelApp(RecoveryNotice recovery, HomeFactory homeFactory, QWidget* parent)
    : QWidget(parent), _recovery(std::move(recovery)), _accent(QColor(palette::kDefaultAccent)) {
    setObjectName(QStringLiteral("vantrelApp"));
    setProperty("vantrelMessageArea", true);
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    setWindowTitle(QStringLiteral("Vantrel Launcher"));
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    applyTheme(_accent);
    new TooltipBounds(this);  // owned by this view: tooltips stay inside its window while it lives

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A factory may return null; the view then stays empty and does not fall back to the
    // placeholder.
    _home = homeFactory ? homeFactory(_recovery, this) : createPlaceholderHome(_recovery.text, this);
    if (_home) layout->addWidget(_home);
}

void VantrelApp::setAccentColor(const QColor& accent) {
    // _accent is the target of a fade, so repeating the same colour while it runs lets it go on
    // undisturbed.
    if (!accent.isValid() || accent == _accent) return;
    _accent = accent;
    if (!_accentAnimation) {
        _accentAnimation = new QVariantAnimation(this);
        _accentAnimation->setDuration(theme::kThemeAnimationMs);
        connect(_accentAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& value) { applyTheme(value.value<QColor>()); });
    }
    _accentAnimation->stop();
    // A change in the middle of a fade starts from the mixed colour on screen, so nothing jumps
    // back to the earlier accent.
    _accentAnimation->setStartValue(_shownAccent);
    _accentAnimation->setEndValue(_accent);
    _accentAnimation->start();
}

void VantrelApp::applyTheme(const QColor& accent) {
    _shownAccent = accent;
    // The style sheet first: re-polishing puts back the palette it saw, so ours goes on top.
    setStyleSheet(theme::styleSheet(accent));
    setPalette(theme::palette(accent));
}

QWidget* VantrelApp::createPlaceholderHome(const QString& recoveryMessage, QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 32, 32, 32);
    // Equal stretches above and below keep the texts in the middle.
    layout->addStretch(1);
    auto* title = new QLabel(QStringLiteral("Vantrel"), page);
    title->setObjectName(QStringLiteral("homeTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setStyleSheet(QStringLiteral("color: #FFFFFF; font-size: 28px; font-weight: 700;"));
    layout->addWidget(title);
    if (!recoveryMessage.isEmpty()) {
        auto* message = new QLabel(recoveryMessage, page);
        message->setObjectName(QStringLiteral("homeRecoveryMessage"));
        message->setAlignment(Qt::AlignCenter);
        message->setWordWrap(true);
        message->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.7); font-size: 14px;"));
        layout->addWidget(message);
    }
    layout->addStretch(1);
    return page;
}

}  // namespace vantrel
