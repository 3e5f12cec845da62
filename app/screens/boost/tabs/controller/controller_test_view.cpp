/*
 * Shows a controller's sticks, triggers, axes and buttons live, following the states that the
 * link's notifier reports. ControllerTestView listens to that notifier and either hands the state
 * to the card it holds or swaps card and no-controller panel. ControllerTestCard builds its parts
 * once from the module and a first state, and its setState then fans each later state out to them.
 * The parts painted here compare the new value with the one they hold and repaint on a difference.
 * Calibration centres, stick reach and controller type are read when the card is built, so a
 * change in them shows only in a new card.
 */
#include "app/screens/boost/tabs/controller/controller_test_view.h"

#include "app/screens/boost/tabs/controller/controller_module.h"
#include "app/screens/boost/tabs/controller/controller_picture.h"
#include "app/screens/boost/tabs/controller/controller_tab.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "app/widgets/flow_layout.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vantrel::boosttabs {

namespace {
// The four face buttons each have their own lit colour; the remaining chips share a colour by
// kind.
const QColor kChipFaceTriangle{0x4A, 0xDE, 0x80};
const QColor kChipFaceCircle{0xE8, 0x45, 0x45};
const QColor kChipFaceCross{0x60, 0xA5, 0xFA};
const QColor kChipFaceSquare{0xE8, 0x79, 0xF9};
// Used for L1, R1, L2 and R2 in the button list; L3 and R3 sit in the same row but take
// kChipSystem.
const QColor kChipShoulder{0xF5, 0x9E, 0x0B};
const QColor kChipSystem{0x94, 0xA3, 0xB8};
const QColor kChipPs{0x64, 0xB5, 0xF6};
// Colour of an axis readout's difference line while differenceHighlighted() holds; otherwise that
// line is dimmed white.
const QColor kAxisHighlight{0x38, 0xBD, 0xF8};

// "● L3" in the accent while the stick is clicked, else "L3" dimmed.
class StickClickIndicator final : public LivePaintWidget {
public:
    // The label also goes into the object name, giving "stickClickL3" and "stickClickR3" on the
    // card. It starts unclicked, so the card's first setState has to bring in a stick that is
    // already held down.
    StickClickIndicator(QString label, QColor accent) : _label(std::move(label)), _accent(accent) {
        setObjectName(QStringLiteral("stickClick") + _label);
        // The size is fixed, so the wider, bold "● L3" doesn't shift the stick column when the
        // click comes and goes.
        setFixedSize(60, 18);
    }
    void setClicked(bool clicked) {
        // States arrive for any change on the controller, so an unchanged click must not cost a
        // repaint.
        if (clicked == _clicked) return;
        _clicked = clicked;
        update();
    }
    QString text() const { return _clicked ? QStringLiteral("● ") + _label : _label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintGround(painter);
        painter.setFont(uiFont(11, _clicked ? QFont::Bold : QFont::Normal));
        painter.setPen(_clicked ? _accent : palette::white(0.2));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QString _label;
    QColor _accent;
    bool _clicked = false;
};

// A one-pixel line drawn by its background colour. It is created without a parent and belongs to
// whichever widget's layout takes it.
QFrame* manetteTestDivider() {
    auto* line = new QFrame;
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::white(0.06))));
    return line;
}

// Stacks stick, caption and click indicator, all centred. The column becomes the parent of the
// stick and the indicator passed in, while the card keeps plain pointers to them for its updates.
QWidget* manetteStickColumn(StickVisualizerWidget* stick, const QString& label,
                            StickClickIndicator* indicator) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(stick, 0, Qt::AlignHCenter);
    layout->addWidget(makeLabel(label, 11.5, palette::white(0.6), QFont::DemiBold), 0, Qt::AlignHCenter);
    layout->addWidget(indicator, 0, Qt::AlignHCenter);
    return column;
}

