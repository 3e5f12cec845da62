/*
 * Builds the pieces of the settings screen: a titled panel, the account card, the accent swatches
 * and the icon scale chips. They keep no settings of their own: clicks on the selectors go out
 * through callbacks, and the current values come back in through `refresh` or `setAccent`. The
 * card and both selectors need a first `refresh` after construction to show real content.
 * `ColorSelector` makes new swatches at each refresh, while the scale chips are made once and only
 * restyled.
 */
#include "app/screens/settings/settings_parts.h"

#include "app/services/storage_service.h"
#include "app/widgets/labels.h"
#include "app/widgets/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::settings {

namespace {

constexpr int kSwatchDiameter = 36;
// Room around a swatch for the marked one's ring and glow, so marking it moves nothing.
constexpr int kSwatchHalo = 5;
constexpr int kAvatarSize = 42;

// Scales are doubles, so they are compared with a tolerance: 0.1 + 0.2 and 0.3 count as equal
// here, though `==` says they differ.
bool sameScale(double a, double b) {
    return std::abs(a - b) < 1e-9;
}

}  // namespace

QString iconScaleLabel(double scale) {
    QString percent = QString::number(int(scale * 100)) + QLatin1Char('%');
    // The mark goes to the scale a fresh start uses.
    if (sameScale(scale, kDefaultIconScale)) return percent + QStringLiteral(" (défaut)");
    return percent;
}

// --- Section ---

Section::Section(const QString& objectName, Glyph glyph, const QString& title, const QColor& accent,
                 QWidget* parent)
    : QFrame(parent), _glyph(glyph) {
    setObjectName(objectName);
    setStyleSheet(theme::panelStyle(objectName, QColor(palette::kHomePanel), 16, palette::white(0.06)));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(14);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    _icon = new QLabel(this);
    _icon->setFixedSize(22, 22);
    header->addWidget(_icon);
    auto* label = makeLabel(LabelLook::OwnSheet, title, 16, Qt::white, 700, this);
    label->setObjectName(objectName + QStringLiteral("Title"));
    header->addWidget(label, 1);
    column->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(theme::dividerStyle(palette::white(0.08)));
    column->addWidget(divider);
    _content = new QVBoxLayout;
    _content->setSpacing(12);
    column->addLayout(_content);
    // Needs `_icon`, so it comes after the header is built; until then the icon label is empty.
    setAccent(accent);
}

// The colour is drawn into the pixmap, so a new accent means a new pixmap. The title stays white.
void Section::setAccent(const QColor& accent) {
    _icon->setPixmap(glyphPixmap(_glyph, 22, theme::readableAccent(accent), devicePixelRatioF()));
}

// --- Account card ---

AccountCard::AccountCard(QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("accountCard"));
    setCursor(Qt::PointingHandCursor);
    // Inside a dialog a push button is auto-default and could be pressed by Enter from another
    // field.
    setAutoDefault(false);
    setFixedHeight(74);
    setStyleSheet(QStringLiteral("QPushButton#accountCard { background: %1; border: 1px solid %2;"
                                 " border-radius: 16px; text-align: left; }"
                                 " QPushButton#accountCard:hover { background: %3; }")
                      .arg(cssColor(QColor(palette::kHomePanel)), cssColor(palette::white(0.06)),
                           cssColor(QColor(palette::kRaisedHover))));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 18, 0);
    row->setSpacing(14);
    _avatar = new QLabel(this);
    _avatar->setObjectName(QStringLiteral("accountCardAvatar"));
    _avatar->setFixedSize(kAvatarSize, kAvatarSize);
    _avatar->setAlignment(Qt::AlignCenter);
    row->addWidget(_avatar);
    // Empty until the first `refresh` supplies the text.
    _title = makeLabel(LabelLook::OwnSheet, QString(), 16, Qt::white, 700, this);
    _title->setObjectName(QStringLiteral("accountCardTitle"));
    // Shows the title as written; a label left on automatic would render text that looks like
    // markup.
    _title->setTextFormat(Qt::PlainText);
    row->addWidget(_title, 1);
    auto* chevron = new QLabel(this);
    chevron->setPixmap(glyphPixmap(Glyph::ChevronRight, 20, palette::white(0.5), devicePixelRatioF()));
    row->addWidget(chevron);
    // The whole card is the button: its parts let the pointer through.
    for (QLabel* part : {_avatar, _title, chevron}) part->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// The card does not look up the account: the caller passes the state again after each change. The
