/*
 * Builds the calibration cards and redraws them from the state of ControllerCalibration, which the
 * views read and never store. ManetteReglagesView::refresh() throws its body away and builds a new
 * one each time: it reads the flags, makes the result or progress views, and hands them with the
 * actions to _calibCard, which takes them over. A click runs an action from calibAction, the
 * calibration changes its state and emits changed(), and that leads back to refresh().
 * CalibCardLayout then spreads the finished cards over rows, with the breakpoints and sizes taken
 * from the calibration arithmetic.
 */
#include "app/screens/boost/tabs/controller/controller_calib_view.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/widgets/action_button.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/spinner.h"
#include "app/widgets/view_parts.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vantrel::boosttabs {

namespace {

constexpr QColor kGuidedAccent{0x8E, 0xA0, 0xB3};
constexpr QColor kQuickAccent{0x8A, 0xA3, 0x9B};
constexpr QColor kRangeAccent{0xB6, 0xA4, 0x6F};
// Tones of a centre offset: this one while it is below kDriftTolerance, the amber one from that
// value on.
constexpr QColor kCalibGood{0x4A, 0xDE, 0x80};
constexpr QColor kCalibAmber{0xFB, 0xBF, 0x24};

// Places the cards in rows of 3, 2 or 1 after the width, each card the same width and 232 high.
class CalibCardLayout final : public QLayout {
public:
    // The margins are zero because heightForWidth() and setGeometry() leave margins out of their
    // sums.
    explicit CalibCardLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // A QLayout owns its items, so they are deleted here; takeAt(0) returns null once the list is
    // empty, which ends the loop. The widgets themselves belong to their parent widget.
    ~CalibCardLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { _items.append(item); }
    int count() const override { return int(_items.size()); }
    // QList::value() gives null for an index out of range, which is how Qt recognises the end when
    // it walks a layout's items.
    QLayoutItem* itemAt(int index) const override { return _items.value(index); }
    // Null for an index out of range, as QLayout demands; otherwise the item leaves the list and
    // the caller owns it.
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < _items.size() ? _items.takeAt(index) : nullptr;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    // Rounds the number of rows up. Three cards at width 700 stand two per row: (3 + 2 - 1) / 2 =
    // 2 rows, so 2 × 232 + 12 = 476. With no cards there are 0 rows, and the max() keeps the gap
    // term from going negative.
    int heightForWidth(int width) const override {
        const int rows = (count() + calibCardsPerRow(width) - 1) / calibCardsPerRow(width);
        return rows * kCalibCardHeight + std::max(0, rows - 1) * kCalibCardGap;
    }
    // Both hints take their height from heightForWidth(): three cards need 232 at width 920 (one
    // row) and 3 × 232 + 2 × 12 = 720 at width 240 (one column).
    QSize sizeHint() const override { return {920, heightForWidth(920)}; }
    QSize minimumSize() const override { return {240, heightForWidth(240)}; }
    // Fills row by row from the index alone. At two per row, card 2 gets row 1 and column 0, so it
    // starts at the left edge, 232 + 12 = 244 below the top. The breakpoints must be those of
    // heightForWidth(), or the rows would not fit the height asked for.
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        const int perRow = calibCardsPerRow(rect.width());
        const int cardWidth = calibCardWidth(rect.width());
        for (int i = 0; i < count(); ++i) {
            const int row = i / perRow;
            const int column = i % perRow;
            _items[i]->setGeometry(QRect(rect.x() + column * (cardWidth + kCalibCardGap),
                                         rect.y() + row * (kCalibCardHeight + kCalibCardGap), cardWidth,
                                         kCalibCardHeight));
        }
    }

private:
    QList<QLayoutItem*> _items;
};

// A square with the icon in its middle: the icon has the full colour, the ground the same colour
// at 14 % opacity.
QWidget* iconTile(const QString& icon, const QColor& color, int size, int iconSize, double radius,
                  QWidget* parent) {
    auto* tile = new QFrame(parent);
    tile->setFixedSize(size, size);
    tile->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: %2px; }")
                            .arg(cssColor(withAlphaSet(color, 0.14)))
                            .arg(radius));
    auto* layout = new QHBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(namedIconLabel(icon, color, iconSize, tile), 0, Qt::AlignCenter);
    return tile;
}

}  // namespace