// Follows the live state: swaps between the card and the no-controller panel only when a state comes
// or goes; every other state goes to the card.
class ControllerTestView final : public QWidget {
public:
    // The view is the connection's context object, so the connection ends with the view. The
    // direct follow() call fills the view at once, as the signal alone would leave it empty until
    // the next change.
    ControllerTestView(ControllerModule& module, QColor accent) : _module(module), _accent(accent) {
        setObjectName(QStringLiteral("manetteTest"));
        _layout = new QVBoxLayout(this);
        _layout->setContentsMargins(0, 0, 0, 0);
        ControllerStateNotifier& notifier = module.link()._controllerStateNotifier();
        connect(&notifier, &ControllerStateNotifier::changed, this, [this] { follow(); });
        follow();
    }

private:
    // A card needs both a state and a HID service. With a card up, a usable state takes the first
    // return; with the panel up and still no state, the second. When the state goes while a card
    // is up, showCard is false and _card is set, so the panel is built; when it comes back, the
    // reverse happens.
    void follow() {
        const std::optional<ControllerState>& state = _module.link()._controllerStateNotifier().value();
        const bool showCard = state && _module.link().hidService();
        if (showCard && _card) {
            _card->setState(*state);
            return;
        }
        // On the first call _content is null, so this test is skipped and something is built in
        // either case.
        if (_content && showCard == bool(_card)) return;
        // Deletion waits for the event loop, so the old content isn't destroyed in the middle of
        // the notifier's signal.
        if (_content) _content->deleteLater();
        _content = _manetteTestBody(_module, _accent, showCard ? state : std::nullopt);
        // The cast gives null for the no-controller panel. A non-null _card therefore means "the
        // card is showing", which is what both tests above rely on.
        _card = qobject_cast<ControllerTestCard*>(_content);
        _layout->addWidget(_content);
    }

    ControllerModule& _module;
    QColor _accent;
    QVBoxLayout* _layout = nullptr;
    // QPointer turns null by itself when its widget is destroyed, so follow() can't act on a
    // content widget that has gone.
    QPointer<QWidget> _content;
    QPointer<ControllerTestCard> _card;
};
}  // namespace

// --- ButtonChip ---

ButtonChip::ButtonChip(QString label, QColor color, QWidget* parent)
    : LivePaintWidget(parent), _label(std::move(label)), _color(color) {
    setObjectName(QStringLiteral("btnChip"));
    // The fade drives _look between 0 (released) and 1 (pressed); each step stores the value and
    // asks for a repaint.
    _fade.setDuration(60);
    connect(&_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        _look = value.toDouble();
        update();
    });
    // sizeHint() measures _label, which the initialiser list has already set. The label isn't
    // measured again later.
    setFixedSize(sizeHint());
}

// Measured in the bold face used while pressed, so that the label has room in both weights. A
// 10-pixel label gives 30 and is raised to the minimum of 34; a 40-pixel label gives 60.
QSize ButtonChip::sizeHint() const {
    const QFontMetrics metrics(uiFont(11.5, QFont::Bold));
    return {std::max(34, metrics.horizontalAdvance(_label) + 20), 26};
}

// Starts the fade from the look now on screen and not from 0 or 1. A button released when _look
// has reached 0.4 fades from 0.4 back to 0, without a jump.
void ButtonChip::setPressed(bool pressed) {
    if (pressed == _pressed) return;
    _pressed = pressed;
    _fade.stop();
    _fade.setStartValue(_look);
    _fade.setEndValue(pressed ? 1.0 : 0.0);
    _fade.start();
}

void ButtonChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    // Linear mix of each channel, alpha included, by _look. At 0.5 the fill's alpha lies halfway
    // between 0.04 and 0.18, at 0.11.
    const auto blend = [this](const QColor& off, const QColor& on) {
        return QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * _look,
                                off.greenF() + (on.greenF() - off.greenF()) * _look,
                                off.blueF() + (on.blueF() - off.blueF()) * _look,
                                off.alphaF() + (on.alphaF() - off.alphaF()) * _look);
    };
    painter.setPen(QPen(blend(palette::white(0.08), withAlphaSet(_color, 0.26)), 1));
    painter.setBrush(blend(palette::white(0.04), withAlphaSet(_color, 0.18)));
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    // The weight follows _pressed and switches at once, while the colours follow _look and fade.
    painter.setFont(uiFont(11.5, _pressed ? QFont::Bold : QFont::Medium));
    painter.setPen(blend(palette::white(0.35), _color));
    painter.drawText(rect(), Qt::AlignCenter, _label);
}

ButtonChip* _btnChip(const QString& label, bool pressed, const QColor& color) {
    auto* chip = new ButtonChip(label, color);
    // Goes through setPressed, so a chip created for a held button runs the same fade as a later
    // press.
    chip->setPressed(pressed);
    return chip;
}

// --- AxisReadout ---

AxisReadout::AxisReadout(QString label, int raw, int centre, QWidget* parent)
    : LivePaintWidget(parent), _label(std::move(label)), _raw(raw), _centre(centre) {
    setObjectName(QStringLiteral("rawAxis") + _label);
    // A minimum and not a fixed size, since the card gives the four readouts equal stretch across
    // their row.
    setMinimumSize(sizeHint());
}

