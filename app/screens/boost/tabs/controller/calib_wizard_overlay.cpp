#include "app/screens/boost/tabs/controller/calib_wizard_overlay.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/controller/controller_calib_view.h"
#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "app/screens/boost/tabs/controller/range_wizard_view.h"
#include "app/widgets/action_button.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"
#include "app/widgets/view_parts.h"

#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vantrel::boosttabs {

namespace {

constexpr QColor kCenterWizardAccent{0x8E, 0xA0, 0xB3};
constexpr QColor kWizardPanel{0x13, 0x14, 0x19};

struct CwStepText {
    const char* symbol;
    const char* instruction;
    const char* label;
};

const CwStepText kCwSteps[6] = {
    {"⊙", "Cliquez sur préparer, puis laissez les sticks au repos.", "Repos"},
    {"↗", "Cliquez sur préparer, puis poussez les deux sticks en HAUT-DROITE.", "Haut D"},
    {"↖", "Cliquez sur préparer, puis poussez les deux sticks en HAUT-GAUCHE.", "Haut G"},
    {"↙", "Cliquez sur préparer, puis poussez les deux sticks en BAS-GAUCHE.", "Bas G"},
    {"↘", "Cliquez sur préparer, puis poussez les deux sticks en BAS-DROITE.", "Bas D"},
    {"⊙", "Cliquez sur préparer, puis relâchez les sticks au centre.", "Retour"},
};

}  // namespace

// --- Shared parts ---------------------------------------------------------------------------------

namespace wizardparts {

namespace {

// Asks for its content's whole height, so the panel grows with the step up to its limit and scrolls
// only beyond it.
class FittingScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content) return QScrollArea::sizeHint();
        // The panel's inner width (500 less its margins), known before any layout ran.
        const int contentWidth = 452;
        const int height = content->hasHeightForWidth() ? content->heightForWidth(contentWidth)
                                                        : content->sizeHint().height();
        return {contentWidth, height + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override { return {120, 120}; }
};

}  // namespace

QWidget* scrolled(QWidget* content, QWidget* parent) {
    auto* area = new FittingScrollArea(parent);
    boostview::setUpTabScroll(area, QStringLiteral("wizardScroll"), QStringLiteral("wizardScrollViewport"),
                              content->objectName());
    area->setWidgetResizable(true);
    area->setWidget(content);
    area->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return area;
}

QWidget* textButton(const QString& objectName, const QString& label, std::function<void()> action,
                    QWidget* parent) {
    auto* button = new QPushButton(label, parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(40);
    button->setFont(uiFont(12.5, QFont::DemiBold));
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: transparent; border: none; "
                                         "border-radius: 10px; padding: 0 14px; }"
                                         "QPushButton:hover { background: %2; }")
                              .arg(cssColor(palette::white(0.54)), cssColor(palette::white(0.06))));
    QObject::connect(button, &QPushButton::clicked, button, std::move(action));
    return button;
}

QWidget* filledButton(const QString& objectName, const QString& label, const QColor& color,
                      std::function<void()> action, QWidget* parent, bool enabled) {
    auto* button = new ActionButton(label, color, ActionButton::Look::Filled, parent);
    button->setObjectName(objectName);
    button->setMinimumHeight(40);
    button->setEnabled(enabled);
    QObject::connect(button, &QPushButton::clicked, button, std::move(action));
    return button;
}

QWidget* stepLine(const QColor& color, int top, QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, top, 0, 0);
    auto* line = new QFrame(holder);
    line->setObjectName(QStringLiteral("wizardStepLine"));
    line->setFixedHeight(2);
    line->setMinimumWidth(10);
    line->setStyleSheet(QStringLiteral("background: %1; border-radius: 1px;").arg(cssColor(color)));
    column->addWidget(line);
    column->addStretch(1);
    return holder;
}

QWidget* doneTitle(const QString& text, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 6, 0, 4);
    column->setSpacing(8);
    auto* check = new QLabel(view);
    check->setPixmap(glyphPixmap(Glyph::CheckCircle, 46, kWizardGood, view->devicePixelRatioF()));
    column->addWidget(check, 0, Qt::AlignHCenter);
    auto* title = makeLabel(text, 17, kWizardGood, QFont::Bold, view);
    title->setObjectName(QStringLiteral("wizardDoneTitle"));
    column->addWidget(title, 0, Qt::AlignHCenter);
    return view;
}

}  // namespace wizardparts

