/*
 * Shows the speed test as one of two views, a live gauge or a result panel, and cross-fades
 * between them. The tab keeps no measurement of its own: a change signal from SpeedtestModule
 * leads to refresh, which picks the view from the module's stored result and skips building what
 * is already on screen. Button presses go to the module, and what they change reaches the screen
 * again through that signal. FadeSwitcher owns the view on show and deletes the one it replaces,
 * so the tab follows the gauge widgets through QPointer. The module is held by reference and must
 * outlive the tab.
 */
#include "app/screens/boost/tabs/speedtest/speedtest_tab.h"

#include "app/common/async.h"
#include "app/screens/boost/tabs/speedtest/speedometer_gauge.h"
#include "app/screens/boost/tabs/speedtest/speedtest_figures.h"
#include "app/screens/boost/tabs/speedtest/speedtest_module.h"
#include "app/services/boost/speedtest.h"
#include "app/widgets/icons.h"
#include "app/widgets/view_parts.h"

#include <QEasingCurve>
#include <QFontDatabase>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace vantrel::boosttabs {

using namespace boostview;

namespace {

constexpr const char* kTabTag = "[Speedtest]";
// The widths nest: a view is centred inside the area, which is itself centred in the tab. With the
// area at its full 760, a 640 result panel leaves 120 pixels, about 60 on each side, and a 430
// gauge about 165.
constexpr int kAreaMaxWidth = 760;
constexpr int kGaugeMaxWidth = 430;
constexpr int kPanelMaxWidth = 640;
constexpr int kHeaderAllowance = 126;  // what the header and margins take of the visible height

// `child` centred in the full width and height it gets, at most `maxWidth` wide.
QWidget* centred(QWidget* child, int maxWidth, QWidget* parent) {
    // The child has stretch 1000 against 1 for each side, so it takes nearly the whole width until
    // its maximum stops it, and the rest is split evenly between the sides. The row has no
    // vertical stretch of its own, so spare height goes above and below it. The box becomes the
    // child's parent and owns it from then on.
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    child->setParent(box);
    child->setMaximumWidth(maxWidth);
    row->addWidget(child, 1000);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return box;
}

// A hover button of a fixed width with its icon and label in the middle.
QWidget* wideButton(const HoverBtnArgs& args, int width, const QString& name, QWidget* parent) {
    QWidget* button = _hoverBtn(args, parent);
    button->setObjectName(name);
    button->setFixedWidth(width);
    // The button's own row is reached through its layout; if that is not a horizontal one, the
    // contents stay where they are. Equal stretches at both ends push the icon and label to the
    // middle of the fixed width.
    if (auto* row = qobject_cast<QHBoxLayout*>(button->layout())) {
        row->insertStretch(0, 1);
        row->addStretch(1);
        row->setContentsMargins(12, 10, 12, 10);
    }
    return button;
}

}  // namespace

// --- FadeSwitcher ---

FadeSwitcher::FadeSwitcher(QWidget* parent) : QWidget(parent), _fade(new QVariantAnimation(this)) {
    auto* stack = new QStackedLayout(this);
    // StackAll keeps both views visible at once, with the current one raised on top. The default
    // mode shows one widget at a time, so the old view would vanish instead of fading.
    stack->setStackingMode(QStackedLayout::StackAll);
    _fade->setDuration(kFadeMs);
    _fade->setStartValue(0.0);
    _fade->setEndValue(1.0);
    // Ease in and out: the standard cubic curve through (0.42, 0) and (0.58, 1).
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    _fade->setEasingCurve(easeInOut);
    // One value drives both opacities: at 0.25 the entering view is at 0.25 and the leaving one at
    // 0.75. The effects are looked up at each step, not stored, because they are destroyed with
    // their widget or when its effect is replaced. A view without an effect is left as it is.
    connect(_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const double t = value.toDouble();
        if (_current)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_current->graphicsEffect()))
                effect->setOpacity(t);
        if (_leaving)
            if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(_leaving->graphicsEffect()))
                effect->setOpacity(1 - t);
    });
    connect(_fade, &QVariantAnimation::finished, this, &FadeSwitcher::finish);
}

bool FadeSwitcher::fading() const {
    return _fade->state() == QAbstractAnimation::Running;
}