// Takes the centre along with the raw value because the difference depends on both; a change in
// either one repaints.
void AxisReadout::setValues(int raw, int centre) {
    if (raw == _raw && centre == _centre) return;
    _raw = raw;
    _centre = centre;
    update();
}

QString AxisReadout::differenceText() const {
    // With a centre of 128, a raw value of 131 reads "+3", 120 reads "-8" and 128 itself reads
    // "+0". The plus is added by hand because QString::number writes a sign only for negatives.
    const int d = _raw - _centre;
    return d >= 0 ? QStringLiteral("+%1").arg(d) : QString::number(d);
}

void AxisReadout::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter);
    const QRectF area = rect();
    painter.setFont(uiFont(10, QFont::Bold));
    painter.setPen(palette::white(0.35));
    painter.drawText(QRectF(0, 0, area.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, _label);
    painter.setFont(uiFont(14, QFont::Bold));
    painter.setPen(palette::kText);
    painter.drawText(QRectF(0, 14, area.width(), 18), Qt::AlignHCenter | Qt::AlignVCenter,
                     QString::number(_raw));
    painter.setFont(uiFont(10.5, QFont::DemiBold));
    painter.setPen(differenceHighlighted() ? kAxisHighlight : palette::white(0.3));
    painter.drawText(QRectF(0, 32, area.width(), 14), Qt::AlignHCenter | Qt::AlignVCenter, differenceText());
}

AxisReadout* _rawAxisRow(const QString& label, int raw, int centre) {
    return new AxisReadout(label, raw, centre);
}

// --- TriggerBar ---

TriggerBar::TriggerBar(QString label, QColor color, int value, QWidget* parent)
    : LivePaintWidget(parent), _label(std::move(label)), _color(color), _value(value) {
    setObjectName(QStringLiteral("triggerBar") + _label);
    setFixedSize(sizeHint());
    // Sets the fill straight to the first value, so a new bar doesn't glide up from empty.
    _shown = fraction();
    _glide.setDuration(40);
    connect(&_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant& shown) {
        _shown = shown.toDouble();
        update();
    });
}

void TriggerBar::setValue(int value) {
    if (value == _value) return;
    _value = value;
    // The fill glides to the new travel over 40 ms; the label and the percentage change at once.
    _glide.stop();
    // Starting from _shown lets a value that arrives during a glide carry on from the height on
    // screen.
    _glide.setStartValue(_shown);
    _glide.setEndValue(fraction());
    _glide.start();
    // The label's look and the percentage come from _value, not from the animation, so they need a
    // repaint of their own.
    update();
}

QString TriggerBar::percentText() const {
    // Rounds to the nearest whole percent: a fraction of 0.496 reads "50%". It uses the true
    // value, so the number may run ahead of the gliding fill.
    return QString::number(int(std::lround(fraction() * 100))) + QLatin1Char('%');
}

void TriggerBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGround(painter);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    painter.setFont(uiFont(11, active() ? QFont::Bold : QFont::Normal));
    painter.setPen(active() ? _color : palette::white(0.35));
    painter.drawText(QRectF(0, 0, w, 16), Qt::AlignCenter, _label);
    // The bar is 20 wide, centred, and runs from y 20 to y 100, between the label above and the
    // percentage from y 104.
    const QRectF bar((w - 20) / 2, 20, 20, 80);
    painter.setPen(QPen(palette::white(0.08), 1));
    painter.setBrush(palette::white(0.05));
    painter.drawRoundedRect(bar, 10, 10);
    const double filled = bar.height() * _shown;
    // The fill grows upwards from the bottom edge. With _shown at 0.5 it is 40 high with radius
    // 10; at 0.1 it is 8 high and the radius drops to 4, half the height. At 0 no pill is drawn.
    if (filled > 0) {
        // Inside the bar's rounding: a pill of the filled height (no clip path, which costs a mask).
        const double radius = std::min(10.0, filled / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(active() ? _color : withAlphaSet(_color, 0.3));
        painter.drawRoundedRect(QRectF(bar.left(), bar.bottom() - filled, bar.width(), filled), radius,
                                radius);
    }
    painter.setFont(uiFont(10.5, QFont::DemiBold));
    painter.setPen(active() ? _color : palette::white(0.2));
    painter.drawText(QRectF(0, 104, w, 18), Qt::AlignCenter, percentText());
}