// gradient runs from a lighter to a darker accent, so an accent with an HSV value of 200 goes from
// 250 to about 148.
void AccountCard::refresh(bool signedIn, const QString& title, const QColor& accent) {
    _avatar->setStyleSheet(
        QStringLiteral("QLabel { border-radius: 12px; background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
                       " stop:0 %1, stop:1 %2); }")
            .arg(cssColor(accent.lighter(125)), cssColor(accent.darker(135))));
    _avatar->setPixmap(
        glyphPixmap(signedIn ? Glyph::Person : Glyph::Badge, 22, Qt::white, devicePixelRatioF()));
    _title->setText(title);
    // The title sits in a child label and the button has no text of its own, so assistive tools
    // need the name set here, each time it changes.
    setAccessibleName(title);
}

QString AccountCard::title() const {
    return _title->text();
}

// --- Swatches ---

ColorSwatch::ColorSwatch(const QColor& color, bool marked, QWidget* parent)
    : QAbstractButton(parent), _color(color), _marked(marked) {
    setFixedSize(sizeHint());
    setAccessibleName(color.name(QColor::HexArgb));
    setProperty("marked", marked);
}

// The halo's room is counted on both sides whether or not the swatch is marked: 36 + 2 * 5 = 46
// pixels each way.
QSize ColorSwatch::sizeHint() const {
    return QSize(kSwatchDiameter + 2 * kSwatchHalo, kSwatchDiameter + 2 * kSwatchHalo);
}

// Paints from back to front: halo, disc, then ring and check mark. A change of order would hide
// the marks under the disc.
void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const qreal radius = kSwatchDiameter / 2.0;
    p.setPen(Qt::NoPen);
    if (_marked) {
        // Goes from the widest circle to the narrowest, and the translucent layers add up towards
        // the disc. The first has radius 23 and alpha 0.10, the last radius 19 and alpha 0.26; 23
        // is half the widget's width, so nothing is cut off.
        for (int i = kSwatchHalo; i >= 1; --i) {
            p.setBrush(withAlphaSet(_color, 0.10 + 0.04 * (kSwatchHalo - i)));
            p.drawEllipse(centre, radius + i, radius + i);
        }
    } else if (underMouse() && isEnabled()) {
        // Only an unmarked, enabled swatch gets this hover ring; its radius of 21 stays within the
        // 23 available.
        p.setBrush(palette::white(0.10));
        p.drawEllipse(centre, radius + 3, radius + 3);
    }
    p.setBrush(_color);
    p.drawEllipse(centre, radius, radius);
    if (_marked) {
        p.setPen(QPen(Qt::white, 2.5));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its path, so the radius is reduced by half its width: 16.75 + 1.25
        // puts the ring's outer edge right on the disc's edge at 18.
        p.drawEllipse(centre, radius - 1.25, radius - 1.25);
        paintGlyph(p, Glyph::Check, QRectF(centre.x() - 10, centre.y() - 10, 20, 20), Qt::white);
    }
}

ColorSelector::ColorSelector(std::function<void(QColor)> onPick, std::function<void()> onCustom,
                             QWidget* parent)
    : QWidget(parent), _onPick(std::move(onPick)), _onCustom(std::move(onCustom)) {
    setObjectName(QStringLiteral("colorSelector"));
    _row = new QHBoxLayout(this);
    _row->setContentsMargins(0, 0, 0, 0);
    _row->setSpacing(4);
    // The brush and the gap before it are made once; each refresh replaces only the swatches before
    // them.
    auto* custom = new QToolButton(this);
    custom->setObjectName(QStringLiteral("customAccentButton"));
    custom->setToolTip(QStringLiteral("Choisir une couleur personnalisée"));
    custom->setCursor(Qt::PointingHandCursor);
    custom->setFixedSize(kSwatchDiameter, kSwatchDiameter);
    custom->setIcon(glyphIcon(Glyph::Brush, Qt::white, 18));
    custom->setIconSize(QSize(18, 18));
    custom->setStyleSheet(theme::raisedToolButtonStyle(kSwatchDiameter / 2));
    // Either callback may be an empty `std::function`, and calling an empty one throws, hence the
    // test here and in the swatch handler.
    connect(custom, &QToolButton::clicked, this, [this] {
        if (_onCustom) _onCustom();
    });
    _row->addSpacing(6);
    _row->addWidget(custom, 0, Qt::AlignVCenter);
    _row->addStretch(1);
}