// Makes `view` the current one and retires the former. It must not be the widget already on show:
// that one would be both entering and leaving, and finish would delete it. Without a fade, or for
// the very first view, finish runs at once and no effect is created.
void FadeSwitcher::switchTo(QWidget* view, bool fade) {
    auto* stack = static_cast<QStackedLayout*>(layout());
    // A switch that comes during a fade ends the running one first. stop() before the end value
    // does not emit finished, so finish is called by hand; otherwise the view still leaving would
    // be overwritten in _leaving and stay in the stack.
    if (_fade->state() == QAbstractAnimation::Running) {
        _fade->stop();
        finish();
    }
    // Moved, not copied: a copy takes a second hold on the guard's tracking block only to drop the first
    // on the next line, a count the static analyzer does not follow (it reads the pair as a double delete).
    _leaving = std::exchange(_current, view);
    // addWidget makes the switcher the parent of the view, and setCurrentWidget raises it above
    // the leaving one.
    stack->addWidget(view);
    stack->setCurrentWidget(view);
    if (!fade || !_leaving) {
        finish();
        return;
    }
    // Both start opacities are set before control returns to the event loop, so the new view is
    // not painted opaque for a frame. Each widget owns the effect it is given.
    auto* entering = new QGraphicsOpacityEffect(view);
    entering->setOpacity(0);
    view->setGraphicsEffect(entering);
    auto* leaving = new QGraphicsOpacityEffect(_leaving);
    leaving->setOpacity(1);
    _leaving->setGraphicsEffect(leaving);
    _fade->start();
}

// Ends a switch, faded or not, and may run with nothing leaving. Hiding takes the old view off the
// screen at once, while deleteLater keeps the object until control is back in the event loop, so a
// button handler inside it that led here can still return.
void FadeSwitcher::finish() {
    if (_leaving) {
        layout()->removeWidget(_leaving);
        _leaving->hide();
        _leaving->deleteLater();
        _leaving = nullptr;
    }
    // Painting through an effect costs a layer per frame: none once the fade is over.
    if (_current) _current->setGraphicsEffect(nullptr);
}

// --- SpeedtestTab ---

SpeedtestTab::SpeedtestTab(SpeedtestModule& module, QWidget* parent)
    : TabScrollView(QStringLiteral("speedtestTab"), parent), _module(module) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 22, 24, 24);
    column->setSpacing(16);
    column->addWidget(_tabHeader(QStringLiteral("Speedtest"),
                                 QStringLiteral("Download, upload, ping et jitter."),
                                 namedIcon(QStringLiteral("speed"), speedfigures::kSpeedtestSky),
                                 speedfigures::kSpeedtestSky, content));
    // Created without a parent, which centred then gives it. It has to exist before the refresh
    // that ends the constructor, which asks it for its current view.
    _switcher = new FadeSwitcher;
    _switcher->setObjectName(QStringLiteral("speedtestArea"));
    _area = centred(_switcher, kAreaMaxWidth, content);
    column->addWidget(_area, 1);
    setContent(content);
    connect(&module, &SpeedtestModule::changed, this, &SpeedtestTab::refresh);
    // Builds the first view from the state the module already has, without waiting for a signal.
    // The switcher is still empty, so this view appears without a fade.
    refresh();
}

void SpeedtestTab::resizeEvent(QResizeEvent* event) {
    TabScrollView::resizeEvent(event);
    // Gives the area the visible height that the header leaves, so the view inside can be centred
    // in it: a viewport 700 high gives 574. Below 126 the difference would be negative, which is
    // no valid minimum height, so it becomes 0.
    if (_switcher) _switcher->setMinimumHeight(std::max(0, viewport()->height() - kHeaderAllowance));
}

