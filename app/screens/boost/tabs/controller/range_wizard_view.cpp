/*
 * Builds the range wizard's panel for the current step of the calibration. _rwOverlayPanel() is
 * the entry: it reads the step from ControllerCalibration and puts together a header, the step bar
 * and the content, where steps 1 and 2 capture the right and the left stick, 3 compares old and
 * new reach, and 4 confirms the result. The step is not stored here; the buttons call back into
 * ControllerCalibration, and the builders read its step when they are next run. SectorRing keeps
 * the sectors and colour it was last given.
 */
#include "app/screens/boost/tabs/controller/range_wizard_view.h"

#include "app/common/number_text.h"
#include "app/screens/boost/tabs/controller/calib_wizard_overlay.h"
#include "app/screens/boost/tabs/controller/controller_calib_view.h"
#include "app/screens/boost/tabs/controller/controller_calibration.h"
#include "app/screens/boost/tabs/controller/controller_widgets.h"
#include "app/widgets/icons.h"
#include "app/widgets/labels.h"
#include "app/widgets/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vantrel::boosttabs {

namespace {

constexpr QColor kRangeWizardGold{0xB6, 0xA4, 0x6F};
constexpr QColor kRangeErrorRed{0xE8, 0x45, 0x45};

// Takes a fraction, not a percentage: 0.934 is shown as 93, without decimals.
QString percent(double value) {
    return withUnit(fixedDecimals(value * 100.0, 0), u"%");
}

// Indexed by step - 1, so the right stick comes first, in line with step 1 capturing it. Step 4
// has no entry because _rwOverlayPanel() leaves the bar out there.
const char* const kRangeCaptions[3] = {"Stick droit", "Stick gauche", "Aperçu"};

}  // namespace

// --- Sector ring ----------------------------------------------------------------------------------

SectorRing::SectorRing(const SectorFlags& reached, const QColor& color, QWidget* parent)
    : QWidget(parent), _reached(reached), _color(color) {
    setObjectName(QStringLiteral("rwSectorRing"));
    // The painting takes its radius from this width: 130 / 2 - 8 = 57, and half the 11-wide pen
    // brings the outer edge to 62.5, inside the widget's 65.
    setFixedSize(130, 130);
}

void SectorRing::setReached(const SectorFlags& reached, const QColor& color) {
    if (reached == _reached && color == _color) return;
    _reached = reached;
    _color = color;
    update();
}