// The pointer is tested when the click comes, not when the card is built, so a card may outlive
// the calibration. The operation is a member pointer, which lets one helper serve the starts and
// the resets alike.
std::function<void()> calibAction(ControllerCalibration& calibration,
                                  void (ControllerCalibration::*operation)()) {
    QPointer<ControllerCalibration> target(&calibration);
    return [target, operation] {
        if (target) (target.data()->*operation)();
    };
}

QString signedPercentText(double value, int decimals) {
    QString text = fixedDecimals(value * 100.0, decimals);
    if (value < 0 && !text.startsWith(QLatin1Char('-'))) return QLatin1Char('-') + text;
    return text;
}

// Stacks header, description, optional result and button in one column. The args are only read,
// except that the widget in `result` changes its owner.
QWidget* _calibCard(const CalibCardArgs& a, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(a.objectName);
    card->setProperty("calibrated", a.calibrated);
    // A calibrated card is outlined in its accent at 26 % opacity, the others in a faint white.
    const QColor border = a.calibrated ? withAlphaSet(a.accent, 0.26) : palette::white(0.07);
    // The rule names the card's object name because style sheets also reach child widgets: a plain
    // QFrame rule would draw this border around the icon tile and the labels, as QLabel is a
    // QFrame too.
    card->setStyleSheet(
        QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 14px; }")
            .arg(a.objectName, cssColor(palette::kCard), cssColor(border)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(iconTile(a.icon, a.accent, 32, 18, 9, card));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(1);
    titles->addWidget(makeLabel(a.title, 13.5, palette::kText, QFont::Bold, card));
    titles->addWidget(makeLabel(a.subtitle, 11, a.accent, QFont::Normal, card));
    header->addLayout(titles, 1);
    // Needs both: a reset action without a stored correction would have nothing to remove.
    if (a.calibrated && a.reset) {
        auto* reset = new QPushButton(card);
        reset->setObjectName(QStringLiteral("calibCardReset"));
        reset->setFixedSize(28, 28);
        reset->setCursor(Qt::PointingHandCursor);
        reset->setToolTip(QStringLiteral("Réinitialiser"));
        reset->setIcon(namedIcon(QStringLiteral("trash"), palette::white(0.55)));
        reset->setIconSize(QSize(15, 15));
        reset->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; border-radius: 8px; }"
                           "QPushButton:hover { background: %2; }")
                .arg(cssColor(palette::white(0.04)), cssColor(palette::white(0.10))));
        // With the card as context, the connection ends with it. The action changes the
        // calibration, which makes refresh() replace this very card while the click is still being
        // handled.
        QObject::connect(reset, &QPushButton::clicked, card, a.reset);
        header->addWidget(reset, 0, Qt::AlignTop);
    }
    column->addLayout(header);

    auto* description = makeLabel(a.description, 11.5, palette::white(0.55), QFont::Normal, card);
    description->setObjectName(QStringLiteral("calibCardDescription"));
    description->setWordWrap(true);
    column->addWidget(description);
    // refresh() makes the result views without a parent; from here on the card owns them and
    // deletes them with itself.
    if (a.result) {
        a.result->setParent(card);
        column->addWidget(a.result);
    }
    // The cards all have the same height but texts and results of different length; the stretch
    // takes up the rest and keeps the buttons on one line at the bottom.
    column->addStretch(1);

    // Without a controller this text replaces whatever label the caller chose.
    auto* button = new ActionButton(a.connected ? a.buttonLabel : QStringLiteral("Non connecté"), a.accent,
                                    ActionButton::Look::Tonal, card);
    button->setObjectName(QStringLiteral("calibCardButton"));
    button->setGlyph(a.calibrated ? Glyph::Refresh : Glyph::Play);
    button->setBusy(a.busy, a.buttonLabel);
    // No action means disabled. refresh() leaves the action out when no controller is connected,
    // so the connection needs no test of its own here.
    button->setEnabled(bool(a.action) && !a.busy);
    button->setMinimumHeight(38);
    // An empty std::function must not be connected: calling one throws std::bad_function_call.
    if (a.action) QObject::connect(button, &QPushButton::clicked, card, a.action);
    column->addWidget(button);
    return card;
}