// Brings the screen in line with the module. A stored result decides first, even over the running
// flag: the gauge comes back once lastResult is empty. Repeated calls with an unchanged state
// build no new widgets.
void SpeedtestTab::refresh() {
    const std::optional<SpeedtestResult>& result = _module.lastResult();
    const bool hadView = _switcher->current() != nullptr;
    if (result) {
        // The publication state is compared beside the result because the submit button draws it:
        // going from NotSent to Sending rebuilds the panel for the same figures.
        if (_shownResult == result && _shownPublication == int(_module.publication())) return;
        _shownPublication = int(_module.publication());
        // From the gauge the panel fades in; a new result over an old one needs no fade.
        const bool fromGauge = _gaugeView != nullptr;
        _shownResult = result;
        // The gauge is let go before the switch. Its view lives on through the fade, so the
        // pointers would not be null yet, and a return to the gauge in that time would take the
        // departing view for the current one.
        _gaugeView = nullptr;
        _gauge = nullptr;
        _footer = nullptr;
        _switcher->switchTo(
            centred(_buildSpeedResultPanel(*result, _module.accentColor()), kPanelMaxWidth, nullptr),
            hadView && fromGauge);
        return;
    }
    if (!_gaugeView) {
        // Forgets the panel that is being replaced. If the next run ended with an equal result, a
        // kept _shownResult would match it and the gauge would stay on screen. The empty footer
        // key equals neither form of key, so refreshGauge below builds the footer again.
        _shownResult.reset();
        _footerKey.clear();
        auto* view = _buildSpeedSingleGauge(_module.speedtestRunning());
        _gaugeView = view;
        // The switcher holds the centring box, not the gauge view itself. Deleting the box deletes
        // the view inside it, and QPointer then turns _gaugeView null.
        _switcher->switchTo(centred(view, kGaugeMaxWidth, nullptr), hadView);
    }
    refreshGauge();
}

// Creates the gauge with an empty configuration, which refreshGauge then fills in. Gauge and
// footer are kept in members because refreshGauge updates the one and swaps the other.
QWidget* SpeedtestTab::_buildSpeedSingleGauge(bool running) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("speedtestGaugeView"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(18);
    _gauge = new SpeedometerGauge({}, view);
    column->addWidget(_gauge);
    _footer = gaugeFooter(running, view);
    column->addWidget(_footer);
    return view;
}

// The gauge follows the module: the live speed while running, a still dim 0 when idle. Only the part
// under it is rebuilt, and only when what it shows changed.
void SpeedtestTab::refreshGauge() {
    // Needs a gauge view: _gauge and _gaugeView are used unchecked here, and refresh makes sure of
    // both before the call.
    const bool running = _module.speedtestRunning();
    const bool upload = _module.uploadPhase();
    SpeedometerGaugeConfig config;
    if (running) {
        config.value = _module.liveSpeed();
        config.color = upload ? palette::kToneInfo : palette::kToneSuccess;
        config.label = upload ? QStringLiteral("Upload en cours") : QStringLiteral("Download en cours");
    } else {
        config.color = withAlphaScaled(palette::kToneSuccess, 0.45);
    }
    // One gauge per phase: the needle starts again from 0 when the upload begins.
    config.key = upload ? QStringLiteral("sg_true") : QStringLiteral("sg_false");
    _gauge->setConfig(config);

    // Text form of what the footer draws: run| with the phase text, then for instance |0.5|1
    // halfway through an upload, or idle| followed by the last error. The speed is left out
    // because it goes to the gauge, so a new speed alone does not rebuild the footer. Anything new
    // drawn in the footer has to enter the key, or its changes will not show.
    const QString key = running ? QStringLiteral("run|%1|%2|%3")
                                      .arg(_module.phaseText())
                                      .arg(_module.progressFraction())
                                      .arg(upload)
                                : QStringLiteral("idle|") + _module.lastError();
    if (key == _footerKey && _footer) return;
    _footerKey = key;
    QWidget* fresh = gaugeFooter(running, _gaugeView);
    if (_footer) {
        // replaceWidget puts the new footer in the old one's place but leaves the old one a
        // visible child of the view, hence the hide before the deferred deletion.
        _gaugeView->layout()->replaceWidget(_footer, fresh);
        _footer->hide();
        _footer->deleteLater();
    }
    _footer = fresh;
}