QWidget* _overlayHeader(const QString& title, const QString& icon, const QColor& color,
                        std::function<void()> onClose, QWidget* parent) {
    auto* header = new QWidget(parent);
    header->setObjectName(QStringLiteral("wizardHeader"));
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* iconCircle = new QFrame(header);
    iconCircle->setFixedSize(34, 34);
    iconCircle->setStyleSheet(QStringLiteral("QFrame { background: %1; border-radius: 17px; }")
                                  .arg(cssColor(withAlphaSet(color, 0.15))));
    auto* iconRow = new QHBoxLayout(iconCircle);
    iconRow->setContentsMargins(0, 0, 0, 0);
    iconRow->addWidget(namedIconLabel(icon, color, 18, iconCircle), 0, Qt::AlignCenter);
    row->addWidget(iconCircle);
    auto* titleLabel = makeLabel(title, 15, palette::kText, QFont::Bold, header);
    titleLabel->setObjectName(QStringLiteral("wizardTitle"));
    row->addWidget(titleLabel, 1);
    auto* close = new QPushButton(header);
    close->setObjectName(QStringLiteral("wizardCloseButton"));
    close->setFixedSize(30, 30);
    close->setCursor(Qt::PointingHandCursor);
    close->setToolTip(QStringLiteral("Fermer"));
    close->setIcon(namedIcon(QStringLiteral("close"), palette::white(0.7)));
    close->setIconSize(QSize(14, 14));
    close->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 15px; }"
                                        "QPushButton:hover { background: %2; }")
                             .arg(cssColor(palette::white(0.06)), cssColor(palette::white(0.12))));
    QObject::connect(close, &QPushButton::clicked, close, std::move(onClose));
    row->addWidget(close);
    column->addLayout(row);
    auto* line = new QFrame(header);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(palette::white(0.06))));
    column->addWidget(line);
    return header;
}

// --- Guided centre wizard -------------------------------------------------------------------------

QWidget* _cwStepDot(const ControllerCalibration& calibration, int index, QWidget* parent) {
    const QColor accent = kCenterWizardAccent;
    const QColor good = wizardparts::kWizardGood;
    const bool captured = calibration.cwCaptured(index);
    const bool current = calibration.cwStep() == index + 1;
    auto* view = new QWidget(parent);
    view->setObjectName(QStringLiteral("cwStepDot"));
    view->setProperty("state", captured ? "captured" : current ? "current" : "pending");
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    auto* dot = makeLabel(captured ? QStringLiteral("✓") : QString::number(index + 1), 11,
                          captured  ? good
                          : current ? accent
                                    : palette::white(0.18),
                          current ? QFont::ExtraBold : QFont::Bold, view);
    dot->setFixedSize(26, 26);
    dot->setAlignment(Qt::AlignCenter);
    const QString border = captured  ? QStringLiteral("1px solid %1").arg(cssColor(good))
                           : current ? QStringLiteral("2px solid %1").arg(cssColor(accent))
                                     : QStringLiteral("1px solid %1").arg(cssColor(palette::white(0.18)));
    const QColor fill = captured  ? withAlphaSet(good, 0.10)
                        : current ? withAlphaSet(accent, 0.12)
                                  : Qt::transparent;
    dot->setStyleSheet(dot->styleSheet() +
                       QStringLiteral(" QLabel { border: %1; border-radius: 13px; background: %2; }")
                           .arg(border, cssColor(fill)));
    column->addWidget(dot, 0, Qt::AlignHCenter);
    auto* label = makeLabel(QString::fromUtf8(kCwSteps[index].label), 9.5,
                            captured  ? withAlphaSet(good, 0.75)
                            : current ? withAlphaSet(accent, 0.9)
                                      : palette::white(0.2),
                            current ? QFont::Bold : QFont::Normal, view);
    column->addWidget(label, 0, Qt::AlignHCenter);
    return view;
}

QWidget* _cwStepBar(const ControllerCalibration& calibration, QWidget* parent) {
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("cwStepBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (int i = 0; i < ControllerCalibration::kCwSteps; ++i) {
        if (i > 0) {
            const QColor tone = calibration.cwCaptured(i - 1) ? withAlphaSet(wizardparts::kWizardGood, 0.4)
                                                              : palette::white(0.07);
            row->addWidget(wizardparts::stepLine(tone, 12, bar), 1);
        }
        row->addWidget(_cwStepDot(calibration, i, bar));
    }
    return bar;
}