// Expects the offset as a length, so 0 or more. An offset of 0.033 shows 3.3 in the good tone;
// 0.05 itself is already amber, since the comparison is strict.
QWidget* _calibMiniRow(const QString& label, double offset, QWidget* parent) {
    auto* rowWidget = new QWidget(parent);
    rowWidget->setObjectName(QStringLiteral("calibMiniRow"));
    const QColor tone = offset < kDriftTolerance ? kCalibGood : kCalibAmber;
    rowWidget->setProperty("tone", tone);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 1, 0, 1);
    row->setSpacing(7);
    auto* dot = new QFrame(rowWidget);
    dot->setFixedSize(5, 5);
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(cssColor(tone)));
    row->addWidget(dot, 0, Qt::AlignVCenter);
    row->addWidget(makeLabel(label, 11.5, palette::white(0.7), QFont::Normal, rowWidget));
    row->addStretch(1);
    auto* value = makeLabel(QStringLiteral("offset ") + withUnit(fixedDecimals(offset * 100.0, 1), u"%"),
                            11.5, tone, QFont::DemiBold, rowWidget);
    value->setObjectName(QStringLiteral("calibMiniRowValue"));
    row->addWidget(value);
    return rowWidget;
}

// The figure has no decimals: a reach of 0.874 reads 87.
QWidget* _calibRangeBar(const QString& label, double reach, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("calibRangeBar"));
    auto* column = new QVBoxLayout(bar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(label, 11, palette::white(0.7), QFont::Normal, bar));
    row->addStretch(1);
    auto* value =
        makeLabel(withUnit(fixedDecimals(reach * 100.0, 0), u"%"), 11, palette::kText, QFont::DemiBold, bar);
    value->setObjectName(QStringLiteral("calibRangeBarValue"));
    row->addWidget(value);
    column->addLayout(row);
    // Only the bar is limited to 0..1; the figure above it shows the reach as it was passed.
    column->addWidget(new boostview::ThinBar(std::clamp(reach, 0.0, 1.0), kRangeAccent, 4, bar));
    return bar;
}