void SectorRing::paintEvent(QPaintEvent*) {
    ++_repaints;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF center(width() / 2.0, height() / 2.0);
    const double radius = width() / 2.0 - 8;
    const QRectF box(center.x() - radius, center.y() - radius, 2 * radius, 2 * radius);
    constexpr double kGap = 0.09;
    for (int k = 0; k < 8; ++k) {
        // Clockwise from 3 o'clock in the design; Qt's angles run counter-clockwise in degrees.
        const double start = k * std::numbers::pi / 4 - std::numbers::pi / 2 + kGap / 2;
        // In degrees the gap is 5.2 and each arc 39.8. Sector 0 starts 2.6 past 12 o'clock and
        // runs clockwise to 42.4, so flag 2 is the sector that begins at 3 o'clock.
        const double sweep = std::numbers::pi / 4 - kGap;
        QPainterPath arc;
        // Starts the path at the arc's first point; arcTo() alone would join the arc with a line
        // from the origin.
        arc.arcMoveTo(box, -start * 180 / std::numbers::pi);
        arc.arcTo(box, -start * 180 / std::numbers::pi, -sweep * 180 / std::numbers::pi);
        p.setPen(QPen(withAlphaSet(_color, _reached[std::size_t(k)] ? 0.85 : 0.10), 11, Qt::SolidLine,
                      Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawPath(arc);
    }
    p.setPen(_color);
    p.setFont(uiFont(30, QFont::ExtraBold));
    p.drawText(QRectF(0, center.y() - 30, width(), 38), Qt::AlignHCenter | Qt::AlignBottom,
               QString::number(reachedSectorCount(_reached)));
    p.setPen(palette::white(0.4));
    p.setFont(uiFont(12, QFont::DemiBold));
    p.drawText(QRectF(0, center.y() + 8, width(), 18), Qt::AlignCenter, QStringLiteral("/ 8"));
}

// --- Panel parts ----------------------------------------------------------------------------------

QWidget* _rwStepBar(const ControllerCalibration& calibration, QWidget* parent) {
    const int s = calibration.rwStep();
    const QColor good = wizardparts::kWizardGood;
    auto* bar = new QWidget(parent);
    bar->setObjectName(QStringLiteral("rwStepBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (int n = 1; n <= 3; ++n) {
        // The line in front of mark n takes the done colour when step n itself is done: at step 3
        // the line between 1 and 2 has it and the one before 3 is still faint.
        if (n > 1) row->addWidget(wizardparts::stepLine(n < s ? good : palette::white(0.07), 13, bar), 1);
        const bool done = n < s;
        const bool current = n == s;
        auto* mark = new QWidget(bar);
        mark->setObjectName(QStringLiteral("rwStepMark"));
        mark->setProperty("state", done ? "done" : current ? "current" : "pending");
        auto* column = new QVBoxLayout(mark);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        const QColor tone = done ? good : current ? kRangeWizardGold : palette::white(0.2);
        auto* circle =
            makeLabel(done ? QStringLiteral("✓") : QString::number(n), 11.5, tone, QFont::Bold, mark);
        circle->setFixedSize(28, 28);
        circle->setAlignment(Qt::AlignCenter);
        // Appended to the label's own sheet, since setStyleSheet() replaces the whole text and
        // would drop the style already there. A radius of 14 is half the fixed 28, which makes the
        // border a circle.
        circle->setStyleSheet(
            circle->styleSheet() +
            QStringLiteral(" QLabel { border: %1px solid %2; border-radius: 14px; background: %3; }")
                .arg(current ? 2 : 1)
                .arg(cssColor(tone),
                     cssColor(done || current ? withAlphaSet(tone, 0.1) : QColor(Qt::transparent))));
        column->addWidget(circle, 0, Qt::AlignHCenter);
        column->addWidget(makeLabel(QString::fromUtf8(kRangeCaptions[n - 1]), 10, tone,
                                    current ? QFont::Bold : QFont::Normal, mark),
                          0, Qt::AlignHCenter);
        row->addWidget(mark);
    }
    return bar;
}

// The new value is passed ahead of the old one, although the card shows the old one on the left;
// both are doubles, so swapped arguments would compile without complaint.
QWidget* _rwPreviewCard(const QString& label, double after, double before, QWidget* parent) {
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("rwPreviewCard"));
    // The object name in the selector keeps the box to this card. QLabel derives from QFrame, so a
    // plain QFrame rule would put border and background on the labels inside as well.
    card->setStyleSheet(
        QStringLiteral("QFrame#rwPreviewCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
            .arg(cssColor(palette::white(0.03)), cssColor(palette::white(0.06))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    column->addWidget(makeLabel(label, 12.5, palette::kText, QFont::Bold, card));
    auto* row = new QHBoxLayout;

    // Builds one half of the card. The labels are children of card, while the returned layout has
    // no owner until it is added to row.
    auto side = [card](const QString& heading, double value, const QColor& valueColor,
                       const QColor& errorColor, const QString& errorName) {
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        QLabel* headingLabel = makeLabel(heading, 10.5, palette::white(0.45), QFont::Bold, card);
        headingLabel->setObjectName(QStringLiteral("rwPreviewHeading"));
        keepCapitalAccentsInside(headingLabel);
        box->addWidget(headingLabel);
        box->addWidget(makeLabel(percent(value), 20, valueColor, QFont::ExtraBold, card));
        // The error is what is missing to full reach: 0.93 gives 0.07, shown as 7. A reach above 1
        // would give a negative error and is held at 0.
        const double error = std::clamp(1.0 - value, 0.0, 1.0);
        auto* errorLabel =
            makeLabel(QStringLiteral("Erreur : ") + percent(error), 11, errorColor, QFont::Normal, card);
        errorLabel->setObjectName(errorName);
        errorLabel->setProperty("tone", errorColor);
        box->addWidget(errorLabel);
        return box;
    };
    // Computed here once more because the colours are picked before side() is entered. The old
    // value's error turns red above 5 %, the new one's amber from 2 % on: 0.93 before is red,
    // while 0.99 after has an error of 0.01 and gets the good colour.
    const double beforeError = std::clamp(1.0 - before, 0.0, 1.0);
    const double afterError = std::clamp(1.0 - after, 0.0, 1.0);
    row->addLayout(
        side(QStringLiteral("AVANT"), before, palette::white(0.75),
             beforeError > 0.05 ? kRangeErrorRed : palette::white(0.4), QStringLiteral("rwBeforeError")),
        1);
    row->addWidget(namedIconLabel(QStringLiteral("arrow_right"), palette::white(0.3), 18, card), 0,
                   Qt::AlignCenter);
    row->addSpacing(12);
    row->addLayout(side(QStringLiteral("APRÈS"), after, kRangeWizardGold,
                        afterError >= 0.02 ? wizardparts::kWizardAmber : wizardparts::kWizardGood,
                        QStringLiteral("rwAfterError")),
                   1);
    column->addLayout(row);
    return card;
}

// Serves steps 1 to 3. A step other than 1 and 3 is laid out as the left stick's capture, so step
// 4 must go to _rwDoneContent() instead.
QWidget* _rwStepContent(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                        QWidget* parent) {
    const int step = calibration.rwStep();
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("rwStepContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(14);
    // Made before the branch because both layouts start it with the cancel button. It belongs to
    // nothing until addLayout() hands it to column, so each return path has to do that.
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(
        wizardparts::textButton(QStringLiteral("rwCancelButton"), QStringLiteral("Annuler"),
                                calibAction(calibration, &ControllerCalibration::_rwCancel), content),
        1);

    if (step == 3) {
        column->addWidget(
            makeLabel(QStringLiteral("Résumé de la calibration"), 15, palette::kText, QFont::Bold, content));
        column->addWidget(makeLabel(QStringLiteral("Vérifiez les corrections avant d'appliquer."), 12,
                                    palette::white(0.55), QFont::Normal, content));
        // The reach in the settings serves as the old value on the cards, and the measured maximum
        // as the new one.
        const ManetteReglages r = calibration.reglages();
        column->addWidget(
            _rwPreviewCard(QStringLiteral("Stick gauche"), calibration.rwMaxL(), r.stickRangeL, content));
        column->addWidget(
            _rwPreviewCard(QStringLiteral("Stick droit"), calibration.rwMaxR(), r.stickRangeR, content));
        QWidget* applyButton = wizardparts::filledButton(
            QStringLiteral("rwApplyButton"), QStringLiteral("Appliquer"), kRangeWizardGold,
            calibAction(calibration, &ControllerCalibration::_rwApply), content);
        buttons->addWidget(applyButton, 1);
        column->addLayout(buttons);
        column->addStretch(1);
        return content;
    }

    const bool right = step == 1;
    const SectorFlags& sectors = right ? calibration.rwSectorsR() : calibration.rwSectorsL();
    const int c = reachedSectorCount(sectors);
    // All eight sectors have to be reached; full then switches the colour, the icon, the status
    // text and the argument given to the next button.
    const bool full = c == 8;
    const QColor tone = full ? wizardparts::kWizardGood : kRangeWizardGold;
    const QString side = right ? QStringLiteral("DROIT") : QStringLiteral("GAUCHE");
    auto* title = makeLabel(QStringLiteral("Rotation complète — stick ") + side, 15, palette::kText,
                            QFont::Bold, content);
    title->setObjectName(QStringLiteral("rwCaptureTitle"));
    column->addWidget(title);
    auto* text =
        makeLabel(QStringLiteral("Poussez le stick au maximum et faites un tour complet en couvrant les 8 "
                                 "zones."),
                  12.5, palette::white(0.6), QFont::Normal, content);
    text->setWordWrap(true);
    column->addWidget(text);

    // Without a reading the stick is drawn from a default ControllerState, so the panel can be
    // built before one arrives.
    const ControllerState shown = state.value_or(ControllerState{});
    auto* visuals = new QHBoxLayout;
    visuals->addStretch(1);
    visuals->addWidget(new SectorRing(sectors, tone, content));
    visuals->addSpacing(36);
    // centreX, centreY, deadZone and reach keep their defaults, so travel is shown around 128 and,
    // with a reach of 1.0, no reach ring is drawn. Designated initialisers must follow the field
    // order of Input.
    auto* stick = new StickVisualizerWidget({.rawX = right ? shown.rx : shown.lx,
                                             .rawY = right ? shown.ry : shown.ly,
                                             .color = kRangeWizardGold,
                                             .size = 120,
                                             .caption = QStringLiteral("Stick ") + side},
                                            content);
    stick->setProperty("stick", right ? "right" : "left");
    visuals->addWidget(stick);
    visuals->addStretch(1);
    column->addLayout(visuals);

    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    status->addWidget(namedIconLabel(full ? QStringLiteral("check_circle") : QStringLiteral("rotate_right"),
                                     full ? wizardparts::kWizardGood : palette::white(0.55), 16, content));
    // Tested from low to high, so each branch covers what the ones before it left: 0, then 1 to 3,
    // then 4 to 7, then 8. Five sectors give "5 / 8 zones".
    const QString statusText = c == 0   ? QStringLiteral("Poussez le stick au maximum et tournez en cercle.")
                               : c <= 3 ? QStringLiteral("Continue — couvre toutes les zones.")
                               : c < 8  ? QStringLiteral("%1 / 8 zones — continue la rotation.").arg(c)
                                        : QStringLiteral("Toutes les zones couvertes.");
    auto* statusLabel = makeLabel(statusText, 12, full ? wizardparts::kWizardGood : palette::white(0.7),
                                  QFont::Normal, content);
    statusLabel->setObjectName(QStringLiteral("rwStatus"));
    status->addWidget(statusLabel, 1);
    column->addLayout(status);

    // The last argument is full, which ties the button to a complete turn. Both sticks use the
    // same _rwNext() call; the step kept by the calibration tells them apart.
    buttons->addWidget(
        wizardparts::filledButton(QStringLiteral("rwNextButton"),
                                  right ? QStringLiteral("Stick gauche →") : QStringLiteral("Aperçu →"),
                                  kRangeWizardGold, calibAction(calibration, &ControllerCalibration::_rwNext),
                                  content, full),
        1);
    column->addLayout(buttons);
    column->addStretch(1);
    return content;
}

QWidget* _rwDoneContent(ControllerCalibration& calibration, QWidget* parent) {
    // Reads the settings instead of the measured maxima, so the figures shown are the stored
    // reach.
    const ManetteReglages r = calibration.reglages();
    auto* content = new QWidget(parent);
    content->setObjectName(QStringLiteral("rwDoneContent"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(10);
    column->addWidget(wizardparts::doneTitle(QStringLiteral("Calibration appliquée !"), content));
    auto* rightReach = makeLabel(QStringLiteral("Portée stick droit : ") + percent(r.stickRangeR), 13,
                                 palette::kText, QFont::Normal, content);
    rightReach->setObjectName(QStringLiteral("rwDoneRight"));
    column->addWidget(rightReach, 0, Qt::AlignHCenter);
    auto* leftReach = makeLabel(QStringLiteral("Portée stick gauche : ") + percent(r.stickRangeL), 13,
                                palette::kText, QFont::Normal, content);
    leftReach->setObjectName(QStringLiteral("rwDoneLeft"));
    column->addWidget(leftReach, 0, Qt::AlignHCenter);
    column->addSpacing(6);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(
        wizardparts::textButton(QStringLiteral("rwRestartButton"), QStringLiteral("Recommencer"),
                                calibAction(calibration, &ControllerCalibration::_rwStart), content),
        1);
    buttons->addWidget(
        wizardparts::filledButton(QStringLiteral("rwCloseButton"), QStringLiteral("Fermer"), kRangeWizardGold,
                                  calibAction(calibration, &ControllerCalibration::_rwClose), content),
        1);
    column->addLayout(buttons);
    column->addStretch(1);
    return content;
}

QWidget* _rwOverlayPanel(ControllerCalibration& calibration, const std::optional<ControllerState>& state,
                         QWidget* parent) {
    const int step = calibration.rwStep();
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("rwOverlayPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The header's action follows the step: before step 4 it cancels the run, at step 4 it closes
    // the wizard, like the close button of the done content.
    column->addWidget(_overlayHeader(QStringLiteral("Calibration de portée"), QStringLiteral("rotate_right"),
                                     kRangeWizardGold,
                                     calibAction(calibration, step == 4 ? &ControllerCalibration::_rwClose
                                                                        : &ControllerCalibration::_rwCancel),
                                     panel));
    if (step != 4) column->addWidget(_rwStepBar(calibration, panel));
    // The content is made without a parent because scrolled() receives it together with the panel.
    // The stretch of 1 gives it the height that the header and the bar leave.
    column->addWidget(wizardparts::scrolled(step == 4 ? _rwDoneContent(calibration, nullptr)
                                                      : _rwStepContent(calibration, state, nullptr),
                                            panel),
                      1);
    return panel;
}

}  // namespace vantrel::boosttabs