QWidget* _cwDriftRow(const QString& label, double x, double y, QWidget* parent) {
    const double d = stickOffset(x, y);
    const bool ok = d < kDriftTolerance;
    const QColor tone = ok ? wizardparts::kWizardGood : wizardparts::kWizardAmber;
    auto* view = new QFrame(parent);
    view->setObjectName(QStringLiteral("cwDriftRow"));
    view->setStyleSheet(QStringLiteral("QFrame#cwDriftRow { background: %1; border-radius: 10px; }")
                            .arg(cssColor(palette::white(0.03))));
    auto* row = new QHBoxLayout(view);
    row->setContentsMargins(14, 10, 14, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makeLabel(label, 12.5, palette::kText, QFont::Bold, view));
    auto* figures =
        makeLabel(QStringLiteral("X : %1  ·  Y : %2")
                      .arg(withUnit(signedPercentText(x, 1), u"%"), withUnit(signedPercentText(y, 1), u"%")),
                  11, palette::white(0.35), QFont::Normal, view);
    figures->setObjectName(QStringLiteral("cwDriftFigures"));
    texts->addWidget(figures);
    row->addLayout(texts, 1);
    auto* badge = makeLabel(ok ? QStringLiteral("✓ OK") : withUnit(fixedDecimals(d * 100.0, 1), u"%"), 11,
                            tone, QFont::Bold, view);
    badge->setObjectName(QStringLiteral("cwDriftBadge"));
    badge->setProperty("tone", tone);
    badge->setStyleSheet(badge->styleSheet() +
                         QStringLiteral(" QLabel { background: %1; border-radius: 8px; padding: 3px 9px; }")
                             .arg(cssColor(withAlphaSet(tone, 0.10))));
    row->addWidget(badge, 0, Qt::AlignVCenter);
    return view;
}

QWidget* _cwStepContent(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                        QWidget* parent) {
    const QColor accent = kCenterWizardAccent;
    const int s = calibration.cwStep();
    const int i = std::clamp(s - 1, 0, 5);
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("cwStepContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);

    auto* badgeRow = new QHBoxLayout;
    badgeRow->setSpacing(12);
    auto* badge = makeLabel(QStringLiteral("Étape %1 / 6").arg(s), 11, accent, QFont::Bold, content);
    badge->setObjectName(QStringLiteral("cwStepBadge"));
    badge->setStyleSheet(badge->styleSheet() +
                         QStringLiteral(" QLabel { background: %1; border-radius: 8px; padding: 3px 10px; }")
                             .arg(cssColor(withAlphaSet(accent, 0.14))));
    badgeRow->addWidget(badge);
    badgeRow->addWidget(makeLabel(QString::fromUtf8(kCwSteps[i].symbol), 26, accent, QFont::Bold, content));
    badgeRow->addStretch(1);
    column->addLayout(badgeRow);

    auto* instruction =
        makeLabel(QString::fromUtf8(kCwSteps[i].instruction), 14, palette::kText, QFont::Normal, content);
    instruction->setObjectName(QStringLiteral("cwInstruction"));
    instruction->setWordWrap(true);
    column->addWidget(instruction);
    column->addWidget(boostview::_infoBanner(
        namedIcon(QStringLiteral("touch"), accent),
        QStringLiteral("Cliquez d’abord sur préparer, puis placez les sticks pendant le compte à rebours. La "
                       "capture part toute seule, sans cliquer en tenant les sticks."),
        accent, content));

    const ControllerState shown = state.value_or(ControllerState{});
    auto* sticks = new QHBoxLayout;
    sticks->addStretch(1);
    auto* left = new StickVisualizerWidget({.rawX = shown.lx,
                                            .rawY = shown.ly,
                                            .color = accent,
                                            .size = 100,
                                            .caption = QStringLiteral("Gauche")},
                                           content);
    left->setProperty("stick", "left");
    sticks->addWidget(left);
    sticks->addSpacing(36);
    auto* right = new StickVisualizerWidget({.rawX = shown.rx,
                                             .rawY = shown.ry,
                                             .color = accent,
                                             .size = 100,
                                             .caption = QStringLiteral("Droit")},
                                            content);
    right->setProperty("stick", "right");
    sticks->addWidget(right);
    sticks->addStretch(1);
    column->addLayout(sticks);

    if (calibration.cwCountingDown()) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* count =
            makeLabel(QString::number(calibration.cwCountdown()), 20, accent, QFont::ExtraBold, content);
        count->setObjectName(QStringLiteral("cwCountdown"));
        count->setFixedSize(42, 42);
        count->setAlignment(Qt::AlignCenter);
        count->setStyleSheet(
            count->styleSheet() +
            QStringLiteral(" QLabel { border: 2px solid %1; border-radius: 21px; background: %2; }")
                .arg(cssColor(accent), cssColor(withAlphaSet(accent, 0.10))));
        row->addWidget(count);
        row->addWidget(makeLabel(QStringLiteral("Gardez la position demandée, sans bouger."), 12.5,
                                 palette::white(0.7), QFont::Normal, content),
                       1);
        column->addLayout(row);
    } else if (calibration.cwCapturing()) {
        const int n = calibration.cwSampleCount();
        auto* progress = new QWidget(content);
        progress->setObjectName(QStringLiteral("cwCaptureProgress"));
        auto* progressColumn = new QVBoxLayout(progress);
        progressColumn->setContentsMargins(0, 0, 0, 0);
        progressColumn->setSpacing(6);
        progressColumn->addWidget(
            new boostview::ThinBar(double(n) / ControllerCalibration::kCwSamples, accent, 8, progress));
        auto* row = new QHBoxLayout;
        auto* counted = makeLabel(QStringLiteral("%1 / %2").arg(n).arg(ControllerCalibration::kCwSamples),
                                  11.5, accent, QFont::Bold, progress);
        counted->setObjectName(QStringLiteral("cwSampleCount"));
        row->addWidget(counted);
        row->addStretch(1);
        row->addWidget(makeLabel(QStringLiteral("Capture en cours… Ne bougez pas."), 11.5,
                                 palette::white(0.6), QFont::Normal, progress));
        progressColumn->addLayout(row);
        column->addWidget(progress);
    } else {
        auto* prepare = new ActionButton(QStringLiteral("Préparer la capture"), accent,
                                         ActionButton::Look::Filled, content);
        prepare->setObjectName(QStringLiteral("cwPrepareButton"));
        prepare->setGlyph(Glyph::Timer);
        prepare->setMinimumHeight(42);
        QObject::connect(prepare, &QPushButton::clicked, prepare,
                         calibAction(calibration, &ControllerCalibration::_cwBeginCapture));
        column->addWidget(prepare);
    }
    column->addStretch(1);
    return content;
}