TriggerBar* _miniTriggerBar(int value, const QString& label, const QColor& color) {
    return new TriggerBar(label, color, value);
}

// --- Groups and the card ---

QWidget* _btnGroup(const QList<ButtonChip*>& chips, const QString& title) {
    // The row is created without a parent and takes over the chips through the flow layout, in the
    // order of the list.
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("btnGroup"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* titleLabel = makeLabel(title, 11, palette::white(0.4), QFont::DemiBold);
    // The same title width in every group lines up the chips of the Face, Épaules and Système
    // rows.
    titleLabel->setFixedWidth(56);
    layout->addWidget(titleLabel, 0, Qt::AlignTop);
    auto* chipBox = new QWidget;
    // The flow layout lets chips wrap inside their box, and the title stays level with the first
    // line through its top alignment.
    auto* flow = new boostview::FlowLayout(chipBox, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    for (ButtonChip* chip : chips) flow->addWidget(chip);
    layout->addWidget(chipBox, 1);
    return row;
}

ControllerTestCard::ControllerTestCard(ControllerModule& module, const QColor& accent,
                                       const ControllerState& state, QWidget* parent)
    : QWidget(parent), _accent(accent) {
    setObjectName(QStringLiteral("manetteTestCard"));
    // The link's controller info decides the type when there is one; the state's own type is the
    // fallback.
    const ControllerType connected =
        module.link().controllerInfo() ? module.link().controllerInfo()->type : state.type;
    // The order LX, LY, RX, RY is fixed: the mock-up, both sticks, the axis row and setState all
    // index _centres by it.
    _centres = {centreByte(module._calibCenterLX), centreByte(module._calibCenterLY),
                centreByte(module._calibCenterRX), centreByte(module._calibCenterRY)};

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    _mockup = new ControllerMockupWidget(module.sessionSvgCache(), state, connected, 260, _centres[0],
                                         _centres[1], _centres[2], _centres[3]);
    column->addWidget(_mockup, 0, Qt::AlignHCenter);
    column->addWidget(manetteTestDivider());

    _leftStick = new StickVisualizerWidget({.rawX = state.lx,
                                            .rawY = state.ly,
                                            .color = accent,
                                            .centreX = _centres[0],
                                            .centreY = _centres[1],
                                            .size = 110,
                                            .reach = module._stickRangeL});
    _leftStick->setObjectName(QStringLiteral("stickLeft"));
    _rightStick = new StickVisualizerWidget({.rawX = state.rx,
                                             .rawY = state.ry,
                                             .color = accent,
                                             .centreX = _centres[2],
                                             .centreY = _centres[3],
                                             .size = 110,
                                             .reach = module._stickRangeR});
    _rightStick->setObjectName(QStringLiteral("stickRight"));
    auto* l3 = new StickClickIndicator(QStringLiteral("L3"), accent);
    auto* r3 = new StickClickIndicator(QStringLiteral("R3"), accent);
    _l2 = _miniTriggerBar(state.l2, QStringLiteral("L2"), accent);
    _r2 = _miniTriggerBar(state.r2, QStringLiteral("R2"), accent);

    auto* middle = new QWidget;
    auto* middleColumn = new QVBoxLayout(middle);
    middleColumn->setContentsMargins(0, 0, 0, 0);
    middleColumn->setSpacing(10);
    auto* triggers = new QHBoxLayout;
    triggers->setSpacing(16);
    triggers->addWidget(_l2);
    triggers->addWidget(_r2);
    middleColumn->addLayout(triggers);
    auto* bumpers = new QHBoxLayout;
    bumpers->setSpacing(8);
    // These bumper chips sit under the triggers in the accent colour, in addition to the L1 and R1
    // chips of the button list. They join _live for updates but not _chips, so chip("L1") finds
    // the one in the list.
    auto* l1 = _btnChip(QStringLiteral("L1"), state.isL1(), accent);
    auto* r1 = _btnChip(QStringLiteral("R1"), state.isR1(), accent);
    l1->setObjectName(QStringLiteral("bumperL1"));
    r1->setObjectName(QStringLiteral("bumperR1"));
    bumpers->addWidget(l1);
    bumpers->addWidget(r1);
    middleColumn->addLayout(bumpers);
    _live << LiveChip{l1, [](const ControllerState& s) { return s.isL1(); }}
          << LiveChip{r1, [](const ControllerState& s) { return s.isR1(); }};

    auto* sticks = new QHBoxLayout;
    sticks->addStretch(1);
    sticks->addWidget(manetteStickColumn(_leftStick, QStringLiteral("Stick G"), l3));
    sticks->addStretch(1);
    sticks->addWidget(middle, 0, Qt::AlignTop);
    sticks->addStretch(1);
    sticks->addWidget(manetteStickColumn(_rightStick, QStringLiteral("Stick D"), r3));
    sticks->addStretch(1);
    column->addLayout(sticks);

    auto* axesBox = new QFrame;
    axesBox->setObjectName(QStringLiteral("manetteAxes"));
    axesBox->setStyleSheet(QStringLiteral("QFrame#manetteAxes { background: %1; border-radius: 10px; }")
                               .arg(cssColor(palette::white(0.03))));
    auto* axesRow = new QHBoxLayout(axesBox);
    axesRow->setContentsMargins(8, 8, 8, 8);
    // Must keep the same order as names and _centres, since one index picks from all three.
    const int raws[] = {state.lx, state.ly, state.rx, state.ry};
    const char* names[] = {"LX", "LY", "RX", "RY"};
    for (int i = 0; i < 4; ++i) {
        _axes << _rawAxisRow(QString::fromLatin1(names[i]), raws[i], _centres[i]);
        axesRow->addWidget(_axes.last(), 1);
    }
    column->addWidget(axesBox);

    auto* section = new QHBoxLayout;
    section->setSpacing(8);
    section->addWidget(makeLabel(QStringLiteral("BOUTONS"), 10.5, palette::white(0.4), QFont::Bold));
    section->addWidget(manetteTestDivider(), 1);
    column->addLayout(section);

    using Lit = bool (*)(const ControllerState&);
    // Creates a chip lit for the first state and records it twice: in _chips for lookup by label
    // and in _live for updates. Lit is a plain function pointer, so the predicates passed in can't
    // capture anything and must work from the state alone.
    const auto chipOf = [this](const QString& label, const QColor& color, Lit lit, const ControllerState& s) {
        ButtonChip* chip = _btnChip(label, lit(s), color);
        chip->setObjectName(QStringLiteral("btnChip_") + label);
        _chips << chip;
        _live << LiveChip{chip, lit};
        return chip;
    };
    column->addWidget(_btnGroup({chipOf(
                                     QStringLiteral("△"), kChipFaceTriangle,
                                     [](const ControllerState& s) { return s.isTriangle(); }, state),
                                 chipOf(
                                     QStringLiteral("○"), kChipFaceCircle,
                                     [](const ControllerState& s) { return s.isCircle(); }, state),
                                 chipOf(
                                     QStringLiteral("✕"), kChipFaceCross,
                                     [](const ControllerState& s) { return s.isCross(); }, state),
                                 chipOf(
                                     QStringLiteral("□"), kChipFaceSquare,
                                     [](const ControllerState& s) { return s.isSquare(); }, state)},
                                QStringLiteral("Face")));
    // L2 and R2 are lit by travel and not by a button flag: a value of 1 already lights the chip,
    // 0 leaves it dark.
    column->addWidget(_btnGroup(
        {chipOf(
             QStringLiteral("L1"), kChipShoulder, [](const ControllerState& s) { return s.isL1(); }, state),
         chipOf(
             QStringLiteral("R1"), kChipShoulder, [](const ControllerState& s) { return s.isR1(); }, state),
         chipOf(
             QStringLiteral("L2"), kChipShoulder, [](const ControllerState& s) { return s.l2 > 0; }, state),
         chipOf(
             QStringLiteral("R2"), kChipShoulder, [](const ControllerState& s) { return s.r2 > 0; }, state),
         chipOf(
             QStringLiteral("L3"), kChipSystem, [](const ControllerState& s) { return s.isL3(); }, state),
         chipOf(
             QStringLiteral("R3"), kChipSystem, [](const ControllerState& s) { return s.isR3(); }, state)},
        QStringLiteral("Épaules")));
    // Decided once for this card: a ds4 gets "Share" and no Mute chip, any other type gets "Créer"
    // and "Mute". Both names light on the same isShare() flag.
    const bool dualShock = connected == ControllerType::ds4;
    // The D-pad has one chip for all directions: it is dark when dpad is 8 and lit for every other
    // value, 0 included.
    QList<ButtonChip*> system = {
        chipOf(
            QStringLiteral("D-pad"), kChipSystem, [](const ControllerState& s) { return s.dpad != 8; },
            state),
        chipOf(
            dualShock ? QStringLiteral("Share") : QStringLiteral("Créer"), kChipSystem,
            [](const ControllerState& s) { return s.isShare(); }, state),
        chipOf(
            QStringLiteral("Options"), kChipSystem, [](const ControllerState& s) { return s.isOptions(); },
            state),
        chipOf(
            QStringLiteral("PS"), kChipPs, [](const ControllerState& s) { return s.isPs(); }, state),
        chipOf(
            QStringLiteral("Touchpad"), kChipPs, [](const ControllerState& s) { return s.isTouchpadClick(); },
            state)};
    if (!dualShock)
        system << chipOf(
            QStringLiteral("Mute"), kChipSystem, [](const ControllerState& s) { return s.isMute(); }, state);
    column->addWidget(_btnGroup(system, QStringLiteral("Système")));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        boostview::_card({.child = body,
                          .color = accent,
                          .icon = namedIcon(QStringLiteral("gamepad"), accent),
                          .subtitle = QStringLiteral("Position en temps réel · Appuyez L3 / R3 pour cliquer"),
                          .title = QStringLiteral("Sticks analogiques")}));
    // The two click indicators follow L3 and R3 like the chips.
    _l3Indicator = l3;
    // Both indicators must be stored before the setState call at the end of this constructor,
    // which uses them.
    _r3Indicator = r3;
    // Every live part lies on the card, the axes on their box over it.
    for (LivePaintWidget* part :
         std::initializer_list<LivePaintWidget*>{_mockup, _leftStick, _rightStick, l3, r3, _l2, _r2})
        part->setGround(palette::kCard);
    for (const LiveChip& live : _live) live.chip->setGround(palette::kCard);
    // Works out the opaque colour of the axes box, 3% white laid over the card colour: a channel
    // of 0.10 becomes 0.127. The 0.03 has to match the box's style sheet above, or the readouts
    // would stand out from their box.
    const QColor axesGround =
        QColor::fromRgbF(palette::kCard.redF() * 0.97 + 0.03, palette::kCard.greenF() * 0.97 + 0.03,
                         palette::kCard.blueF() * 0.97 + 0.03);
    for (AxisReadout* axis : _axes) axis->setGround(axesGround);
    // Runs last because it touches every live part. It gives the click indicators their first
    // state; the other parts were already built from the same one.
    setState(state);
}

// Expects a fully built card and leaves the layout alone. Calling it again with the same state is
// cheap for the chips, bars, readouts and indicators, which return early when nothing differs.
void ControllerTestCard::setState(const ControllerState& state) {
    _mockup->setState(state);
    _leftStick->setAxes(state.lx, state.ly);
    _rightStick->setAxes(state.rx, state.ry);
    _l2->setValue(state.l2);
    _r2->setValue(state.r2);
    const int raws[] = {state.lx, state.ly, state.rx, state.ry};
    for (int i = 0; i < _axes.size(); ++i) _axes[i]->setValues(raws[i], _centres[i]);
    // Each chip carries its own predicate, so a new chip follows the state once it is added to
    // _live, with no change here.
    for (const LiveChip& live : _live) live.chip->setPressed(live.lit(state));
    // The casts rely on the constructor having stored StickClickIndicator objects in these two
    // fields; that class is local to this source file.
    static_cast<StickClickIndicator*>(_l3Indicator)->setClicked(state.isL3());
    static_cast<StickClickIndicator*>(_r3Indicator)->setClicked(state.isR3());
}

// Matches the exact label and returns null when there is none, as for "Mute" on a ds4 or "Share"
// on another type. The card keeps ownership of the chip.
ButtonChip* ControllerTestCard::chip(const QString& label) const {
    for (ButtonChip* chip : _chips)
        if (chip->label() == label) return chip;
    return nullptr;
}

QWidget* _manetteTestBody(ControllerModule& module, const QColor& accent,
                          const std::optional<ControllerState>& state) {
    // Tests the service as well as the state, so a direct caller gets the panel too when either is
    // missing. The optional is dereferenced only after this check.
    if (!module.link().hidService() || !state) return _manetteNoController(module, accent);
    return new ControllerTestCard(module, accent, *state);
}

QWidget* _manetteTest(ControllerModule& module, const QColor& accent) {
    // Returns the following view and not a bare body, so the sub-tab keeps up with the link
    // without being rebuilt. The caller has to give it a parent or delete it.
    return new ControllerTestView(module, accent);
}

}  // namespace vantrel::boosttabs

#include "moc_controller_test_view.cpp"