// `current` is the accent with its alpha byte. The row is rebuilt in full, so pointers taken from
// `swatches` earlier must not be used after this call.
void ColorSelector::refresh(QRgb current) {
    // A swatch's own click is what changed the accent: the old row goes once that click is over.
    for (ColorSwatch* item : std::as_const(_items)) {
        _row->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    // Cleared at once, so the list never holds swatches that are waiting to be deleted.
    _items.clear();
    // The old swatches have left the layout, so index 0 is now the gap before the brush. Each
    // insertion pushes that gap along: after three swatches the next goes in at 3, still ahead of
    // it.
    int at = 0;
    auto place = [&](ColorSwatch* item) {
        _row->insertWidget(at++, item, 0, Qt::AlignVCenter);
        item->show();  // at once, not when the layout's queued request runs
        _items << item;
    };
    bool presetMarked = false;
    for (std::size_t i = 0; i < kPresetAccents.size(); ++i) {
        const QColor color = QColor::fromRgba(kPresetAccents[i]);
        // Compares all 32 bits, so a preset's red, green and blue with another alpha is not a
        // match and gets the extra swatch below.
        const bool marked = kPresetAccents[i] == current;
        presetMarked = presetMarked || marked;
        auto* swatch = new ColorSwatch(color, marked, this);
        swatch->setObjectName(QStringLiteral("accentSwatch") + QString::number(i));
        swatch->setCursor(Qt::PointingHandCursor);
        // The colour is captured by value, since the loop's variable is gone by the time of a
        // click.
        connect(swatch, &QAbstractButton::clicked, this, [this, color] {
            if (_onPick) _onPick(color);
        });
        place(swatch);
    }
    // Ensures that a marked swatch is present after each refresh, whatever the accent.
    if (!presetMarked) {
        // The custom accent in use, shown for what it is; choosing it again would change nothing.
        auto* swatch = new ColorSwatch(QColor::fromRgba(current), true, this);
        swatch->setObjectName(QStringLiteral("accentSwatchCurrent"));
        place(swatch);
    }
}

QList<ColorSwatch*> ColorSelector::swatches() const {
    return _items;
}

// --- Icon scale ---

IconScaleSelector::IconScaleSelector(std::function<void(double)> onPick, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("iconScaleSelector"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Chips are appended in the order of `kIconScales`; `refresh` relies on this to pair chip and
    // scale by index.
    for (std::size_t i = 0; i < kIconScales.size(); ++i) {
        const double scale = kIconScales[i];
        auto* chip = new QPushButton(iconScaleLabel(scale), this);
        chip->setObjectName(QStringLiteral("iconScaleChip") + QString::number(i));
        chip->setCheckable(true);
        chip->setAutoDefault(false);
        chip->setCursor(Qt::PointingHandCursor);
        // The state object decides what is selected; a click only asks.
        connect(chip, &QPushButton::clicked, this, [this, chip, scale, onPick] {
            // A checkable button has already toggled itself when `clicked` arrives, so this puts
            // the old state back. The chip changes only when `refresh` brings the new scale.
            // `setChecked` does not emit `clicked`, so the handler is not entered again.
            chip->setChecked(!chip->isChecked());
            if (onPick) onPick(scale);
        });
        row->addWidget(chip);
        _chips << chip;
    }
    row->addStretch(1);
}

void IconScaleSelector::refresh(double current, const QColor& accent) {
    for (std::size_t i = 0; i < kIconScales.size(); ++i) {
        QPushButton* chip = _chips.at(qsizetype(i));
        // Each chip is set, not just the new one, so the former choice is cleared in the same
        // pass. A scale that matches no chip leaves them all unchecked.
        chip->setChecked(sameScale(kIconScales[i], current));
        chip->setStyleSheet(theme::chipStyle(accent));
    }
}

}  // namespace vantrel::settings

// Generated meta-object code in this object file, not in the shared one.
#include "moc_settings_parts.cpp"