QWidget* _cwDoneContent(ControllerCalibration& calibration, QWidget* parent) {
    const ManetteReglages r = calibration.reglages();
    const bool centred = stickOffset(r.calibCenterRX, r.calibCenterRY) < kDriftTolerance &&
                         stickOffset(r.calibCenterLX, r.calibCenterLY) < kDriftTolerance;
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("cwDoneContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(12);
    column->addWidget(wizardparts::doneTitle(QStringLiteral("Calibration terminée !"), content));
    column->addWidget(_cwDriftRow(QStringLiteral("Stick droit"), r.calibCenterRX, r.calibCenterRY, content));
    column->addWidget(_cwDriftRow(QStringLiteral("Stick gauche"), r.calibCenterLX, r.calibCenterLY, content));

    const QColor tone = centred ? wizardparts::kWizardGood : wizardparts::kWizardAmber;
    auto* verdict =
        makeLabel(centred ? QStringLiteral("Vos sticks sont bien centrés. La correction enregistrée est "
                                           "minimale.")
                          : QStringLiteral("Dérive détectée. Les offsets ont été enregistrés pour corriger "
                                           "l'affichage."),
                  12, tone, QFont::Normal, content);
    verdict->setObjectName(QStringLiteral("cwVerdict"));
    verdict->setProperty("tone", tone);
    verdict->setWordWrap(true);
    verdict->setStyleSheet(
        verdict->styleSheet() +
        QStringLiteral(
            " QLabel { background: %1; border: 1px solid %2; border-radius: 10px; padding: 10px 12px; }")
            .arg(cssColor(withAlphaSet(tone, 0.08)), cssColor(withAlphaSet(tone, 0.25))));
    column->addWidget(verdict);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(
        wizardparts::textButton(QStringLiteral("cwRestartButton"), QStringLiteral("Recommencer"),
                                calibAction(calibration, &ControllerCalibration::_cwStart), content),
        1);
    buttons->addWidget(wizardparts::filledButton(
                           QStringLiteral("cwCloseButton"), QStringLiteral("Fermer"), kCenterWizardAccent,
                           calibAction(calibration, &ControllerCalibration::_cwClose), content),
                       1);
    column->addLayout(buttons);
    column->addStretch(1);
    return content;
}

QWidget* _cwOverlayPanel(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                         QWidget* parent) {
    const int step = calibration.cwStep();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("cwOverlayPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(_overlayHeader(QStringLiteral("Calibration du centre"), QStringLiteral("target"),
                                     kCenterWizardAccent,
                                     calibAction(calibration, step == 7 ? &ControllerCalibration::_cwClose
                                                                        : &ControllerCalibration::_cwCancel),
                                     panel));
    if (step >= 1 && step <= 6) column->addWidget(_cwStepBar(calibration, panel));
    column->addWidget(wizardparts::scrolled(step == 7 ? _cwDoneContent(calibration, nullptr)
                                                      : _cwStepContent(calibration, state, nullptr),
                                            panel),
                      1);
    return panel;
}