// Stands in the quick card in place of the result while a measurement runs. Progress is the share
// of samples taken, so it stays at 0 during the pause before sampling.
QWidget* _centerCalibProgressWidget(double progress, QWidget* parent) {
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("centerCalibProgress"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(namedIconLabel(QStringLiteral("center_focus"), kQuickAccent, 14, view));
    auto* text = makeLabel(QStringLiteral("Relâchez les deux sticks, mesure rapide..."), 11,
                           palette::white(0.7), QFont::Normal, view);
    text->setWordWrap(true);
    row->addWidget(text, 1);
    column->addLayout(row);
    column->addWidget(new boostview::ThinBar(std::clamp(progress, 0.0, 1.0), kQuickAccent, 5, view));
    return view;
}

QWidget* _calibCenterResult(const ControllerCalibration& calibration, QWidget* parent) {
    const ManetteReglages r = calibration.reglages();
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("calibCenterResult"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(
        _calibMiniRow(QStringLiteral("Stick droit"), stickOffset(r.calibCenterRX, r.calibCenterRY), view));
    column->addWidget(
        _calibMiniRow(QStringLiteral("Stick gauche"), stickOffset(r.calibCenterLX, r.calibCenterLY), view));
    return view;
}

// Both sticks appear even if only one was corrected: reaches of 0.9 and 1.0 read 90 and 100.
QWidget* _calibRangeResult(const ControllerCalibration& calibration, QWidget* parent) {
    const ManetteReglages r = calibration.reglages();
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("calibRangeResult"));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(_calibRangeBar(QStringLiteral("Stick droit"), r.stickRangeR, view), 1);
    row->addWidget(_calibRangeBar(QStringLiteral("Stick gauche"), r.stickRangeL, view), 1);
    return view;
}

// The calibration is kept by reference and read at each refresh(), so it must be alive whenever
// refresh() runs.
ManetteReglagesView::ManetteReglagesView(ControllerCalibration& calibration, QWidget* parent)
    : QWidget(parent), _calibration(calibration) {
    setObjectName(QStringLiteral("manetteReglages"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    connect(&calibration, &ControllerCalibration::changed, this, &ManetteReglagesView::refresh);
    // The first body is built here, as no change may come for a long time.
    refresh();
}

// Rebuilding everything means no label, button or result has to be kept in step with the state by
// hand. Widgets inside the body must therefore not be remembered across a refresh.
void ManetteReglagesView::refresh() {
    // Null on the first call, and also if the body was deleted elsewhere, because _body is a
    // QPointer.
    if (_body) {
        // Out of the tree at once (a click of its own may still be on the stack): deleted later.
        _body->hide();
        // Losing its parent also takes the old body out of _column, so the new one does not share
        // the space with it until the deletion.
        _body->setParent(nullptr);
        _body->deleteLater();
    }
    ControllerCalibration& c = _calibration;
    const bool connected = c.connected();
    // One flag for two cards: the guided and the quick calibration write the same four centre
    // values, so either marks both as calibrated.
    const bool center = c.centerCalibrated();
    const bool range = c.rangeCalibrated();
    const bool busy = c.centerRestBusy();
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("manetteReglagesBody"));
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* cards = new QWidget(body);
    cards->setObjectName(QStringLiteral("calibCards"));
    auto* grid = new CalibCardLayout(cards);

    grid->addWidget(_calibCard(
        {.objectName = QStringLiteral("calibCardGuided"),
         .buttonLabel = center ? QStringLiteral("Recalibrer") : QStringLiteral("Lancer"),
         .accent = kGuidedAccent,
         .connected = connected,
         .description =
             QStringLiteral("Assistant complet pour recalibrer le centre et les coins des sticks avec "
                            "des étapes guidées."),
         .calibrated = center,
         .icon = QStringLiteral("tune"),
         .action = connected ? calibAction(c, &ControllerCalibration::_cwStart) : nullptr,
         .reset = center ? calibAction(c, &ControllerCalibration::_cwReset) : nullptr,
         .result = center ? _calibCenterResult(c) : nullptr,
         .subtitle = QStringLiteral("Centre et diagonales"),
         .title = QStringLiteral("Calibration guidée")},
        cards));
    // A running measurement goes before an older result. The centre result is built a second time
    // for this card because a widget can have only one parent.
    QWidget* quickResult = busy     ? _centerCalibProgressWidget(c.centerRestProgress())
                           : center ? _calibCenterResult(c)
                                    : nullptr;
    // Its reset is the guided card's, as both clear the same centre. While busy the card has no
    // action, so a second measurement cannot be started from it.
    grid->addWidget(_calibCard(
        {.objectName = QStringLiteral("calibCardQuick"),
         .buttonLabel = busy     ? QStringLiteral("Mesure...")
                        : center ? QStringLiteral("Refaire rapide")
                                 : QStringLiteral("Calibrer vite"),
         .accent = kQuickAccent,
         .connected = connected,
         .description =
             QStringLiteral("Mesure rapide au repos pour corriger une dérive légère sans passer par "
                            "toutes les étapes."),
         .calibrated = center,
         .icon = QStringLiteral("center_focus"),
         .action = connected && !busy ? calibAction(c, &ControllerCalibration::_quickCenterCalib) : nullptr,
         .reset = center ? calibAction(c, &ControllerCalibration::_cwReset) : nullptr,
         .result = quickResult,
         .subtitle = QStringLiteral("Centre des sticks"),
         .title = QStringLiteral("Calibration rapide"),
         .busy = busy},
        cards));
    // A reach counts as calibrated only below 0.99: after a capture that yields 0.995 this card
    // still offers its first launch and shows no result.
    grid->addWidget(_calibCard(
        {.objectName = QStringLiteral("calibCardRange"),
         .buttonLabel = range ? QStringLiteral("Recalibrer") : QStringLiteral("Lancer la portée"),
         .accent = kRangeAccent,
         .connected = connected,
         .description =
             QStringLiteral("À utiliser si un stick n’atteint plus bien les bords. Vantrel adapte la "
                            "course détectée, mais une usure mécanique importante ne pourra pas être "
                            "corrigée à 100 %."),
         .calibrated = range,
         .icon = QStringLiteral("rotate_right"),
         .action = connected ? calibAction(c, &ControllerCalibration::_rwStart) : nullptr,
         .reset = range ? calibAction(c, &ControllerCalibration::_rwReset) : nullptr,
         .result = range ? _calibRangeResult(c) : nullptr,
         .subtitle = QStringLiteral("Rotation complète 360°"),
         .title = QStringLiteral("Calibration de portée")},
        cards));
    column->addWidget(cards);

    // The cards stay visible above the hint. Their start buttons are disabled, but a stored
    // correction can still be reset, since that only changes settings.
    if (!connected) {
        auto* hint = new QWidget(body);
        hint->setObjectName(QStringLiteral("calibConnectHint"));
        auto* row = new QHBoxLayout(hint);
        row->setContentsMargins(2, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(namedIconLabel(QStringLiteral("usb"), palette::white(0.4), 15, hint));
        row->addWidget(makeLabel(QStringLiteral("Connectez une manette pour activer la calibration."), 11.5,
                                 palette::white(0.45), QFont::Normal, hint));
        row->addStretch(1);
        column->addWidget(hint);
    }
    column->addStretch(1);
    _column->addWidget(body);
    _body = body;
}

}  // namespace vantrel::boosttabs