// Builds a footer from the module's state at this moment: phase and progress while running, start
// button and last error when idle. Nothing in it is updated later; refreshGauge replaces it whole.
QWidget* SpeedtestTab::gaugeFooter(bool running, QWidget* parent) {
    auto* footer = new QWidget(parent);
    footer->setObjectName(QStringLiteral("speedtestGaugeFooter"));
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (running) {
        const QColor color = _module.uploadPhase() ? palette::kToneInfo : palette::kToneSuccess;
        const QString text =
            _module.phaseText().isEmpty() ? QStringLiteral("Mesure en cours...") : _module.phaseText();
        QLabel* phase = makeLabel(text, 13, withAlphaScaled(palette::kText, 0.75), QFont::Medium, footer);
        phase->setObjectName(QStringLiteral("speedtestPhase"));
        phase->setAlignment(Qt::AlignCenter);
        phase->setWordWrap(true);
        column->addWidget(phase);
        // A fraction of 0 is passed on as no value, so the bar is not given a measured 0 before
        // there is progress to show; 0.4 is passed as it is.
        const double fraction = _module.progressFraction();
        auto* bar =
            new ThinBar(fraction > 0 ? std::optional<double>(fraction) : std::nullopt, color, 4, footer);
        bar->setObjectName(QStringLiteral("speedtestProgress"));
        bar->setFixedWidth(260);
        column->addWidget(bar, 0, Qt::AlignHCenter);
        return footer;
    }
    // The callback captures the module pointer, not the tab or the footer, since starting a run
    // can replace the footer that holds this button.
    SpeedtestModule* module = &_module;
    QWidget* start = wideButton(
        {palette::kToneSuccess, palette::kBoostPage, palette::kToneSuccess.lighter(112),
         namedIcon(QStringLiteral("play"), palette::kBoostPage), QStringLiteral("Démarrer le test"),
         [module] { fireAndForget(module->_runSpeedtest(), kTabTag); }, QString(), 10},
        240, QStringLiteral("speedtestStartButton"), footer);
    column->addWidget(start, 0, Qt::AlignHCenter);
    if (!_module.lastError().isEmpty()) {
        QLabel* error = makeLabel(_module.lastError(), 12.5, palette::kToneDanger, QFont::Medium, footer);
        error->setObjectName(QStringLiteral("speedtestError"));
        error->setAlignment(Qt::AlignCenter);
        error->setWordWrap(true);
        error->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(error);
    }
    return footer;
}