// --- The overlay ----------------------------------------------------------------------------------

CalibWizardOverlay::CalibWizardOverlay(ControllerCalibration& calibration, QWidget* parent)
    : QWidget(parent), _calibration(calibration) {
    setObjectName(QStringLiteral("calibWizardOverlay"));
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 24);
    _panel = new QFrame(this);
    _panel->setObjectName(QStringLiteral("calibWizardPanel"));
    _panel->setFixedWidth(500);
    _panel->setMaximumHeight(680);
    _panel->setStyleSheet(QStringLiteral("QFrame#calibWizardPanel { background: %1; border: 1px solid %2; "
                                         "border-radius: 18px; }")
                              .arg(cssColor(kWizardPanel), cssColor(palette::white(0.08))));
    auto* shadow = new QGraphicsDropShadowEffect(_panel);
    shadow->setBlurRadius(60);
    shadow->setOffset(0, 16);
    shadow->setColor(QColor(0, 0, 0, 160));
    _panel->setGraphicsEffect(shadow);
    _panelColumn = new QVBoxLayout(_panel);
    _panelColumn->setContentsMargins(24, 20, 24, 22);
    outer->addWidget(_panel, 0, Qt::AlignCenter);
    connect(&calibration, &ControllerCalibration::changed, this, &CalibWizardOverlay::rebuild);
    connect(&calibration, &ControllerCalibration::statePublished, this, &CalibWizardOverlay::_followState);
    rebuild();
}

void CalibWizardOverlay::rebuild() {
    if (_content) {
        // Out of the tree at once (a click of its own may still be on the stack): deleted later.
        _content->hide();
        _content->setParent(nullptr);
        _content->deleteLater();
    }
    if (!_calibration.wizardActive()) return;
    const std::optional<ControllerState> state = _calibration.latestState();
    QWidget* content = _calibration.cwStep() >= 1 ? _cwOverlayPanel(_calibration, state, _panel)
                                                  : _rwOverlayPanel(_calibration, state, _panel);
    _panelColumn->addWidget(content);
    _content = content;
}

void CalibWizardOverlay::_followState() {
    if (!_content) return;
    const ControllerState state = _calibration.latestState().value_or(ControllerState{});
    for (StickVisualizerWidget* stick : _content->findChildren<StickVisualizerWidget*>()) {
        if (stick->property("stick").toString() == QLatin1String("left"))
            stick->setAxes(state.lx, state.ly);
        else
            stick->setAxes(state.rx, state.ry);
    }
}

void CalibWizardOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 184));
}

// Whatever reaches the layer itself (outside the panel) stops here and does nothing.
void CalibWizardOverlay::mousePressEvent(QMouseEvent* event) {
    event->accept();
}
void CalibWizardOverlay::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void CalibWizardOverlay::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void CalibWizardOverlay::wheelEvent(QWheelEvent* event) {
    event->accept();
}
// Escape does what the panel's close button does; no other key reaches the screen below.
void CalibWizardOverlay::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() != Qt::Key_Escape || !_content) return;
    if (auto* close = _content->findChild<QPushButton*>(QStringLiteral("wizardCloseButton")))
        if (close->isVisible() && close->isEnabled()) close->click();
}

// The keyboard stays with the panel: the screen below must not be reached with Tab or Space.
void CalibWizardOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setFocus(Qt::OtherFocusReason);
}

bool CalibWizardOverlay::focusNextPrevChild(bool next) {
    const bool moved = QWidget::focusNextPrevChild(next);
    if (QWidget* focused = QApplication::focusWidget(); focused && focused != this && !isAncestorOf(focused))
        setFocus(Qt::TabFocusReason);
    return moved;
}

QWidget* _buildCalibWizardOverlay(ControllerCalibration& calibration, QWidget* parent) {
    return new CalibWizardOverlay(calibration, parent);
}

}  // namespace vantrel::boosttabs