// Draws one result as it stands; a later change arrives as a whole new panel from refresh. The
// panel is returned without a parent, and the caller's centring box adopts it.
QWidget* SpeedtestTab::_buildSpeedResultPanel(const SpeedtestResult& result, const QColor& accent) {
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("speedtestResultPanel"));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QLabel* title =
        makeLabel(QStringLiteral("Résultat de connexion"), 18, palette::kText, QFont::Bold, panel);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    column->addSpacing(4);
    // A figure the tool's result did not carry is named here, not passed off as a finished measurement.
    const QStringList missing = result.missingFigures();
    const bool complete = missing.isEmpty();
    QLabel* subtitle =
        makeLabel(complete ? QStringLiteral("Mesure terminée depuis Vantrel")
                           : QStringLiteral("Mesure incomplète : ") + missing.join(QStringLiteral(", ")) +
                                 (missing.size() > 1 ? QStringLiteral(" non mesurés par l'outil")
                                                     : QStringLiteral(" non mesuré par l'outil")),
                  12, complete ? palette::kDimText : palette::kToneCaution, QFont::Normal, panel);
    subtitle->setObjectName(QStringLiteral("speedtestResultSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);
    column->addSpacing(22);

    auto* primary = new QHBoxLayout;
    primary->setSpacing(14);
    QWidget* download = _speedPrimaryMetric(QStringLiteral("Download"), QStringLiteral("arrow_down"),
                                            palette::kToneSuccess, result.downloadMbps, panel);
    // Replaces the name that _speedPrimaryMetric gave the box, so that the download and upload
    // boxes can be told apart.
    download->setObjectName(QStringLiteral("speedtestDownload"));
    QWidget* upload = _speedPrimaryMetric(QStringLiteral("Upload"), QStringLiteral("arrow_up"),
                                          palette::kToneInfo, result.uploadMbps, panel);
    upload->setObjectName(QStringLiteral("speedtestUpload"));
    primary->addWidget(download, 1);
    primary->addWidget(upload, 1);
    column->addLayout(primary);
    column->addSpacing(12);

    auto* compact = new QHBoxLayout;
    compact->setSpacing(14);
    const QString unread = QStringLiteral("non mesuré");
    // Text and colour each test that the value is there, so a missing ping is neither dereferenced
    // nor graded and reads as not measured in the dim colour. Jitter below follows the same rule.
    QWidget* ping = _speedCompactMetric(
        QStringLiteral("Ping"), result.pingMs ? speedfigures::pingText(*result.pingMs) : unread,
        result.pingMs ? speedfigures::gradeColor(speedfigures::pingGrade(*result.pingMs)) : palette::kDimText,
        panel);
    ping->setObjectName(QStringLiteral("speedtestPing"));
    QWidget* jitter = _speedCompactMetric(
        QStringLiteral("Jitter"), result.jitterMs ? speedfigures::jitterText(*result.jitterMs) : unread,
        result.jitterMs ? speedfigures::gradeColor(speedfigures::jitterGrade(*result.jitterMs))
                        : palette::kDimText,
        panel);
    jitter->setObjectName(QStringLiteral("speedtestJitter"));
    compact->addWidget(ping, 1);
    compact->addWidget(jitter, 1);
    column->addLayout(compact);
    column->addSpacing(16);

    auto* serverRow = new QHBoxLayout;
    serverRow->setSpacing(0);
    serverRow->addStretch(1);
    const QString serverText =
        result.server.isEmpty() ? QStringLiteral("Serveur non renseigné") : result.server;
    auto* server = new ElidedLabel(serverText, 12, palette::kDimText, QFont::Normal, Qt::ElideRight, panel);
    server->setObjectName(QStringLiteral("speedtestServer"));
    // As wide as its text when there is room, cut with an ellipsis when there is not.
    server->setMaximumWidth(server->fontMetrics().horizontalAdvance(serverText) + 2);
    // The large stretch gives the label the room up to its maximum width; past that the two outer
    // stretches share the rest and keep the line centred.
    serverRow->addWidget(server, 1000);
    if (!result.externalIp.isEmpty()) {
        serverRow->addWidget(makeLabel(QStringLiteral("  -  "), 12, palette::kDimText, QFont::Normal, panel));
        QLabel* address = makeLabel(result.externalIp, 12, palette::kDimText, QFont::Normal, panel);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The system font comes with its own size, so it is set here: 12 * 0.75 is 9 points, equal
        // to 12 pixels at 96 DPI.
        mono.setPointSizeF(12 * 0.75);
        address->setFont(mono);
        address->setObjectName(QStringLiteral("speedtestAddress"));
        serverRow->addWidget(address);
    }
    serverRow->addStretch(1);
    column->addLayout(serverRow);
    column->addSpacing(22);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    buttons->addWidget(_speedSubmitButton(result, accent, panel));
    SpeedtestModule* module = &_module;
    buttons->addWidget(wideButton(
        {withAlphaScaled(palette::kText, 0.05), palette::kText, withAlphaScaled(palette::kText, 0.10),
         namedIcon(QStringLiteral("refresh"), palette::kText), QStringLiteral("Relancer"),
         [module] { fireAndForget(module->_runSpeedtest(), kTabTag); }, QString(), 10},
        150, QStringLiteral("speedtestRerunButton"), panel));
    buttons->addStretch(1);
    column->addLayout(buttons);
    return panel;
}

QWidget* SpeedtestTab::_speedPrimaryMetric(const QString& label, const QString& icon, const QColor& color,
                                           std::optional<double> mbps, QWidget* parent) {
    auto* box = new QFrame(parent);
    // The dot in .QFrame limits the rule to QFrame itself. QLabel derives from QFrame, so a plain
    // QFrame selector would also draw the background and border round each label in the box.
    box->setStyleSheet(
        QStringLiteral(".QFrame { background: %1; border: 1px solid %2;"
                       " border-radius: 14px; }")
            .arg(cssColor(withAlphaScaled(color, 0.07)), cssColor(withAlphaScaled(color, 0.22))));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(18, 14, 18, 16);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(6);
    top->addWidget(namedIconLabel(icon, color, 16, box));
    top->addWidget(makeLabel(label, 13, color, QFont::DemiBold, box));
    top->addStretch(1);
    column->addLayout(top);
    // Tests whether a figure exists, not whether it is above 0: a measured 0 goes through
    // primarySpeedText and keeps the normal text colour.
    const speedfigures::SpeedText text =
        mbps ? speedfigures::primarySpeedText(*mbps)
             : speedfigures::SpeedText{QStringLiteral("--"), QStringLiteral(" non mesuré")};
    auto* figure = new QHBoxLayout;
    figure->setSpacing(0);
    QLabel* number = makeLabel(text.number, 38, mbps ? palette::kText : palette::kDimText, QFont::Black, box);
    number->setObjectName(QStringLiteral("metricNumber"));
    QLabel* unit = makeLabel(text.unit, 15, palette::kDimText, QFont::DemiBold, box);
    unit->setObjectName(QStringLiteral("metricUnit"));
    // Bottom alignment sets the size 15 unit at the foot of the size 38 number instead of halfway
    // up.
    figure->addWidget(number, 0, Qt::AlignBottom);
    figure->addWidget(unit, 0, Qt::AlignBottom);
    figure->addStretch(1);
    column->addLayout(figure);
    box->setObjectName(QStringLiteral("primaryMetric"));
    return box;
}

// Takes its text and colour ready made, so grading and the wording for a missing value stay with
// the caller.
QWidget* SpeedtestTab::_speedCompactMetric(const QString& label, const QString& value, const QColor& color,
                                           QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setObjectName(QStringLiteral("compactMetric"));
    box->setStyleSheet(
        QStringLiteral(".QFrame { background: %1; border: 1px solid %2;"
                       " border-radius: 10px; }")
            .arg(cssColor(withAlphaScaled(palette::kText, 0.03)), cssColor(palette::kHairline)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(14, 10, 14, 10);
    row->addWidget(makeLabel(label, 12.5, palette::kDimText, QFont::Medium, box));
    row->addStretch(1);
    QLabel* shown = makeLabel(value, 14, color, QFont::Bold, box);
    shown->setObjectName(QStringLiteral("metricValue"));
    shown->setProperty("tone", color);
    row->addWidget(shown);
    return box;
}

QWidget* SpeedtestTab::_speedSubmitButton(const SpeedtestResult& result, const QColor& accent,
                                          QWidget* parent) {
    SpeedtestModule* module = &_module;
    // An invalid accent falls back to the default, so both tints of the button start from a real
    // colour.
    const QColor tint = accent.isValid() ? accent : palette::kDefaultAccent;
    using Publication = SpeedtestModule::Publication;
    const Publication state = _module.publication();
    // A result is published once: sending, sent, or not publishable for want of a figure, the button
    // says which and a press does nothing.
    QString label = QStringLiteral("Publier au classement");
    QString tooltip;
    // Captures the result by value: the reference handed down by refresh leads to the module's
    // stored result, which can change while the button is still on screen.
    std::function<void()> onTap = [module, result] {
        fireAndForget(module->_submitSpeedtestResult(result), kTabTag);
    };
    // Completeness is tested before the publication state, so a result with a missing figure reads
    // as not publishable whatever that state is. This is also the one case that sets a tooltip.
    if (!result.complete()) {
        label = QStringLiteral("Non publiable");
        tooltip = BoostService::_speedtestIncompleteText(result);
        onTap = nullptr;
    } else if (state == Publication::Sending) {
        label = QStringLiteral("Publication…");
        onTap = nullptr;
    } else if (state == Publication::Published) {
        label = QStringLiteral("Publié au classement");
        onTap = nullptr;
    }
    QWidget* button = wideButton(
        {withAlphaScaled(tint, 0.22), palette::kText, withAlphaScaled(tint, 0.34),
         namedIcon(QStringLiteral("trophy"), palette::kText), label, std::move(onTap), tooltip, 10},
        240, QStringLiteral("speedtestSubmitButton"), parent);
    button->setProperty("publication", int(state));
    // Enabled for a complete result that is not yet sent, a second lock beside the emptied
    // callback. A new Publication value would stay disabled until it is allowed here.
    button->setEnabled(result.complete() && state == Publication::NotSent);
    return button;
}

}  // namespace vantrel::boosttabs

// Generated meta-object code in this object file, not in the shared one.
#include "moc_speedtest_tab.cpp"
